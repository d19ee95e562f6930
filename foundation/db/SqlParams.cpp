/*
 * parseSql turns ":name" placeholders into positional "?" and records, for each "?", the index of
 * its name; quoted text and comments are copied unchanged, and procedural blocks are returned as
 * they are. Params keeps the names and their values in parallel vectors with case-insensitive
 * lookup. setNames carries over the values of names that stay.
 */
#include "foundation/db/SqlParams.h"

#include "foundation/platform/Errors.h"

#include <QRegularExpression>

namespace tsubomi {

namespace {

bool isIdentStart(QChar c)
{
    // Only ASCII letters start a name, so a non-ASCII character after ":" is not taken as a
    // parameter.
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || c == QLatin1Char('_');
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('$');
}

// Procedural blocks use ":name" for their own variables; those are not parameters.
bool isProceduralBlock(const QString& sql)
{
    // The pattern is anchored at the start and compiled once.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(execute\\s+block|(create|alter|recreate|create\\s+or\\s+alter)\\s+"
                       "(procedure|trigger|function|package))"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

} // namespace

ParsedSql parseSql(const QString& sql)
{
    ParsedSql result;
    QString s = sql;
    // Drop trailing blanks and one or more trailing ";".
    for (;;) {
        // The loop strips repeated endings, e.g. "select 1 ; ;" becomes "select 1".
        while (!s.isEmpty() && s.back().isSpace())
            s.chop(1);
        if (s.endsWith(QLatin1Char(';')))
            s.chop(1);
        else
            break;
    }
    // A procedural block comes back with no names and no positions.
    if (isProceduralBlock(s)) {
        result.text = s;
        return result;
    }
    QString out;
    out.reserve(s.size());
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // literal or quoted identifier; a doubled quote stays inside
            int j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal runs to the end of the text; qMin keeps the copy in range.
            out += QStringView(s).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            // The line comment is copied up to its newline, which is then handled as an ordinary
            // character.
            int j = s.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += QStringView(s).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            int j = s.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(s).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(s[i + 1])
                   && (i == 0 || !isIdentChar(s[i - 1]))) {
            int j = i + 1;
            while (j < n && isIdentChar(s[j]))
                ++j;
            const QString name = s.mid(i + 1, j - i - 1);
            int index = -1;
            for (int k = 0; k < result.names.size(); ++k) {
                // A repeated name reuses its index: "a = :X or b = :x" gives names [X], positions
                // [0, 0] and "a = ? or b = ?".
                if (result.names[k].compare(name, Qt::CaseInsensitive) == 0) {
                    index = k;
                    break;
                }
            }
            if (index < 0) {
                index = result.names.size();
                result.names << name;
            }
            result.positions << index;
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    result.text = out;
    return result;
}

void Params::setNames(const QStringList& names)
{
    // Values of names that stay are kept, so that changing the SQL text keeps what was set.
    QVector<QVariant> values(names.size());
    for (int i = 0; i < names.size(); ++i) {
        const int old = indexOf(names[i]);
        if (old >= 0)
            values[i] = m_values[old];
    }
    m_names = names;
    m_values = values;
}

int Params::indexOf(const QString& name) const
{
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Params::setValue(const QString& name, const QVariant& value)
{
    const int i = indexOf(name);
    // An unknown name raises here, while value returns a null QVariant for it.
    if (i < 0)
        throw TsubomiError(QStringLiteral("パラメータ ") + name + QStringLiteral(" が見つかりません。"));
    m_values[i] = value;
}

QVariant Params::value(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QVariant() : m_values[i];
}

void Params::clearValues()
{
    // Only the values are cleared; the names stay.
    for (QVariant& v : m_values)
        v = QVariant();
}

} // namespace tsubomi
