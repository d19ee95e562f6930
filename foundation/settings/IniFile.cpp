/*
 * Reads, edits and writes an INI settings file while keeping its comments, blank lines and
 * untouched entries as they were. The constructor decodes the bytes as UTF-8 or CP932, splits them
 * into sections of lines, and builds two indexes from fold of a name to its position: one for
 * sections, one for keys per section. Every edit keeps those indexes in step with the lists. save
 * writes untouched lines back from their raw text and rebuilds only changed or new entries. The
 * file is always written as UTF-8 with a byte-order mark. Lines before the first header live in a
 * headerless first section.
 */
#include "foundation/settings/IniFile.h"

#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <iconv.h>

namespace tsubomi {

namespace {

// CP932 decoding; false when some byte sequence is not CP932 (it becomes U+FFFD).
bool fromCp932(const QByteArray& bytes, QString& text)
{
    // Without a CP932 converter on the system, the bytes are taken as Latin-1 and reported as not
    // clean.
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        text = QString::fromLatin1(bytes);
        return false;
    }
    bool clean = true;
    // The buffer is sized at three output bytes per input byte plus a margin.
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        // iconv stops at a sequence it cannot convert. The loop writes a replacement, skips one
        // byte and goes on, so a bad byte costs only itself.
        if (::iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
            clean = false;
            if (outLeft < 3)
                break;
            *o++ = '\xEF';
            *o++ = '\xBF';
            *o++ = '\xBD';
            outLeft -= 3;
            ++in;
            --inLeft;
        }
    }
    ::iconv_close(cd);
    // Keeps only what was written.
    out.truncate(static_cast<int>(o - out.data()));
    text = QString::fromUtf8(out);
    return clean;
}

bool isJapanese(char16_t c)
{
    return (c >= 0x2010 && c <= 0x2BFF)     // punctuation, arrows, circled numbers, box drawing, ○ ★ ♪
           || (c >= 0x3000 && c <= 0x33FF)  // ideographic space and punctuation, kana, enclosed and squared forms
           || (c >= 0x3400 && c <= 0x4DBF)  // kanji, extension A
           || (c >= 0x4E00 && c <= 0x9FFF)  // kanji
           || (c >= 0xF900 && c <= 0xFAFF)  // compatibility kanji
           || (c >= 0xFF00 && c <= 0xFFEF); // full-width forms and half-width kana
}

// Share of Japanese characters among those outside ASCII; 1 for pure ASCII.
double japaneseShare(const QString& text)
{
    int outside = 0;
    int japanese = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode(); // every character of Japanese text is in the basic plane
        if (c < 0x80)
            continue;
        ++outside;
        if (isJapanese(c))
            ++japanese;
    }
    // For example, "é日本" has 3 characters outside ASCII, 2 of them Japanese, giving about 0.67.
    return outside == 0 ? 1.0 : double(japanese) / outside;
}

const QByteArray kBom("\xEF\xBB\xBF");

} // namespace

QString IniFile::decode(const QByteArray& bytes)
{
    if (bytes.startsWith(kBom))
        return QString::fromUtf8(bytes.mid(kBom.size()));
    // Stateless decoding reports invalid sequences through hasError.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    const bool utf8Clean = !utf8.hasError();
    const double utf8Share = utf8Clean ? japaneseShare(asUtf8) : 0.0;
    // A share of 1.0 means every non-ASCII character is Japanese, or there are none.
    if (utf8Clean && utf8Share >= 1.0)
        return asUtf8; // no other reading can do better
    QString asCp932;
    const bool cp932Clean = fromCp932(bytes, asCp932);
    // CP932 produced replacements while UTF-8 did not.
    if (utf8Clean && !cp932Clean)
        return asUtf8;
    // Taken even when the CP932 reading also had replacements.
    if (!utf8Clean)
        return asCp932;
    // A tie keeps UTF-8. Bytes that are valid both ways but read as accented Latin letters in
    // UTF-8 and as kana in CP932 go to CP932.
    return japaneseShare(asCp932) > utf8Share ? asCp932 : asUtf8;
}

IniFile::IniFile(const QString& path)
    : m_path(path)
{
    // The headerless first section always exists, so m_sections.last() is valid before the first
    // header.
    m_sections.push_back(Section{});
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        throw TsubomiError(QStringLiteral("設定ファイル［") + path + QStringLiteral("］を読み込めませんでした。\r\n")
                           + file.errorString());
    }
    const QString text = decode(file.readAll());
    // A single CRLF makes save use CRLF for every line.
    if (text.contains(QStringLiteral("\r\n")))
        m_eol = QStringLiteral("\r\n");
    QStringList rawLines = text.split(QLatin1Char('\n'));
    // A trailing newline leaves an empty last piece; dropping it keeps save from adding a blank
    // line.
    if (!rawLines.isEmpty() && rawLines.last().isEmpty())
        rawLines.removeLast();
    for (QString raw : rawLines) {
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        const QString t = raw.trimmed();
        // The text after "]" is ignored: "[ Db ] ;x" names the section "Db".
        if (t.startsWith(QLatin1Char('[')) && t.indexOf(QLatin1Char(']')) > 0) {
            Section s;
            s.hasHeader = true;
            s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            m_sections.push_back(s);
            continue;
        }
        Line line;
        line.raw = raw;
        Section& current = m_sections.last();
        // Lines before any header, comments, and lines whose "=" comes first are kept only as raw
        // text.
        if (current.hasHeader && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))
            && t.indexOf(QLatin1Char('=')) > 0) {
            const int eq = t.indexOf(QLatin1Char('='));
            line.kind = Kind::Entry;
            line.name = t.left(eq).trimmed();
            QString v = t.mid(eq + 1).trimmed();
            // One pair of matching outer quotes is removed: "\"a b\"" becomes "a b", while a lone
            // quote stays.
            if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                                  || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
                v = v.mid(1, v.size() - 2);
            line.value = v;
        }
        current.lines.push_back(line);
    }
    // The indexes are built once all lines are in place.
    for (Section& s : m_sections)
        reindexKeys(s);
    reindexSections();
}

