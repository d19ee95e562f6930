#include "foundation/settings/IniFile.h"

#include "foundation/platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <iconv.h>

namespace tsubomi {

namespace {

QString fromCp932(const QByteArray& bytes)
{
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (::iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
            // An undecodable byte becomes U+FFFD and decoding goes on.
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
    out.truncate(static_cast<int>(o - out.data()));
    return QString::fromUtf8(out);
}

} // namespace

QString IniFile::decode(const QByteArray& bytes)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(b);
    if (!utf8.hasError())
        return text;
    return fromCp932(b);
}

IniFile::IniFile(const QString& path)
    : m_path(path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        throw TsubomiError(QStringLiteral("設定ファイル［") + path + QStringLiteral("］を読み込めませんでした。\r\n")
                           + file.errorString());
    }
    const QString text = decode(file.readAll());
    if (text.contains(QStringLiteral("\r\n")))
        m_eol = QStringLiteral("\r\n");
    QStringList rawLines = text.split(QLatin1Char('\n'));
    if (!rawLines.isEmpty() && rawLines.last().isEmpty())
        rawLines.removeLast();
    for (QString raw : rawLines) {
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        Line line;
        line.raw = raw;
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.indexOf(QLatin1Char(']')) > 0) {
            line.kind = Kind::Section;
            line.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
        } else if (!t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#')) && t.indexOf(QLatin1Char('=')) > 0) {
            const int eq = t.indexOf(QLatin1Char('='));
            line.kind = Kind::Entry;
            line.name = t.left(eq).trimmed();
            QString v = t.mid(eq + 1).trimmed();
            if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                                  || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
                v = v.mid(1, v.size() - 2);
            line.value = v;
        }
        m_lines.push_back(line);
    }
}

bool IniFile::same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int IniFile::findSection(const QString& section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && same(m_lines[i].name, section))
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

int IniFile::findKey(int sectionLine, const QString& key) const
{
    if (sectionLine < 0)
        return -1;
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry && same(m_lines[i].name, key))
            return i;
    }
    return -1;
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList result;
    for (const Line& l : m_lines) {
        if (l.kind == Kind::Section && !result.contains(l.name, Qt::CaseInsensitive))
            result << l.name;
    }
    return result;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList result;
    const int s = findSection(section);
    if (s < 0)
        return result;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry && !result.contains(m_lines[i].name, Qt::CaseInsensitive))
            result << m_lines[i].name;
    }
    return result;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    return findKey(findSection(section), key) >= 0;
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int k = findKey(findSection(section), key);
    return k < 0 ? defaultValue : m_lines[k].value;
}

void IniFile::addSection(const QString& section)
{
    if (findSection(section) >= 0)
        return;
    Line l;
    l.kind = Kind::Section;
    l.name = section;
    m_lines.push_back(l);
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    addSection(section);
    const int s = findSection(section);
    const int k = findKey(s, key);
    if (k >= 0) {
        m_lines[k].value = value;
        m_lines[k].raw.clear();
        return;
    }
    // After the last entry of the section, so that comments and blank lines that follow it stay
    // in front of the next section.
    int at = s + 1;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry)
            at = i + 1;
    }
    Line l;
    l.kind = Kind::Entry;
    l.name = key;
    l.value = value;
    m_lines.insert(at, l);
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    const int k = findKey(findSection(section), key);
    if (k >= 0)
        m_lines.remove(k);
}

void IniFile::removeSection(const QString& section)
{
    const int s = findSection(section);
    if (s >= 0)
        m_lines.remove(s, sectionEnd(s) - s);
}

void IniFile::save() const
{
    QString text;
    for (const Line& l : m_lines) {
        switch (l.kind) {
        case Kind::Section:
            text += QLatin1Char('[') + l.name + QLatin1Char(']');
            break;
        case Kind::Entry:
            text += l.raw.isEmpty() ? l.name + QLatin1Char('=') + l.value : l.raw;
            break;
        case Kind::Other:
            text += l.raw;
            break;
        }
        text += m_eol;
    }
    const QFileInfo info(m_path);
    if (info.exists() && !info.isWritable()) {
        throw TsubomiError(QStringLiteral("設定ファイル［") + m_path + QStringLiteral("］に書き込めませんでした。\r\n")
                           + QStringLiteral("書き込みが許可されていません。"));
    }
    QSaveFile file(m_path);
    // Keep the file's own permissions and write it in place only through a complete replacement.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        throw TsubomiError(QStringLiteral("設定ファイル［") + m_path + QStringLiteral("］に書き込めませんでした。\r\n")
                           + file.errorString());
    }
}

} // namespace tsubomi
