/*
 * Splits typed SQL text into statements line by line, picks out the ones that change the database
 * by a plain word search, and hands those one at a time to a function the caller supplies,
 * collecting the lines the result page shows. ExecuteStatementAsTyped is such a function: it
 * prepares and runs one statement through the Firebird interfaces in a transaction of its own and
 * commits it. Each statement that has run therefore stays committed even when a later one fails.
 */
#include "sql_runner/DirectRunner.h"

#include "foundation/db/Connection.h"
#include "foundation/db/FbApi.h"
#include "foundation/platform/Errors.h"

#include <ibase.h>

#include <QByteArray>
#include <QRegularExpression>

#include <vector>

namespace tsubomi {

using namespace Firebird;

QStringList SplitDirectStatements(const QString& text)
{
    QStringList statements;
    QStringList current;
    // CRLF is tried before the lone LF and CR, so a Windows line break counts as one break rather
    // than two. Text from any of the three conventions splits the same way.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (QString line : lines) {
        int end = static_cast<int>(line.size());
        // Everything at or below U+0020 counts as trailing blank, tabs and other control
        // characters included: "SELECT 1; \t" becomes "SELECT 1;" and so ends its statement.
        while (end > 0 && line[end - 1].unicode() <= ' ')
            --end;
        line.truncate(end);
        if (line.isEmpty())
            continue;
        current << line;
        // Lines "INSERT INTO T" and "VALUES (1);" give the single statement "INSERT INTO T\nVALUES
        // (1);".
        if (line.endsWith(QLatin1Char(';'))) {
            statements << current.join(QLatin1Char('\n'));
            current.clear();
        }
    }
    if (!current.isEmpty())
        statements << current.join(QLatin1Char('\n'));
    return statements;
}

bool ChangesDatabase(const QString& statement)
{
    QString upper = statement;
    // Only ASCII letters are raised, so full-width letters never match the keywords below.
    for (QChar& c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    // This is a substring test: a column named UPDATED_AT in a SELECT matches UPDATE, so that
    // query is executed too.
    for (const char* word : {"INSERT", "UPDATE", "DELETE", "CREATE", "ALTER", "DROP"}) {
        if (upper.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

DirectRunResult RunDirectStatements(const QString& text, const std::function<void(const QString&)>& execute)
{
    DirectRunResult result;
    for (const QString& statement : SplitDirectStatements(text)) {
        // The statement is listed before it runs, so a failing statement's text comes just before
        // its message.
        result.lines << statement.split(QLatin1Char('\n'));
        if (ChangesDatabase(statement)) {
            try {
                execute(statement);
            } catch (const std::exception& e) {
                // The run stops here; what ran before stays committed.
                result.lines << messageOf(e).split(QRegularExpression(QStringLiteral("\r\n|\n")));
                result.failed = true;
                return result;
            }
            result.lines << QStringLiteral("実行 OK");
            ++result.executed;
        } else {
            result.lines << QStringLiteral("SKIP");
        }
        result.lines << QString(38, QLatin1Char('-'));
    }
    result.lines << QStringLiteral("実行SQL件数 = ") + QString::number(result.executed);
    return result;
}

void ExecuteStatementAsTyped(Connection& connection, const QString& sql)
{
    Connection::Use use(connection);
    ITransaction* tra = connection.startAutoTransaction(false);
    IStatement* stmt = nullptr;
    IMessageMetadata* out = nullptr;
    try {
        fb::Status st;
        const QByteArray text = sql.toUtf8();
        // The statement is prepared in SQL dialect 3. Its length is given in UTF-8 bytes, not in
        // characters.
        stmt = connection.attachment()->prepare(&st, tra, static_cast<unsigned>(text.size()), text.constData(), 3,
                                                IStatement::PREPARE_PREFETCH_METADATA);
        st.check();
        const unsigned type = stmt->getType(&st);
        st.check();
        out = stmt->getOutputMetadata(&st);
        st.check();
        // The extra byte keeps the buffer non-empty, so data() is valid even when the statement
        // returns nothing.
        std::vector<unsigned char> buffer(out->getMessageLength(&st) + 1);
        st.check();
        if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
            // A query among the statements to execute ("select ... 'INSERT'") runs; its rows are
            // not wanted.
            IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, out, 0);
            st.check();
            // On success close also frees the result set. release is called only when close
            // failed, so the interface is not released twice.
            rs->close(&st);
            if (st.failed())
                rs->release();
            st.check();
        } else {
            stmt->execute(&st, tra, nullptr, nullptr, out, buffer.data());
            st.check();
        }
        out->release();
        out = nullptr;
        // stmt is cleared only after free succeeded, so a failure here still leaves the catch
        // block something to free.
        stmt->free(&st);
        st.check();
        stmt = nullptr;
        // Commit comes last, after the statement and its metadata have been let go.
        tra->commit(&st);
        st.check();
    } catch (...) {
        if (out)
            out->release();
        if (stmt) {
            fb::Status s;
            stmt->free(&s);
            if (s.failed())
                stmt->release();
        }
        fb::Status s;
        // Rollback ends the transaction. Release is needed only when rollback itself failed; the
        // original exception is then rethrown unchanged.
        tra->rollback(&s);
        if (s.failed())
            tra->release();
        throw;
    }
}

} // namespace tsubomi
