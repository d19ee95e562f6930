/*
 * Lists the tables this release adds, each with its creation statement. complete only checks that
 * every table exists; ensure creates the missing ones, holding the connection open across all
 * checks and creates.
 */
#include "foundation/db/SchemaAdditions.h"

#include "foundation/db/Connection.h"
#include "foundation/db/SchemaInfo.h"

#include <QString>

namespace tsubomi {

namespace {

struct Addition {
    const char* table;
    const char* sql;
};

const Addition kAdditions[] = {
    // The ledger's save count per year (see the ledger's work copy).
    {"MEISAI_KOUSIN",
     "CREATE TABLE MEISAI_KOUSIN\r\n(\r\n  NENDO           INTEGER NOT NULL,\r\n  KOUSIN_NO       BIGINT NOT NULL,\r\n"
     "PRIMARY KEY (NENDO)\r\n)"},
};

} // namespace

bool SchemaAdditions::complete(Connection& connection)
{
    // Returns false at the first missing table.
    for (const Addition& a : kAdditions) {
        if (!SchemaInfo::tableExists(connection, QLatin1String(a.table)))
            return false;
    }
    return true;
}

void SchemaAdditions::ensure(Connection& connection)
{
    // Without the hold, each check and create could open and close the connection again.
    Connection::Use hold(connection);
    for (const Addition& a : kAdditions) {
        const QString table = QLatin1String(a.table);
        if (SchemaInfo::tableExists(connection, table))
            continue;
        try {
            connection.execute(QString::fromUtf8(a.sql));
        } catch (const std::exception&) {
            // A create that failed because another program made the table meanwhile is not an
            // error; any other failure is rethrown.
            if (!SchemaInfo::tableExists(connection, table))
                throw;
        }
    }
}

} // namespace tsubomi
