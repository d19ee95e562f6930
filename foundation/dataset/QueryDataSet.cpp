/*
 * Wraps one SQL statement on a connection as a data set. Opening runs the query, keeps all its
 * rows in memory and derives the field definitions from the result columns. A connection use is
 * held only while the data set is open. Changing the SQL closes the data set first, so its rows
 * always come from the current statement.
 */
#include "foundation/dataset/QueryDataSet.h"

#include <ibase.h>

namespace tsubomi {

QueryDataSet::QueryDataSet(QString name, Connection& connection, const QString& sql)
    : DataSet(std::move(name))
    , m_connection(connection)
    , m_statement(connection, sql)
{
}

QueryDataSet::~QueryDataSet()
{
    // Close can raise, and an exception may not leave a destructor, so any failure here is
    // dropped.
    try {
        close();
    } catch (...) {
    }
}

void QueryDataSet::setSql(const QString& sql)
{
    close();
    m_statement.setSql(sql);
}

void QueryDataSet::execSQL()
{
    // Running the statement does not open the data set or replace its rows. Only the affected-row
    // count is kept.
    m_rowsAffected = m_statement.execute();
}

QVector<Field> QueryDataSet::fieldsFromColumns(const QVector<ColumnInfo>& columns)
{
    QVector<Field> fields;
    for (const ColumnInfo& c : columns) {
        Field f;
        f.name = c.name;
        f.required = !c.nullable;
        f.originTable = c.relation.trimmed();
        f.originColumn = c.field.trimmed();
        switch (c.sqlType) {
        case SQL_SHORT:
        case SQL_LONG:
            // Scaled integers, such as a SQL_LONG with scale -2, hold fractions, so they become
            // Float rather than Integer.
            f.type = c.scale < 0 ? FieldType::Float : FieldType::Integer;
            break;
        case SQL_INT64:
            f.type = c.scale < 0 ? FieldType::Float : FieldType::LargeInt;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            f.type = FieldType::Float;
            break;
        case SQL_VARYING:
        case SQL_TEXT:
            f.type = c.charSet == 1 ? FieldType::Bytes : FieldType::String;
            f.size = c.charLength;
            break;
        case SQL_BOOLEAN:
            f.type = FieldType::Boolean;
            break;
        case SQL_TYPE_DATE:
            f.type = FieldType::Date;
            break;
        case SQL_TYPE_TIME:
            f.type = FieldType::Time;
            break;
        case SQL_TIMESTAMP:
            f.type = FieldType::DateTime;
            break;
        case SQL_BLOB:
            f.type = c.subType == 1 ? FieldType::String : FieldType::Bytes;
            break;
        default:
            f.type = FieldType::Unknown;
            break;
        }
        fields << f;
    }
    return fields;
}

void QueryDataSet::doOpen()
{
    // The use is taken before the query runs. It is stored only after the query and the field
    // setup succeed, so a failure releases it when the local pointer is destroyed.
    auto use = std::make_unique<Connection::Use>(m_connection);
    ResultSet rs = m_statement.query();
    m_columns = rs.columns;
    m_rows = std::move(rs.rows);
    setFields(fieldsFromColumns(m_columns));
    m_use = std::move(use);
}

void QueryDataSet::doClose()
{
    m_rows.clear();
    // Releases the connection use taken in doOpen.
    m_use.reset();
}

} // namespace tsubomi
