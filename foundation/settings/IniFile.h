#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace tsubomi {

/// A small INI reader/writer for the settings file. Sections and keys match without regard to case;
/// the order of keys, comments and lines it does not understand are kept when the file is written
/// back. Reads UTF-8 (with or without a byte-order mark) and falls back to CP932 for files written on
/// Japanese Windows; always writes UTF-8, keeping the file's line endings.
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

    /// Writes the file atomically. Raises TsubomiError with a message naming the file on failure.
    void save() const;

    /// Decodes settings-file bytes: UTF-8 when valid, else CP932.
    static QString decode(const QByteArray& bytes);

private:
    enum class Kind { Section, Entry, Other };
    struct Line {
        Kind kind = Kind::Other;
        QString name;  // section or key
        QString value; // entry value
        QString raw;   // the line as read, for Other lines
    };

    int findSection(const QString& section) const;
    int sectionEnd(int sectionLine) const;
    int findKey(int sectionLine, const QString& key) const;
    static bool same(const QString& a, const QString& b);

    QString m_path;
    QVector<Line> m_lines;
    QString m_eol = QStringLiteral("\n");
};

} // namespace tsubomi
