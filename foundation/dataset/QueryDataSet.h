#pragma once

#include "foundation/dataset/DataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"

#include <memory>

namespace tsubomi {

/// A named query on a connection: SQL text with ":Name" parameters, opened into rows held in
/// memory, or executed. While open it keeps its connection open.
class QueryDataSet : public DataSet
{
public:
    QueryDataSet(QString name, Connection& connection, const QString& sql = {});
    ~QueryDataSet() override;

    void setSql(const QString& sql);
    const QString& sql() const { return m_statement.sql(); }
    Params& params() { return m_statement.params(); }
    Connection& connection() { return m_connection; }

    void execSQL() override;
    qint64 rowsAffected() const { return m_rowsAffected; }

    int recordCount() const override { return m_rows.size(); }
    const QVector<Row>& rows() const { return m_rows; }
    const QVector<ColumnInfo>& columns() const { return m_columns; }

    /// Field definitions from result columns.
    static QVector<Field> fieldsFromColumns(const QVector<ColumnInfo>& columns);

protected:
    QVariant storedValueAt(int row, int field) const override { return m_rows[row].value(field); }
    void doOpen() override;
    void doClose() override;

private:
    Connection& m_connection;
    Statement m_statement;
    std::unique_ptr<Connection::Use> m_use;
    QVector<ColumnInfo> m_columns;
    QVector<Row> m_rows;
    qint64 m_rowsAffected = 0;
};

} // namespace tsubomi