// A key (or section) that occurs twice counts at its first place: walking backwards, the first
// place is written last.
void IniFile::reindexKeys(Section& s)
{
    s.keyIndex.clear();
    // For example, with "Path" at 1 and "Path" at 4, position 4 is stored first and then
    // overwritten by 1.
    for (int i = s.lines.size() - 1; i >= 0; --i) {
        if (s.lines[i].kind == Kind::Entry)
            s.keyIndex[fold(s.lines[i].name)] = i;
    }
}

void IniFile::reindexSections()
{
    m_sectionIndex.clear();
    for (int i = m_sections.size() - 1; i >= 0; --i) {
        if (m_sections[i].hasHeader)
            m_sectionIndex[fold(m_sections[i].name)] = i;
    }
}

const IniFile::Section* IniFile::findSection(const QString& section) const
{
    const auto it = m_sectionIndex.constFind(fold(section));
    // The returned pointer stays valid only until m_sections changes.
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[it.value()];
}

IniFile::Section* IniFile::findSection(const QString& section)
{
    const auto it = m_sectionIndex.constFind(fold(section));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[it.value()];
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList result;
    for (int i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        // Only the first section of a repeated name is listed; later ones stay in the file but
        // cannot be reached.
        if (s.hasHeader && m_sectionIndex.value(fold(s.name)) == i)
            result << s.name;
    }
    return result;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList result;
    const Section* s = findSection(section);
    if (!s)
        return result;
    for (int i = 0; i < s->lines.size(); ++i) {
        const Line& l = s->lines[i];
        if (l.kind == Kind::Entry && s->keyIndex.value(fold(l.name)) == i)
            result << l.name;
    }
    return result;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    return s && s->keyIndex.contains(fold(key));
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Section* s = findSection(section);
    if (!s)
        return defaultValue;
    const auto it = s->keyIndex.constFind(fold(key));
    return it == s->keyIndex.constEnd() ? defaultValue : s->lines[it.value()].value;
}

void IniFile::addSection(const QString& section)
{
    if (findSection(section))
        return;
    Section s;
    s.hasHeader = true;
    s.name = section;
    m_sections.push_back(s);
    // Appending moves no earlier section, so the index needs no rebuild.
    m_sectionIndex.insert(fold(section), m_sections.size() - 1);
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    addSection(section);
    // addSection has just made sure the section exists, so findSection finds it.
    Section& s = *findSection(section);
    const auto it = s.keyIndex.constFind(fold(key));
    if (it != s.keyIndex.constEnd()) {
        Line& l = s.lines[it.value()];
        l.value = value;
        // Clearing raw makes save rebuild the line as name=value, dropping its quotes and spacing.
        l.raw.clear();
        return;
    }
    // After the last entry of the section, so that comments and blank lines that follow it stay
    // in front of the next section. Only lines that are not entries move, so the index holds.
    int at = s.lines.size();
    // For lines [A=1, B=2, ;note, blank], at becomes 2 and the new entry goes in front of ";note".
    while (at > 0 && s.lines[at - 1].kind != Kind::Entry)
        --at;
    Line l;
    l.kind = Kind::Entry;
    l.name = key;
    l.value = value;
    s.lines.insert(at, l);
    s.keyIndex.insert(fold(key), at);
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return;
    const auto it = s->keyIndex.constFind(fold(key));
    if (it == s->keyIndex.constEnd())
        return;
    // Only the indexed first occurrence goes; a later duplicate of the key becomes the indexed one
    // after the rebuild.
    s->lines.remove(it.value());
    reindexKeys(*s);
}

void IniFile::removeSection(const QString& section)
{
    const auto it = m_sectionIndex.constFind(fold(section));
    if (it == m_sectionIndex.constEnd())
        return;
    // Removing a position shifts every later section, hence the full reindex; a later section of
    // the same name becomes visible.
    m_sections.remove(it.value());
    reindexSections();
}

void IniFile::save() const
{
    QString text;
    for (const Section& s : m_sections) {
        if (s.hasHeader)
            text += QLatin1Char('[') + s.name + QLatin1Char(']') + m_eol;
        for (const Line& l : s.lines) {
            // Lines that are not entries, and entries never edited, are written from their raw
            // text.
            text += l.kind == Kind::Entry && l.raw.isEmpty() ? l.name + QLatin1Char('=') + l.value : l.raw;
            text += m_eol;
        }
    }
    const QFileInfo info(m_path);
    // An existing file that cannot be written gets a clear message before anything else is tried.
    if (info.exists() && !info.isWritable()) {
        throw TsubomiError(QStringLiteral("設定ファイル［") + m_path + QStringLiteral("］に書き込めませんでした。\r\n")
                           + QStringLiteral("書き込みが許可されていません。"));
    }
    // The file may hold the database server's place and the organizations' paths: a new one is the
    // user's alone, an existing one keeps its own permissions (QSaveFile keeps them).
    if (!info.exists())
        CreateOwnerOnlyFile(m_path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file intact.
    QSaveFile file(m_path);
    // The byte-order mark tells every later reader that the file is UTF-8.
    if (!file.open(QIODevice::WriteOnly) || file.write(kBom + text.toUtf8()) < 0 || !file.commit()) {
        throw TsubomiError(QStringLiteral("設定ファイル［") + m_path + QStringLiteral("］に書き込めませんでした。\r\n")
                           + file.errorString());
    }
}

} // namespace tsubomi
