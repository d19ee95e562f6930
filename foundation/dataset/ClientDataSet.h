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
/// rows and have their own cursor, filter, index order, fields and events; a change made through
/// one cursor reaches the others row by row.
class ClientDataSet : public DataSet
{
public:
    enum class UpdateKind { Insert, Modify, Delete };
    enum class ReconcileAction { Skip, Abort, Cancel };
    /// What a post-error or delete-error handler wants: the error goes on (the row stays in
    /// editing, or in place), ends silently, or the operation is tried again.
    enum class ErrorAction { Fail, Abort, Retry };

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
    /// Field definitions set before opening (labels, formats, ranges, handlers) survive the fetch;
    /// on a clone they apply to the shared field of that name.
    Field& defineField(const QString& name);

    /// Shares the rows of another client data set, with a cursor, filter and events of its own.
    /// The clone's own looked-up and computed fields win over the source's fields of the same
    /// name. When the source is closed the clone is inactive until the source opens again, then
    /// it shows the new rows.
    void cloneCursor(ClientDataSet& source);
    bool isClone() const { return m_isClone; }

    // Cursor view.
    int recordCount() const override;
    /// Filter over rows, evaluated with row values; nullptr shows every row.
    void setFilter(std::function<bool(const DataSet&, int storeRow)> filter);
    /// Index order: data field names separated by ";" (empty = the order rows were added).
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
    /// Outside a transaction it runs in one of its own. The rows count as written only when the
    /// transaction commits: a rollback leaves the change log as it was. Returns the failed rows.
    int applyUpdates(int maxErrors);
    /// Drops every change not yet written.
    void cancelUpdates();
    /// Takes every change as written without writing it (for tables the window writes itself).
    void mergeChangeLog();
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
    /// The row could not be posted (after beforePost ran) or deleted (after beforeDelete ran).
    std::function<ErrorAction(ClientDataSet&, const TsubomiError&)> onPostError;
    std::function<ErrorAction(ClientDataSet&, const TsubomiError&)> onDeleteError;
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

    // The view: which records this cursor shows, in its order, with the row being inserted.
    void rebuildView();
    bool shows(const Record* r) const;
    bool less(const Record* a, const Record* b) const;
    int insertPosition(const Record* r) const;
    bool inOrder(int vi) const;
    int visibleRow(int vi) const;
    void viewInsert(int vi, Record* r);
    void viewRemove(int vi);
    void viewMove(int from, int to);
    /// Brings one record's place in the view up to date after it was added, changed or removed.
    void placeRecord(Record* r);
    void recordGone(Record* r);
    void restoreCursor(const Record* current, int fallbackRow);

    /// Shows the shared rows afresh, browsing from the first row.
    void showFromFirstRow();
    // Store events, from the cursor that made them.
    void storeReset();
    void storeClosed();

    Record* currentRecord() const;
    void beginInsert(bool atEnd);
    Record* applyBuffer();
    void dropEdit();
    void setCursorToRecord(const Record* r);
    void moved();
    void attachFields(const ClientDataSet* source);

    DataSetProvider* m_provider = nullptr;
    std::shared_ptr<Store> m_store;
    bool m_isClone = false;
    QVector<Field> m_predefined;
    std::function<bool(const DataSet&, int)> m_filter;
    QStringList m_indexNames;
    QVector<int> m_index;
    QVector<Record*> m_view;
    // The row being edited or inserted: its values live here until posted.
    QVector<QVariant> m_buffer;
    Record* m_editing = nullptr;
    int m_insertRow = -1; // visible row of the new row, which sits before m_view[m_insertRow]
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
