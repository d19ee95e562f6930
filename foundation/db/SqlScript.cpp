/*
 * Cuts a SQL script into statements and runs them one by one on a connection. splitSqlScript makes
 * one pass over the text and copies quoted text and comments whole, so a ";" inside them never
 * splits a statement; onlyComments then drops pieces that hold nothing else. runSqlScript keeps
 * the connection in use for the whole script, runs each piece through its own Statement, and adds
 * the failing text to the error.
 */
#include "foundation/db/SqlScript.h"

#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"

namespace tsubomi {

namespace {

// Also true for an empty string; an unclosed block comment counts as running to the end.
bool onlyComments(const QString& s)
{
    int i = 0;
    const int n = s.size();
    while (i < n) {
        if (s[i].isSpace()) {
            ++i;
        } else if (s.mid(i, 2) == QStringLiteral("--")) {
            const int e = s.indexOf(QLatin1Char('\n'), i);
            i = e < 0 ? n : e + 1;
        } else if (s.mid(i, 2) == QStringLiteral("/*")) {
            const int e = s.indexOf(QStringLiteral("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

QStringList splitSqlScript(const QString& text)
{
    QStringList out;
    QString current;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            // A doubled quote character is an escaped quote inside the literal, so 'it''s' stays
            // one literal; an unclosed quote runs to the end of the text.
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // qMin keeps an unclosed literal, where j has reached n, from reaching past the end.
            current += text.mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            int j = text.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            current += text.mid(i, j - i);
            // The newline is not consumed here; the default branch copies it on the next pass.
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            int j = text.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            current += text.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(';')) {
            // A piece of only comments is dropped, so ";;" or a trailing comment adds no
            // statement.
            if (!onlyComments(current))
                out << current.trimmed();
            current.clear();
            ++i;
        } else {
            current += c;
            ++i;
        }
    }
    // Text after the last ";" is a statement of its own, so a script need not end with a
    // semicolon.
    if (!onlyComments(current))
        out << current.trimmed();
    return out;
}

void runSqlScript(Connection& connection, const QString& text)
{
    Connection::Use use(connection);
    for (const QString& sql : splitSqlScript(text)) {
        try {
            Statement s(connection, sql);
            s.execute();
        } catch (const TsubomiError& e) {
            // The engine's message is kept, followed by a "--" line and the failing statement.
            throw TsubomiError(e.message() + QStringLiteral("\n--\n") + sql);
        }
    }
}

} // namespace tsubomi
