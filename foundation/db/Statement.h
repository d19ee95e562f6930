#pragma once

#include "foundation/db/SqlParams.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

namespace Firebird {
class IStatement;
class IMessageMetadata;
class ITransaction;
} // namespace Firebird

namespace tsubomi {

class Connection;

/// What the engine says about one result column.
struct ColumnInfo {
    QString name;      ///< alias as the select list names it
    QString field;     ///< column of the table, when it is one
    QString relation;  ///< table, when the column is one
    int sqlType = 0;   ///< SQL_* type code without the null bit
    int subType = 0;
    int scale = 0;
    int byteLength = 0;
    int charLength = 0; ///< characters for text columns (bytes / bytes per character)
    int charSet = 0;
    bool nullable = true;
};

using Row = QVector<QVariant>;

struct ResultSet {
    QVector<ColumnInfo> columns;
    QVector<Row> rows;
};

/// One SQL statement with ":Name" parameters on a connection. It is prepared on first use and
/// kept prepared while the connection stays open.
class Statement
{
public:
    explicit Statement(Connection& connection, const QString& sql = {});
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    Params& params() { return m_params; }
    const Params& params() const { return m_params; }
    Connection& connection() { return m_connection; }

    /// Runs a statement without result rows; returns the rows it changed.
    qint64 execute();
    /// Runs a query and returns all its rows.
    ResultSet query();
    /// Result columns, preparing the statement when needed.
    QVector<ColumnInfo> describe();

    /// Drops the prepared handle (the connection is about to close).
    void invalidate();

private:
    void prepare(Firebird::ITransaction* tra);
    void bindInput();
    template <typename Fn>
    auto run(Fn&& fn, bool plainRead = false);
    Row readRow(const unsigned char* buffer, Firebird::ITransaction* tra, const Row* previous);

    Connection& m_connection;
    QString m_sql;
    ParsedSql m_parsed;
    Params m_params;
    Firebird::IStatement* m_stmt = nullptr;
    unsigned m_type = 0;
    Firebird::IMessageMetadata* m_inMeta = nullptr;   // as described
    Firebird::IMessageMetadata* m_outMeta = nullptr;
    Firebird::IMessageMetadata* m_bindMeta = nullptr; // described, or with types changed to carry the values
    QByteArray m_bindSignature;
    struct Slot {
        unsigned type = 0;
        int scale = 0;
        unsigned length = 0;
        unsigned charSet = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };
    static QVector<Slot> layoutOf(Firebird::IMessageMetadata* meta);
    QVector<Slot> m_inSlots;   // described input
    QVector<Slot> m_bindSlots; // input as sent
    QVector<Slot> m_outSlots;
    QByteArray m_inBuffer;
    QVector<ColumnInfo> m_columns;
    QVector<QByteArray> m_lastText;
};

} // namespace tsubomi
