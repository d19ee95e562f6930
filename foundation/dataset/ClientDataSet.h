#pragma once

#include "foundation/dataset/DataSet.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

namespace tsubomi {

class DataSetProvider;
class TsubomiError;

/// An in-memory table: rows fetched through a provider (or made in memory), edited one row at a
/// time, kept in a change log until they are written back to one table by key. Clones share the
/// rows and have their own cursor, filter, index order and events.
class ClientDataSet : public DataSet
{
public:
    enum class UpdateKind { Insert, Modify, Delete };
    enum class ReconcileAction { Skip, Abort, Cancel };

    explicit ClientDataSet(QString name);
    ~ClientDataSet() override;

    /// Where open() takes its rows from and where applyUpdates() writes them.
    void setProvider(DataSetProvider* provider) { m_provider = provider; }
    DataSetProvider* provider() const { return m_provider; }

    /// An empty in-memory table with these data fields (no provider).
    void createDataSet(const QVector<Field>& fields);
    /// Adds a looked-up or computed field before the data set is opened (or any field to an
    /// in-memory table).
    void addField(const Field& field);
    /// Field definitions set before opening (labels, formats, ranges) survive the fetch.
    Field& defineField(const QString& name);

    /// Shares the rows of another client data set, with a cursor, filter and events of its own.
    void cloneCursor(ClientDataSet& source);
    bool isClone() const { return m_isClone; }

    // Cursor view.
    int recordCount() const override;
    /// Filter over rows, evaluated with row values; nullptr shows every row.
    void setFilter(std::function<bool(const DataSet&, int storeRow)> filter);
    /// Index order: field names separated by ";" (empty = the order rows were added).
    void setIndexFieldNames(const QString& fields);

    // Editing.
    void edit() override;
    void append() override;
    void insert() override;
    void post() override;
    void cancel() override;
    void deleteRecord() override;
    void setValue(int field, const QVariant& v) override;
    using DataSet::setValue;
    /// Whether the row being edited or inserted differs from what it was.
    bool isModified() const { return m_modified; }

    // Change log.
    int changeCount() const;
    bool hasChanges() const { return changeCount() > 0; }
    /// Writes the change log to the provider's table; stops when more than maxErrors rows fail.
    /// Outside a transaction it runs in one of its own. Returns the number of failed rows.
    int applyUpdates(int maxErrors);
    /// Drops every change not yet written.
    void cancelUpdates();
    /// Pending change of the current row (none = unmodified).
    bool currentRowPending() const;

    // Events.
    std::function<void(ClientDataSet&)> onNewRecord;
    std::function<void(ClientDataSet&)> beforeInsert;
    std::function<void(ClientDataSet&)> afterInsert;
    std::function<void(ClientDataSet&)> beforeEdit;
    std::function<void(ClientDataSet&)> beforePost;
    std::function<void(ClientDataSet&)> afterPost;
    std::function<void(ClientDataSet&)> afterCancel;
    std::function<void(ClientDataSet&)> beforeDelete;
    std::function<void(ClientDataSet&)> afterDelete;
    std::function<void(ClientDataSet&)> afterScroll;
    std::function<ReconcileAction(ClientDataSet&, const TsubomiError&, UpdateKind)> onReconcileError;

    /// Values of a row of the shared store (for filters).
    QVariant storeValue(int storeRow, int field) const;

protected:
    QVariant storedValueAt(int row, int field) const override;
    void doOpen() override;
    void doClose() override;
    void scrolled() override { moved(); }

private:
    struct Record;
    struct Store;
    friend struct Store;

    void rebuildView();
    void storeChanged();
    Record* currentRecord() const;
    int viewRowOf(const Record* r) const;
    void beginInsert(bool atEnd);
    void applyBuffer();
    void setCursorToRecord(const Record* r);
    void moved();

    QString m_name;
    DataSetProvider* m_provider = nullptr;
    std::shared_ptr<Store> m_store;
    bool m_isClone = false;
    QVector<Field> m_predefined;
    std::function<bool(const DataSet&, int)> m_filter;
    QStringList m_index;
    QVector<Record*> m_view;
    // The row being edited or inserted: its values live here until posted.
    QVector<QVariant> m_buffer;
    Record* m_editing = nullptr;
    int m_insertRow = -1;
    bool m_modified = false;
    bool m_inPost = false;
};

/// Reads a query into a client data set and writes the client's changes back to one table, keyed
/// by the fields marked inKey (or the table's primary key).
class DataSetProvider
{
public:
    DataSetProvider(QString name, class QueryDataSet& source);
    ~DataSetProvider();
    DataSetProvider(const DataSetProvider&) = delete;
    DataSetProvider& operator=(const DataSetProvider&) = delete;

    const QString& name() const { return m_name; }
    class QueryDataSet& source() { return m_source; }
    /// The table changes go to (default: the table of the query's first column).
    void setUpdateTable(const QString& table) { m_table = table; }
    QString updateTable() const;
    void setKeyFields(const QStringList& fields) { m_keys = fields; }
    QStringList keyFields();

    /// Opens the query, takes its fields and rows, closes it again.
    void fetch(QVector<Field>& fields, QVector<QVector<QVariant>>& rows);
    /// Writes one change inside the connection's current transaction.
    void applyChange(ClientDataSet::UpdateKind kind, const QVector<Field>& fields, const QVector<QVariant>& original,
                     const QVector<QVariant>& current);

private:
    QString m_name;
    class QueryDataSet& m_source;
    QString m_table;
    QStringList m_keys;
    QString m_fetchedTable;
    QHash<QString, std::shared_ptr<class Statement>> m_statements; // prepared writes, by their text
};

} // namespace tsubomi
