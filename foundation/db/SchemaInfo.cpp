/*
 * Answers each question with one parameterized query on the system tables. Names are upper-cased
 * first, since the catalog stores unquoted identifiers in upper case.
 */
#include "foundation/db/SchemaInfo.h"

#include "foundation/db/Statement.h"

#include <QStringList>

namespace tsubomi::SchemaInfo {

bool tableExists(Connection& c, const QString& table)
{
    Statement s(c, QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = :T"));
    s.params().setValue(QStringLiteral("T"), table.toUpper());
    // count(*) always yields exactly one row.
    return s.query().rows.value(0).value(0).toInt() > 0;
}

bool columnExists(Connection& c, const QString& table, const QString& column)
{
    return columnCharLength(c, table, column) != -1;
}

int columnCharLength(Connection& c, const QString& table, const QString& column)
{
    // coalesce turns the null length of a non-text column into 0, keeping it apart from -1 for a
    // missing column; e.g. an INTEGER column gives 0 and an absent one gives -1.
    Statement s(c, QStringLiteral("select coalesce(f.rdb$character_length, 0) from rdb$relation_fields r\n"
                                  "join rdb$fields f on f.rdb$field_name = r.rdb$field_source\n"
                                  "where r.rdb$relation_name = :T and r.rdb$field_name = :C"));
    s.params().setValue(QStringLiteral("T"), table.toUpper());
    s.params().setValue(QStringLiteral("C"), column.toUpper());
    const auto rows = s.query().rows;
    return rows.isEmpty() ? -1 : rows[0].value(0).toInt();
}

bool indexExists(Connection& c, const QString& index)
{
    Statement s(c, QStringLiteral("select count(*) from rdb$indices where rdb$index_name = :I"));
    s.params().setValue(QStringLiteral("I"), index.toUpper());
    return s.query().rows.value(0).value(0).toInt() > 0;
}

QStringList columns(Connection& c, const QString& table)
{
    Statement s(c, QStringLiteral("select rdb$field_name from rdb$relation_fields where rdb$relation_name = :T\n"
                                  "order by rdb$field_position"));
    s.params().setValue(QStringLiteral("T"), table.toUpper());
    QStringList names;
    for (const auto& row : s.query().rows)
        names << row.value(0).toString().trimmed();
    return names;
}

} // namespace tsubomi::SchemaInfo
