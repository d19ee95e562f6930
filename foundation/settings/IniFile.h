#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tsubomi {

/// A small INI reader/writer for the settings file. Sections and keys match without regard to case;
/// the order of keys, comments and lines it does not understand are kept when the file is written
/// back. Always writes UTF-8 with a byte-order mark, keeping the file's line endings; reads a file
/// with the mark as UTF-8 and one without it as UTF-8 or CP932 (files written on Japanese Windows),
/// see decode. Looking up a section or a key does not depend on the size of the file.
class IniFile
{
public:
    /// Reads the file; a missing file is an empty one. Raises TsubomiError when it cannot be read.
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }

    bool hasSection(const QString& section) const;
    QStringList sections() const;
    /// Keys of the section in file order (empty when the section is missing).
    QStringList keys(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;

    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);
    void removeSection(const QString& section);
    /// Adds "[section]" when missing.
    void addSection(const QString& section);

    /// Writes the file atomically; a new file is owner-only. Raises TsubomiError with a message
    /// naming the file on failure.
    void save() const;

    /// Decodes settings-file bytes. A UTF-8 byte-order mark is trusted. Without it, bytes that are
    /// UTF-8 only or CP932 only are read so; bytes that are both take the reading with the larger
    /// share of Japanese characters (kana, kanji, full-width forms and the symbols of Japanese text)
    /// among the characters outside ASCII, UTF-8 when the shares are equal. So a CP932 "ﾃｽﾃｽ", whose
    /// bytes are also the UTF-8 of "ýý", stays ﾃｽﾃｽ.
    static QString decode(const QByteArray& bytes);

private:
    enum class Kind { Entry, Other };
    struct Line {
        Kind kind = Kind::Other;
        QString name;  // entry key
        QString value; // entry value
        QString raw;   // the line as read; empty for an entry written here
    };
    struct Section {
        bool hasHeader = false; // false only for the lines in front of the first section
        QString name;
        QVector<Line> lines;
        QHash<QString, int> keyIndex; // folded key -> line of its first entry
    };

    static QString fold(const QString& s) { return s.toCaseFolded(); }
    const Section* findSection(const QString& section) const;
    Section* findSection(const QString& section);
    void reindexSections();
    static void reindexKeys(Section& s);

    QString m_path;
    QVector<Section> m_sections;
    QHash<QString, int> m_sectionIndex; // folded name -> first section of that name
    QString m_eol = QStringLiteral("\n");
};

} // namespace tsubomi
