/*
 * Keeps a table's rows in memory, lets several cursors browse and edit the same rows, and writes
 * pending changes back to the database through a provider. The cursor that opens the rows creates
 * a Store. Clones made by cloneCursor share that Store, and each cursor keeps its own view,
 * filter, index order and edit buffer. Edits go into a buffer, and post() moves them into a shared
 * Record; Store::placed then lets every attached cursor insert, move or drop that row in its own
 * view. applyUpdates sends pending records, in the order of their first change, to
 * DataSetProvider::applyChange, which builds insert, update or delete statements; the end of the
 * connection's transaction settles what was written.
 */
#include "foundation/dataset/ClientDataSet.h"

#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace tsubomi {

// One shared row: its current values, its change status and, for a Modified or Deleted row, the
// values the database holds. The Store owns it through a shared_ptr; views and edits point at it
// raw, and the transaction log points at it weakly.
struct ClientDataSet::Record {
    // applyUpdates writes Inserted as an insert, Modified as an update and Deleted as a delete;
    // Unmodified rows are not written.
    enum class Status { Unmodified, Inserted, Modified, Deleted };
    QVector<QVariant> values;
    QVector<QVariant> original; ///< the values the database holds, while a change is pending
    Status status = Status::Unmodified;
    quint64 changeSeq = 0;      ///< order of the first pending change (the order of writing back)
    quint64 version = 0;        ///< grows with every change of values or status
    int storeIndex = -1;        ///< position in the shared rows; -1 once removed
    bool writtenInTx = false;   ///< a deletion already written, waiting for its transaction to end
};

// The rows every cursor of one table shares.
struct ClientDataSet::Store {
    QVector<Field> fields;       ///< data fields
    QVector<Field> sharedFields; ///< every field of the cursor that opened the rows (clones start from them)
    // The Store keeps each record's storeIndex equal to its position in this vector by calling
    // renumber after every insertion or removal.
    std::vector<std::shared_ptr<Record>> records;
    QVector<ClientDataSet*> members; ///< the cursor that opened the rows and every clone attached
    // The opening cursor's provider is copied here on each open; applyUpdates calls notPossible
    // when this is null.
    DataSetProvider* provider = nullptr;
    // Numbering starts at 1, so a changeSeq of 0 marks a record that never got a sequence, which
    // settle checks.
    quint64 nextSeq = 1;
    // Closing the opening cursor clears this flag; while it is false, clones refuse to attach or
    // reopen.
    bool open = false;

    /// What the database held of each record before the open transaction first wrote it back:
    /// a rollback returns the records to it, a commit forgets it.
    struct Before {
        std::weak_ptr<Record> record;
        bool existed = false;          ///< the row was in the database
        QVector<QVariant> values;      ///< its stored values, when it was
    };
    // The first applyUpdates inside a transaction creates this log, and settle consumes it when
    // the transaction ends; it is null while no write-back transaction is pending.
    std::shared_ptr<std::vector<Before>> txLog;
    // Records already in txLog, so only the state before a record's first write in the transaction
    // is kept, however often it is written again.
    QSet<const Record*> txLogged;

    // Rewrites storeIndex from position `from` to the end; records before that position did not
    // move.
    void renumber(size_t from)
    {
        for (size_t i = from; i < records.size(); ++i)
            records[i]->storeIndex = static_cast<int>(i);
    }
    // Example: inserting at 2 into five records shifts records 2..4 to 3..5, and the new record
    // takes 2. The raw pointer is read before the shared_ptr is moved into the vector.
    Record* insertAt(size_t at, std::shared_ptr<Record> r)
    {
        Record* raw = r.get();
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), std::move(r));
        renumber(at);
        return raw;
    }
    /// Drops records (no cursor may show them any more).
    void erase(const QSet<Record*>& gone)
    {
        if (gone.isEmpty())
            return;
        // first starts past the end, so renumber does nothing when no record of the set is held.
        // Each dropped record is marked -1; remove_if selects on that mark, and cursors and settle
        // read it as "no longer held". Renumbering then starts at the lowest removed position.
        size_t first = records.size();
        for (const auto& r : records) {
            if (gone.contains(r.get())) {
                first = std::min(first, static_cast<size_t>(r->storeIndex));
                r->storeIndex = -1;
            }
        }
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [](const std::shared_ptr<Record>& r) { return r->storeIndex < 0; }),
                      records.end());
        renumber(first);
    }
    // Finds the owning shared_ptr by position. A null or removed record gives an empty handle, so
    // a later lock() fails.
    std::weak_ptr<Record> handle(const Record* r) const
    {
        if (!r || r->storeIndex < 0 || r->storeIndex >= static_cast<int>(records.size()))
            return {};
        return records[static_cast<size_t>(r->storeIndex)];
    }
    /// Each attached, open cursor brings the record's place up to date.
    void placed(Record* r)
    {
        // The member list is copied because placeRecord notifies observers, and they may close or
        // detach cursors while the loop runs; each cursor is checked to still be attached before
        // it is called.
        const auto all = members;
        for (ClientDataSet* m : all) {
            if (members.contains(m))
                m->placeRecord(r);
        }
    }
    // Unlike handle, this also checks that the record at that position is this very record. After
    // a reopen, an old record keeps a storeIndex that may now point at a new record.
    bool holds(const Record* r) const
    {
        return r && r->storeIndex >= 0 && r->storeIndex < static_cast<int>(records.size())
               && records[static_cast<size_t>(r->storeIndex)].get() == r;
    }
    /// The end of the transaction that wrote records back.
    void settle(bool committed)
    {
        // The log and its bookkeeping are taken out before the walk, so the store starts the next
        // transaction with no log whatever happens below.
        const auto log = std::move(txLog);
        txLog.reset();
        txLogged.clear();
        if (!log)
            return;
        QSet<Record*> drop;
        for (const Before& b : *log) {
            const auto r = b.record.lock();
            // Skips records already freed or no longer in the rows (removed, or dropped by a
            // reopen).
            if (!r || !holds(r.get()))
                continue;
            const bool deleted = r->status == Record::Status::Deleted;
            // On a commit, what was written stands: rows deleted in this transaction now leave
            // memory, and every other record keeps whatever status it has now.
            if (committed) {
                if (deleted && r->writtenInTx)
                    drop.insert(r.get());
                r->writtenInTx = false;
                continue;
            }
            // On a rollback, each record is compared again with what the database holds. Example:
            // a row written with 'a' changed to 'b' and not edited since has values 'b' against
            // stored 'a', so it becomes Modified with original 'a' and is written again next time.
            r->writtenInTx = false;
            if (deleted) {
                // A rolled-back deletion stays Deleted and pending again, with original set back
                // to the stored values, so the next write-back deletes by the database's key
                // values.
                if (b.existed)
                    r->original = b.values;
                else
                    drop.insert(r.get()); // never reached the database and deleted since
            } else if (!b.existed) {
                // A rolled-back insertion is Inserted again, whatever edits followed it, because
                // the database does not hold the row.
                r->status = Record::Status::Inserted;
                r->original.clear();
            } else if (r->values == b.values) {
                r->status = Record::Status::Unmodified;
                r->original.clear();
            } else {
                r->status = Record::Status::Modified;
                r->original = b.values;
            }
            // Only a record without a sequence gets a new one, so a record that is pending again
            // keeps its first place in the write-back order.
            if (r->status != Record::Status::Unmodified && r->changeSeq == 0)
                r->changeSeq = nextSeq++;
        }
        // Dropped records are not announced through gone(): a deleted record was announced when it
        // was marked Deleted, and shows() already hides it.
        erase(drop);
    }
    // Tells each attached cursor that a record has left its view. Callers do this before erasing
    // the record, or after marking it Deleted.
    void gone(Record* r)
    {
        const auto all = members;
        for (ClientDataSet* m : all) {
            if (members.contains(m))
                m->recordGone(r);
        }
    }
};

namespace {

// Index order of values: nulls first, then numbers by value, then texts by their characters.
struct SortKey {
    // The enum order is also the order between kinds: Null before Number before Text.
    enum Kind : quint8 { Null, Number, Text } kind = Null;
    double number = 0;
    QString text;
};

// Int and LongLong are read as numbers with no null test; the other number types and bool become
// Null when the variant is null. Every other type compares by its toString(). Example: 9 and 10 as
// ints order 9, 10, but as strings "10" comes before "9".
SortKey sortKeyOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType: return {};
    case QMetaType::Int: return {SortKey::Number, static_cast<double>(v.toInt()), {}};
    case QMetaType::LongLong: return {SortKey::Number, static_cast<double>(v.toLongLong()), {}};
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        // bool orders as a number, so false (0) comes before true (1).
        return v.isNull() ? SortKey{} : SortKey{SortKey::Number, v.toDouble(), {}};
    default: return v.isNull() ? SortKey{} : SortKey{SortKey::Text, 0, v.toString()};
    }
}

// Returns -1, 0 or 1 between kinds and between numbers. Texts return the sign of QString::compare,
// which is case-sensitive and compares UTF-16 code units.
int compareKeys(const SortKey& a, const SortKey& b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case SortKey::Number: return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    case SortKey::Text: return a.text.compare(b.text);
    default: return 0;
    }
}

bool isEditing(DataSet::State s)
{
    return s == DataSet::State::Edit || s == DataSet::State::Insert;
}

// Display attributes defined before opening (or on a clone) that win over what the rows bring.
void mergeDefinition(Field& f, const Field& p)
{
    // Type and size are taken only when the predefinition gives them. Required, read-only, key and
    // blank-zero are combined with or, and visible with and, so either side can switch a flag on
    // or hide the field.
    if (p.type != FieldType::Unknown)
        f.type = p.type;
    if (p.size > 0)
        f.size = p.size;
    f.required = f.required || p.required;
    f.readOnly = f.readOnly || p.readOnly;
    f.visible = f.visible && p.visible;
    f.inKey = f.inKey || p.inKey;
    f.blankZero = f.blankZero || p.blankZero;
    // Empty texts, zero widths, invalid bounds and empty handlers leave the value the rows
    // brought.
    if (!p.displayLabel.isEmpty())
        f.displayLabel = p.displayLabel;
    if (p.displayWidth > 0)
        f.displayWidth = p.displayWidth;
    if (!p.displayFormat.isEmpty())
        f.displayFormat = p.displayFormat;
    if (!p.editFormat.isEmpty())
        f.editFormat = p.editFormat;
    if (!p.editMask.isEmpty())
        f.editMask = p.editMask;
    if (p.minValue.isValid())
        f.minValue = p.minValue;
    if (p.maxValue.isValid())
        f.maxValue = p.maxValue;
    if (p.onSetText)
        f.onSetText = p.onSetText;
    if (p.onChange)
        f.onChange = p.onChange;
}

} // namespace

ClientDataSet::ClientDataSet(QString name)
    : DataSet(std::move(name))
{
}

// Leaves the member list so no notification reaches a destroyed cursor; the Store itself lives on
// while another cursor holds it.
ClientDataSet::~ClientDataSet()
{
    if (m_store)
        m_store->members.removeAll(this);
}

// Starts a new in-memory table with the given fields, detached from any provider and from any
// source it was cloned from.
void ClientDataSet::createDataSet(const QVector<Field>& fields)
{
    close();
    m_provider = nullptr;
    // A clone leaves its source's rows and gets a fresh Store on open. An original cursor keeps
    // its Store, so its clones follow the new table.
    if (m_isClone && m_store)
        m_store->members.removeAll(this);
    if (!m_store || m_isClone)
        m_store.reset();
    m_isClone = false;
    m_predefined = fields;
    if (m_store)
        m_store->fields.clear(); // opening takes the new definition
    open();
}

void ClientDataSet::addField(const Field& field)
{
    // Also kept in m_predefined, so a reopen or a clone attach defines the field again.
    m_predefined.push_back(field);
    if (isActive()) {
        QVector<Field> f = fields();
        if (field.kind == FieldKind::Data) {
            // A new data column goes behind the other data columns of the shared rows.
            const int at = m_store->fields.size();
            f.insert(at, field);
            m_store->fields.push_back(field);
            m_store->sharedFields.insert(at, field);
            // Each record and each pending original grows by one null value, so value indices keep
            // matching the field list. An empty original means no change is pending, so it stays
            // empty.
            for (auto& r : m_store->records) {
                r->values.push_back(QVariant());
                if (!r->original.isEmpty())
                    r->original.push_back(QVariant());
            }
            // An open edit buffer grows too, so the posted row has the same width as the others.
            if (isEditing(state()))
                m_buffer.push_back(QVariant());
        } else {
            // Looked-up and computed fields go last and only on this cursor.
            f.push_back(field);
        }
        setFields(f);
        notify(Observer::Change::Layout);
    }
}

// While the cursor is open, this returns the live field. While it is closed, it returns the
// predefinition with that name (compared case-insensitively), created on first use. The reference
// into m_predefined stays valid only until the next field is added to it.
Field& ClientDataSet::defineField(const QString& name)
{
    if (isActive())
        return fieldDef(name);
    for (Field& f : m_predefined) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    Field f;
    f.name = name;
    m_predefined.push_back(f);
    return m_predefined.last();
}

// Builds a clone's fields from its source's current fields, or, given null, from the fields the
// rows were opened with. The clone's own predefinitions are then laid over them.
void ClientDataSet::attachFields(const ClientDataSet* source)
{
    QVector<Field> f = source ? source->fields() : m_store->sharedFields;
    // Fields before dataCount are the data columns of the shared rows; fields after it belong to
    // the cursor alone.
    const int dataCount = m_store->fields.size();
    for (const Field& own : m_predefined) {
        int at = -1;
        for (int i = 0; i < f.size() && at < 0; ++i) {
            if (f[i].name.compare(own.name, Qt::CaseInsensitive) == 0)
                at = i;
        }
        // An own data field only refines the data column with the same name; one not among the
        // rows' columns is ignored.
        if (own.kind == FieldKind::Data) {
            if (at >= 0 && at < dataCount)
                mergeDefinition(f[at], own);
            continue;
        }
        // A lookup or computed field may not take the name of a data column, because the name
        // would then resolve to two meanings.
        if (at >= 0 && at < dataCount)
            throw TsubomiError(name() + QStringLiteral(": フィールド '") + own.name
                               + QStringLiteral("' はデータの項目と同じ名前です"));
        if (at >= 0)
            f[at] = own; // the clone's own looked-up or computed field wins
        else
            f.push_back(own);
    }
    setFields(f);
    // The index is resolved again against the new field list on the next rebuildView.
    m_index.clear();
}

void ClientDataSet::cloneCursor(ClientDataSet& source)
{
    close();
    // Leaves any previous store first, so its rows stop notifying this cursor.
    if (m_store)
        m_store->members.removeAll(this);
    if (!source.m_store || !source.m_store->open)
        throw TsubomiError(name() + QStringLiteral(": 元のデータセットが開かれていません"));
    m_store = source.m_store;
    m_isClone = true;
    // A clone has no provider of its own; its rows and its write-back come from the shared store.
    m_provider = nullptr;
    attachFields(&source);
    m_store->members.push_back(this);
    showFromFirstRow();
}

// Puts a cursor that was just attached or reset into Browse on its first visible row, dropping any
// edit or insertion in progress. afterScroll fires only when there is a row.
void ClientDataSet::showFromFirstRow()
{
    m_editing = nullptr;
    m_buffer.clear();
    m_insertRow = -1;
    m_modified = false;
    rebuildView();
    setState(State::Browse);
    setCursor(m_view.isEmpty() ? -1 : 0, true);
    notify(Observer::Change::Layout);
    if (!m_view.isEmpty())
        moved();
}

void ClientDataSet::doOpen()
{
    // A reopened clone keeps its own filter and index, but it takes its fields again from those
    // the rows were opened with.
    if (m_isClone) {
        // A closed clone attaches to its rows again.
        if (!m_store || !m_store->open)
            throw TsubomiError(name() + QStringLiteral(": 元のデータセットが開かれていません"));
        if (!m_store->members.contains(this))
            m_store->members.push_back(this);
        attachFields(nullptr);
        m_editing = nullptr;
        m_insertRow = -1;
        rebuildView();
        return;
    }
    QVector<Field> dataFields;
    QVector<QVector<QVariant>> rows;
    // The data fields come from the provider's fetch if there is a provider, otherwise from the
    // store's last definition, otherwise from the predefined data fields.
    if (m_provider) {
        m_provider->fetch(dataFields, rows);
    } else if (m_store && !m_store->fields.isEmpty()) {
        dataFields = m_store->fields; // reopening an in-memory table keeps its definition
    } else {
        for (const Field& f : m_predefined) {
            if (f.kind == FieldKind::Data)
                dataFields << f;
        }
    }
    // Each predefinition with a matching name refines the fetched field with its display
    // attributes.
    for (Field& f : dataFields) {
        for (const Field& p : m_predefined) {
            if (p.kind == FieldKind::Data && p.name.compare(f.name, Qt::CaseInsensitive) == 0)
                mergeDefinition(f, p);
        }
    }
    // The first open creates the Store, with this cursor as its first member.
    if (!m_store) {
        m_store = std::make_shared<Store>();
        m_store->members.push_back(this);
    }
    // The same shared rows take the new content, so clones follow the reopened table.
    Store& store = *m_store;
    store.fields = dataFields;
    store.provider = m_provider;
    store.records.clear();
    store.records.reserve(static_cast<size_t>(rows.size()));
    for (auto& row : rows) {
        auto r = std::make_shared<Record>();
        // Each fetched row is padded or cut to the field count, so values.at(i) is in range for
        // every data field.
        row.resize(dataFields.size());
        r->values = std::move(row);
        store.records.push_back(std::move(r));
    }
    store.renumber(0);
    // Data fields come first, then this cursor's lookup and computed fields, so data columns keep
    // indices 0..n-1 in every cursor.
    QVector<Field> all = dataFields;
    for (const Field& p : m_predefined) {
        if (p.kind != FieldKind::Data)
            all.push_back(p);
    }
    store.sharedFields = all;
    store.open = true;
    setFields(all);
    m_index.clear();
    m_editing = nullptr;
    m_insertRow = -1;
    rebuildView();
    // The other members are reset to the new rows. The list is copied because storeReset notifies
    // observers.
    const auto others = store.members;
    for (ClientDataSet* m : others) {
        if (m != this && store.members.contains(m))
            m->storeReset();
    }
}

void ClientDataSet::doClose()
{
    m_view.clear();
    m_editing = nullptr;
    m_insertRow = -1;
    m_buffer.clear();
    m_modified = false;
    if (!m_store)
        return;
    // A closing clone only detaches; the rows stay open for the others.
    if (m_isClone) {
        m_store->members.removeAll(this);
        return;
    }
    // Closing the table closes its clones until it opens again.
    m_store->open = false;
    m_store->records.clear();
    const auto others = m_store->members;
    for (ClientDataSet* m : others) {
        if (m != this && m_store->members.contains(m))
            m->storeClosed();
    }
}

void ClientDataSet::storeReset()
{
    m_editing = nullptr; // its row is gone with the old rows
    attachFields(nullptr);
    showFromFirstRow();
}

// The clone stays a member of the store, so reopening the table brings it back to Browse through
// storeReset.
void ClientDataSet::storeClosed()
{
    if (!isActive())
        return;
    m_view.clear();
    m_editing = nullptr;
    m_buffer.clear();
    m_insertRow = -1;
    m_modified = false;
    setCursor(-1, true);
    setState(State::Inactive);
    notify(Observer::Change::Layout);
}

// Counts the row being inserted, which is not in m_view until it is posted.
int ClientDataSet::recordCount() const
{
    return m_view.size() + (m_insertRow >= 0 ? 1 : 0);
}

// Reads by position in the shared rows, not by visible row. storeRow must be a valid position; a
// field out of range gives an invalid QVariant.
QVariant ClientDataSet::storeValue(int storeRow, int field) const
{
    return m_store->records[static_cast<size_t>(storeRow)]->values.value(field);
}

// Maps a visible row to a record, stepping over the insertion row. Example: with m_insertRow 2,
// row 2 reads the buffer, row 3 reads m_view[2] and row 1 reads m_view[1]. The row being edited
// also reads the buffer, so observers see edits that are not yet posted.
QVariant ClientDataSet::storedValueAt(int row, int field) const
{
    if (m_insertRow >= 0) {
        if (row == m_insertRow)
            return m_buffer.value(field);
        if (row > m_insertRow)
            --row;
    }
    if (row < 0 || row >= m_view.size())
        return {};
    const Record* r = m_view[row];
    if (r == m_editing)
        return m_buffer.value(field);
    return r->values.value(field);
}

// Returns null with no current row, or when the cursor is on the row being inserted.
ClientDataSet::Record* ClientDataSet::currentRecord() const
{
    int row = recNo();
    if (row < 0 || (m_insertRow >= 0 && row == m_insertRow))
        return nullptr;
    if (m_insertRow >= 0 && row > m_insertRow)
        --row;
    return row < m_view.size() ? m_view[row] : nullptr;
}

// Example: with a row being inserted at 2, view index 2 is visible row 3, and view index 1 stays
// row 1.
int ClientDataSet::visibleRow(int vi) const
{
    return (m_insertRow >= 0 && vi >= m_insertRow) ? vi + 1 : vi;
}

// The filter receives the record's position in the shared rows, which storeValue reads. The
// current record stays current if it still shows; otherwise the cursor keeps its row number,
// clamped to the rows.
void ClientDataSet::setFilter(std::function<bool(const DataSet&, int)> filter)
{
    m_filter = std::move(filter);
    if (isActive()) {
        const Record* keep = currentRecord();
        rebuildView();
        setCursorToRecord(keep);
        notify(Observer::Change::Rows);
    }
}

void ClientDataSet::setIndexFieldNames(const QString& fields)
{
    // Names are separated by semicolons. rebuildView turns them into indices lazily and throws for
    // an unknown name or a field that is not data.
    m_indexNames = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    m_index.clear();
    if (isActive()) {
        const Record* keep = currentRecord();
        rebuildView();
        setCursorToRecord(keep);
        notify(Observer::Change::Rows);
    }
}

bool ClientDataSet::shows(const Record* r) const
{
    // The record being edited stays visible even when the filter would hide it, so an edit in
    // progress does not vanish; post or cancel places it again.
    if (r->status == Record::Status::Deleted || r->storeIndex < 0)
        return false;
    return r == m_editing || !m_filter || m_filter(*this, r->storeIndex);
}

bool ClientDataSet::less(const Record* a, const Record* b) const
{
    for (int i : m_index) {
        const int c = compareKeys(sortKeyOf(a->values.at(i)), sortKeyOf(b->values.at(i)));
        if (c != 0)
            return c < 0;
    }
    // When every key ties, position in the shared rows decides, so the order is total and equal
    // keys keep the store's order.
    return a->storeIndex < b->storeIndex;
}

void ClientDataSet::rebuildView()
{
    m_view.clear();
    if (!m_store || !m_store->open)
        return;
    // m_index is filled once from m_indexNames and is cleared whenever the fields or the names
    // change.
    if (m_index.isEmpty() && !m_indexNames.isEmpty()) {
        for (const QString& f : m_indexNames) {
            const int i = requireField(f.trimmed());
            // Only data columns can be keys, because less() reads record values, and records hold
            // data columns only.
            if (i >= m_store->fields.size())
                throw TsubomiError(name() + QStringLiteral(": 索引の項目 '") + f + QStringLiteral("' はデータの項目ではありません"));
            m_index << i;
        }
    }
    m_view.reserve(static_cast<int>(m_store->records.size()));
    for (const auto& r : m_store->records) {
        if (shows(r.get()))
            m_view.push_back(r.get());
    }
    if (m_index.isEmpty())
        return;
    // The keys are read once per row, not once per comparison; the order is the one less() keeps.
    const size_t width = static_cast<size_t>(m_index.size());
    // keys holds width entries per row: key k of row r sits at r * width + k.
    std::vector<SortKey> keys(static_cast<size_t>(m_view.size()) * width);
    std::vector<int> order(static_cast<size_t>(m_view.size()));
    for (int r = 0; r < m_view.size(); ++r) {
        order[static_cast<size_t>(r)] = r;
        for (size_t k = 0; k < width; ++k)
            keys[static_cast<size_t>(r) * width + k] = sortKeyOf(m_view[r]->values.at(m_index[static_cast<int>(k)]));
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < width; ++k) {
            const int c = compareKeys(keys[static_cast<size_t>(a) * width + k], keys[static_cast<size_t>(b) * width + k]);
            if (c != 0)
                return c < 0;
        }
        return m_view[a]->storeIndex < m_view[b]->storeIndex;
    });
    QVector<Record*> sorted;
    sorted.reserve(m_view.size());
    for (int r : order)
        sorted.push_back(m_view[r]);
    m_view = std::move(sorted);
}

// A binary search that needs m_view sorted by less(). Without an index, less() orders by
// storeIndex alone, so a record lands at its place in the store's order.
int ClientDataSet::insertPosition(const Record* r) const
{
    return static_cast<int>(std::lower_bound(m_view.cbegin(), m_view.cend(), r,
                                             [this](const Record* a, const Record* b) { return less(a, b); })
                            - m_view.cbegin());
}

// True when the record is neither before its predecessor nor after its successor, so a changed row
// needs no move.
bool ClientDataSet::inOrder(int vi) const
{
    const Record* r = m_view[vi];
    return (vi == 0 || !less(r, m_view[vi - 1])) && (vi + 1 >= m_view.size() || !less(m_view[vi + 1], r));
}

void ClientDataSet::viewInsert(int vi, Record* r)
{
    using C = Observer::Change;
    const int oldRow = recNo();
    // A row that lands where a new row is being typed goes before it.
    const int row = (m_insertRow >= 0 && vi > m_insertRow) ? vi + 1 : vi;
    notify(C::RowInserting, row);
    m_view.insert(vi, r);
    // A view insertion at or before the insertion row pushes that row down by one.
    if (m_insertRow >= 0 && vi <= m_insertRow)
        ++m_insertRow;
    // Example: with the cursor on row 4, a row inserted at 2 moves it to 5; with the cursor on row
    // 1, it stays. With no current row, the cursor goes to row 0.
    setCursor(oldRow < 0 ? 0 : (oldRow >= row ? oldRow + 1 : oldRow), true);
    notify(C::RowInserted, row);
    if (recNo() != oldRow)
        notify(C::Cursor);
}

void ClientDataSet::viewRemove(int vi)
{
    using C = Observer::Change;
    const int oldRow = recNo();
    const int row = visibleRow(vi);
    notify(C::RowRemoving, row);
    m_view.remove(vi);
    // The test is < and not <=: view index m_insertRow is visible row m_insertRow + 1, so removing
    // it leaves the insertion row where it is.
    if (m_insertRow >= 0 && vi < m_insertRow)
        --m_insertRow;
    // The cursor stays on its row; on the row that went, it moves to the one that followed.
    setCursor(oldRow > row ? oldRow - 1 : oldRow, true);
    notify(C::RowRemoved, row);
    // Cursor is also told when the cursor's own row went, even though its number stays.
    if (recNo() != oldRow || oldRow == row)
        notify(C::Cursor);
}

void ClientDataSet::viewMove(int from, int to)
{
    using C = Observer::Change;
    if (from == to)
        return;
    if (m_insertRow >= 0) {
        // Around a row being inserted the move is told as a removal and an insertion.
        Record* r = m_view[from];
        const bool current = currentRecord() == r;
        viewRemove(from);
        viewInsert(to, r);
        if (current)
            setCursorToRecord(r);
        return;
    }
    const int oldRow = recNo();
    // Example: a move from 1 to 3 is told as RowMoving(1, 4), meaning the row goes before what was
    // row 4.
    const int dest = to > from ? to + 1 : to; // before this row, in the numbering before the move
    notify(C::RowMoving, from, dest);
    Record* r = m_view[from];
    m_view.remove(from);
    m_view.insert(to, r);
    // Rows between the two places shift one step toward the place that was left. Example: moving 1
    // to 3 puts a cursor on 2 at 1, while a cursor on 1 follows its row to 3.
    int row = oldRow;
    if (oldRow == from)
        row = to;
    else if (from < oldRow && oldRow <= to)
        row = oldRow - 1;
    else if (to <= oldRow && oldRow < from)
        row = oldRow + 1;
    setCursor(row, true);
    notify(C::RowMoved, from, dest);
    if (recNo() != oldRow)
        notify(C::Cursor);
}

// Decides by what this cursor shows: a newly shown record is inserted, a hidden one removed, one
// still in order is told as changed in place, and one out of order is moved to its sorted place.
void ClientDataSet::placeRecord(Record* r)
{
    if (!isActive() || !m_store || !m_store->open)
        return;
    const bool show = shows(r);
    const int vi = m_view.indexOf(r);
    if (vi < 0) {
        if (show)
            viewInsert(insertPosition(r), r);
        return;
    }
    if (!show) {
        viewRemove(vi);
        return;
    }
    if (m_index.isEmpty() || inOrder(vi)) {
        notify(Observer::Change::RowChanged, visibleRow(vi));
        return;
    }
    // Its keys changed: the row moves to its place in the order.
    m_view.remove(vi);
    const int to = insertPosition(r);
    m_view.insert(vi, r);
    viewMove(vi, to);
    notify(Observer::Change::RowChanged, visibleRow(m_view.indexOf(r)));
}

void ClientDataSet::recordGone(Record* r)
{
    if (!isActive())
        return;
    if (r == m_editing)
        dropEdit(); // the row this cursor was editing went away through another cursor
    const int vi = m_view.indexOf(r);
    if (vi >= 0)
        viewRemove(vi);
}

// Leaves Edit without touching the record; the caller places the record again where needed.
void ClientDataSet::dropEdit()
{
    m_editing = nullptr;
    m_buffer.clear();
    m_modified = false;
    setState(State::Browse);
}

void ClientDataSet::setCursorToRecord(const Record* r)
{
    const int vi = r ? m_view.indexOf(const_cast<Record*>(r)) : -1;
    // If the record is not shown, the cursor keeps its row number, clamped to the rows; with no
    // rows this gives -1.
    if (vi >= 0)
        setCursor(visibleRow(vi));
    else
        setCursor(qMin(qMax(recNo(), 0), recordCount() - 1));
}

void ClientDataSet::moved()
{
    if (afterScroll)
        afterScroll(*this);
}

void ClientDataSet::edit()
{
    if (!isActive())
        notPossible();
    if (isEditing(state()))
        return;
    clearInterruptedStep();
    Record* r = currentRecord();
    // With no current record (an empty view), edit appends instead.
    if (!r) {
        append();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    m_editing = r;
    // The buffer starts as a copy of the stored values; the record itself changes only when post
    // applies the buffer.
    m_buffer = r->values;
    m_modified = false;
    setState(State::Edit);
}

void ClientDataSet::beginInsert(bool atEnd)
{
    using C = Observer::Change;
    if (!isActive())
        notPossible();
    clearInterruptedStep();
    // An edit in progress is posted first; if that throws, no insertion is started.
    if (isEditing(state()))
        post();
    if (beforeInsert)
        beforeInsert(*this);
    // Example: with the cursor on row 3 of 5, insert puts the new row at 3; with no cursor it puts
    // it at 0; append puts it at 5.
    const int at = atEnd ? m_view.size() : qMax(0, qMin(recNo(), static_cast<int>(m_view.size())));
    notify(C::RowInserting, at);
    m_insertRow = at;
    // One invalid slot per data field, until onNewRecord or the user fills it.
    m_buffer = QVector<QVariant>(m_store->fields.size());
    m_modified = false;
    setCursor(at, true);
    notify(C::RowInserted, at);
    notify(C::Cursor);
    setState(State::Insert);
    if (onNewRecord)
        onNewRecord(*this);
    m_modified = false; // defaults are not the user's changes
    notify(C::Record);
    if (afterInsert)
        afterInsert(*this);
    moved();
}

void ClientDataSet::append()
{
    beginInsert(true);
}

void ClientDataSet::insert()
{
    beginInsert(false);
}

void ClientDataSet::setValue(int field, const QVariant& v)
{
    if (!isEditing(state())) {
        throw TsubomiError(name() + QStringLiteral(": 編集モードではありません"));
    }
    // The field is looked up by name to get a writable definition.
    Field& f = fieldDef(fields()[field].name);
    if (f.kind == FieldKind::Calculated)
        notPossible();
    if (f.kind == FieldKind::Lookup) {
        // A looked-up value given as text stores the key of the first row that shows it.
        if (v.isNull() || !v.isValid()) {
            // A null value clears the lookup keys.
            setLookupKeys(field, {});
            return;
        }
        DataSet& lookup = *f.lookupDataSet;
        const int result = lookup.requireField(f.lookupResultField);
        const QStringList lookupKeys = f.lookupKeyFields.split(QLatin1Char(';'));
        for (int r = 0; r < lookup.recordCount(); ++r) {
            if (sameValue(lookup.valueAt(r, result), v)) {
                QVariantList keys;
                for (const QString& k : lookupKeys)
                    keys << lookup.valueAt(r, lookup.requireField(k));
                setLookupKeys(field, keys);
                return;
            }
        }
        throw TsubomiError(QStringLiteral("'") + v.toString() + QStringLiteral("' は") + f.label() + QStringLiteral("に登録されていません。"));
    }
    QVariant value = v;
    if (f.type == FieldType::String && !value.isNull() && value.isValid()) {
        QString s = value.toString();
        // Length is counted in code points, so a character outside the Basic Multilingual Plane
        // counts once.
        if (f.size > 0 && s.toUcs4().size() > f.size) {
            throw TsubomiError(f.label() + QStringLiteral("は") + QString::number(f.size) + QStringLiteral("文字以内で入力してください。"));
        }
    } else if ((f.type == FieldType::Integer || f.type == FieldType::LargeInt) && value.isValid() && !value.isNull()
               && value.typeId() == QMetaType::QString) {
        value = textToValue(field, value.toString());
    }
    // An index past the buffer belongs to a field without a column in the rows, and it is not
    // stored.
    if (field >= m_buffer.size())
        return;
    // A value equal to the current one, with the same nullness, changes nothing and fires neither
    // Record nor onChange.
    if (sameValue(m_buffer[field], value) && (m_buffer[field].isNull() == value.isNull()))
        return;
    m_buffer[field] = value;
    m_modified = true;
    notify(Observer::Change::Record);
    if (f.onChange)
        f.onChange(*this);
}

void ClientDataSet::post()
{
    // m_inPost stops a post started by an observer or handler during this post from running a
    // second time.
    if (!isEditing(state()) || m_inPost)
        return;
    clearInterruptedStep();
    m_inPost = true;
    try {
        // Bound controls store what they hold; a handler may cancel the row instead of posting it.
        notify(Observer::Change::UpdateData);
        if (!isEditing(state())) {
            m_inPost = false;
            return;
        }
        if (beforePost)
            beforePost(*this);
    } catch (...) {
        m_inPost = false;
        throw;
    }
    Record* posted = nullptr;
    // Checks required data fields and applies the buffer, repeating while onPostError answers
    // Retry. Abort becomes SilentAbort, and Fail (also the answer without a handler) rethrows.
    for (;;) {
        try {
            // Only data fields are checked; fields() lists them first, in the same order as the
            // buffer.
            for (int i = 0; i < m_store->fields.size(); ++i) {
                const Field& f = fields()[i];
                if (f.required && (m_buffer.value(i).isNull() || !m_buffer.value(i).isValid()))
                    throw TsubomiError(f.label() + QStringLiteral("を入力してください。"));
            }
            posted = applyBuffer();
            break;
        } catch (const TsubomiError& e) {
            const ErrorAction action = onPostError ? onPostError(*this, e) : ErrorAction::Fail;
            // Retry works only while still editing, since a handler that cancelled leaves nothing
            // to retry.
            if (action == ErrorAction::Retry && isEditing(state()))
                continue;
            m_inPost = false;
            if (action == ErrorAction::Abort)
                throw SilentAbort();
            throw;
        } catch (...) {
            m_inPost = false;
            throw;
        }
    }
    m_inPost = false;
    if (!afterPost)
        return;
    try {
        afterPost(*this);
    } catch (...) {
        // The row is posted; what failed after it runs again on a retry, for this row.
        const std::weak_ptr<Record> handle = m_store->handle(posted);
        // The retry step holds a weak handle, so if the row has gone before the retry, afterPost
        // runs on the current row.
        setInterruptedStep([this, handle] {
            if (auto r = handle.lock())
                setCursorToRecord(r.get());
            if (afterPost)
                afterPost(*this);
        });
        throw;
    }
}

ClientDataSet::Record* ClientDataSet::applyBuffer()
{
    Store& store = *m_store;
    Record* posted = nullptr;
    if (state() == State::Insert) {
        auto r = std::make_shared<Record>();
        r->values = m_buffer;
        r->status = Record::Status::Inserted;
        r->changeSeq = store.nextSeq++;
        // Into the shared rows before the row that followed the insertion point.
        size_t at = store.records.size();
        if (m_insertRow < m_view.size())
            at = static_cast<size_t>(m_view[m_insertRow]->storeIndex);
        posted = store.insertAt(at, std::move(r));
        // Here the new row becomes a stored row where it stands; every cursor then finds its place.
        m_view.insert(m_insertRow, posted);
        m_insertRow = -1;
    } else {
        posted = m_editing;
        // An edit that changed nothing leaves status and version alone.
        if (posted && posted->values != m_buffer) {
            // Only the first change saves the stored values in original and gets a sequence; later
            // edits of a Modified or Inserted row only replace values.
            if (posted->status == Record::Status::Unmodified) {
                posted->original = posted->values;
                posted->status = Record::Status::Modified;
                posted->changeSeq = store.nextSeq++;
            }
            posted->values = m_buffer;
            ++posted->version;
        }
    }
    m_editing = nullptr;
    m_buffer.clear();
    m_modified = false;
    setState(State::Browse);
    if (posted) {
        store.placed(posted);
        setCursorToRecord(posted);
    }
    return posted;
}

void ClientDataSet::cancel()
{
    using C = Observer::Change;
    if (!isEditing(state()))
        return;
    clearInterruptedStep();
    const bool inserting = state() == State::Insert;
    if (inserting) {
        const int row = m_insertRow;
        notify(C::RowRemoving, row);
        m_insertRow = -1;
        m_buffer.clear();
        m_modified = false;
        // Example: cancelling an insertion at row 4, with 4 stored rows, leaves 4 rows and puts
        // the cursor on row 3.
        setCursor(qMin(row, recordCount() - 1), true);
        notify(C::RowRemoved, row);
        notify(C::Cursor);
        setState(State::Browse);
    } else {
        Record* r = m_editing;
        dropEdit();
        if (r)
            placeRecord(r); // shown with its stored values again (or hidden by the filter)
    }
    notify(C::Record);
    if (afterCancel)
        afterCancel(*this);
    if (inserting)
        moved();
}

void ClientDataSet::deleteRecord()
{
    if (!isActive())
        notPossible();
    clearInterruptedStep();
    // Deleting the row being inserted only cancels it.
    if (state() == State::Insert) {
        cancel();
        return;
    }
    if (!currentRecord())
        notPossible();
    if (beforeDelete)
        beforeDelete(*this);
    // Repeats while onDeleteError answers Retry; Abort becomes SilentAbort, and Fail rethrows.
    for (;;) {
        try {
            Record* r = currentRecord();
            if (!r)
                notPossible();
            if (m_editing == r)
                dropEdit();
            Store& store = *m_store;
            if (r->status == Record::Status::Inserted) {
                // Never written: it simply goes.
                store.gone(r);
                store.erase({r});
            } else {
                // A stored row keeps its database values for the delete's key; a Modified row
                // already holds them in original.
                if (r->status == Record::Status::Unmodified)
                    r->original = r->values;
                r->status = Record::Status::Deleted;
                // A deletion takes a fresh sequence after every earlier change, so it is written
                // after them.
                r->changeSeq = store.nextSeq++;
                ++r->version;
                store.gone(r);
            }
            break;
        } catch (const TsubomiError& e) {
            const ErrorAction action = onDeleteError ? onDeleteError(*this, e) : ErrorAction::Fail;
            if (action == ErrorAction::Retry)
                continue;
            if (action == ErrorAction::Abort)
                throw SilentAbort();
            throw;
        }
    }
    try {
        if (afterDelete)
            afterDelete(*this);
    } catch (...) {
        // The row is gone from memory; a retry runs what failed after it, and deletes nothing else.
        setInterruptedStep([this] {
            if (afterDelete)
                afterDelete(*this);
        });
        // The cursor is on another row even when the handler fails (a refused write-back).
        moved();
        throw;
    }
    moved();
}

// Deletions written in an open transaction are not counted, though they stay in the rows until the
// transaction ends.
int ClientDataSet::changeCount() const
{
    if (!m_store)
        return 0;
    int n = 0;
    for (const auto& r : m_store->records) {
        if (r->status != Record::Status::Unmodified && !r->writtenInTx)
            ++n;
    }
    return n;
}

bool ClientDataSet::currentRowPending() const
{
    const Record* r = currentRecord();
    return r && r->status != Record::Status::Unmodified;
}

// Returns the number of changes the provider refused. A negative maxErrors means no limit;
// otherwise, passing the limit stops the pass and rolls back a transaction the pass opened itself.
int ClientDataSet::applyUpdates(int maxErrors)
{
    if (!m_store || !m_store->provider)
        notPossible();
    if (isEditing(state()))
        post();
    // The local shared_ptr keeps the Store alive through handler callbacks.
    std::shared_ptr<Store> store = m_store;
    DataSetProvider& provider = *store->provider;
    std::vector<std::shared_ptr<Record>> pending;
    for (const auto& r : store->records) {
        if (r->status != Record::Status::Unmodified && !r->writtenInTx)
            pending.push_back(r);
    }
    if (pending.empty())
        return 0;
    // The sort is stable and by first change. Example: a row inserted before another row is
    // modified is written first, even if it sits later in the rows.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto& a, const auto& b) { return a->changeSeq < b->changeSeq; });

    Connection& connection = provider.source().connection();
    // A transaction this pass opens is committed or rolled back here; inside the caller's
    // transaction, the caller's commit or rollback settles it.
    std::unique_ptr<TransactionGuard> own;
    if (!connection.inTransaction())
        own = std::make_unique<TransactionGuard>(connection);
    // A written change is taken into the rows at once, so a second write-back in the same
    // transaction does not write it again; the transaction's end settles it: a commit keeps it, a
    // rollback (of this pass, or of the caller's transaction around it) makes it pending again.
    if (!store->txLog) {
        store->txLog = std::make_shared<std::vector<Store::Before>>();
        store->txLogged.clear();
        const std::weak_ptr<Store> weakStore = store;
        // The callback holds the Store weakly, so a pending transaction does not keep freed rows
        // alive.
        connection.atTransactionEnd([weakStore](bool committed) {
            if (const auto s = weakStore.lock())
                s->settle(committed);
        });
    }
    std::vector<std::shared_ptr<Record>> cancelled;
    int errors = 0;
    for (const auto& r : pending) {
        const UpdateKind kind = r->status == Record::Status::Inserted ? UpdateKind::Insert
                              : r->status == Record::Status::Modified ? UpdateKind::Modify
                                                                       : UpdateKind::Delete;
        try {
            provider.applyChange(kind, store->fields, r->original, r->values);
        } catch (const TsubomiError& e) {
            ++errors;
            // Without a handler, the first refusal aborts the pass.
            const ReconcileAction action = onReconcileError ? onReconcileError(*this, e, kind) : ReconcileAction::Abort;
            if (action == ReconcileAction::Cancel)
                cancelled.push_back(r);
            // Example: with maxErrors 1, the second refusal stops the pass.
            if (action == ReconcileAction::Abort || (maxErrors >= 0 && errors > maxErrors))
                break;
            continue;
        }
        if (!store->txLogged.contains(r.get())) {
            store->txLogged.insert(r.get());
            store->txLog->push_back({r, kind != UpdateKind::Insert, r->original});
        }
        // A written insert or update becomes Unmodified at once. A written delete stays Deleted
        // but is marked, so it is neither sent again nor counted.
        r->original.clear();
        if (kind == UpdateKind::Delete)
            r->writtenInTx = true;
        else
            r->status = Record::Status::Unmodified;
    }
    if (own) {
        if (maxErrors >= 0 && errors > maxErrors)
            own.reset(); // rolls back: nothing of this pass reaches the database
        else
            own->commit();
    }
    // Cancelled changes are undone after the transaction has ended. A cancelled insertion leaves
    // the rows; a refused update or deletion returns to its stored values and shows again.
    for (const auto& r : cancelled) {
        if (r->storeIndex < 0)
            continue;
        if (r->status == Record::Status::Inserted) {
            store->gone(r.get());
            store->erase({r.get()});
        } else {
            r->values = r->original;
            r->original.clear();
            r->status = Record::Status::Unmodified;
            ++r->version;
            store->placed(r.get());
        }
    }
    return errors;
}

void ClientDataSet::cancelUpdates()
{
    if (!m_store)
        return;
    if (isEditing(state()))
        cancel();
    Store& store = *m_store;
    QSet<Record*> gone;
    std::vector<Record*> restored;
    for (const auto& r : store.records) {
        if (r->writtenInTx)
            continue; // already deleted in the database: only the transaction's end settles it
        switch (r->status) {
        case Record::Status::Unmodified: break;
        case Record::Status::Inserted: gone.insert(r.get()); break;
        // Modified and Deleted rows return to their stored values; a Deleted row shows again when
        // it is placed.
        default:
            r->values = r->original;
            r->original.clear();
            r->status = Record::Status::Unmodified;
            ++r->version;
            restored.push_back(r.get());
        }
    }
    // Cursors are told before erase, while each record's storeIndex is still valid.
    for (Record* r : gone)
        store.gone(r);
    store.erase(gone);
    for (Record* r : restored)
        store.placed(r);
}

// Accepts every pending change as what the database holds, without writing anything: deletions
// leave the rows, and every other change becomes Unmodified. Cursors are not told, because deleted
// rows are already hidden.
void ClientDataSet::mergeChangeLog()
{
    if (!m_store)
        return;
    QSet<Record*> gone;
    for (const auto& r : m_store->records) {
        if (r->status == Record::Status::Deleted) {
            gone.insert(r.get());
        } else if (r->status != Record::Status::Unmodified) {
            r->status = Record::Status::Unmodified;
            r->original.clear();
        }
    }
    m_store->erase(gone);
}

// The query is held by reference, so it must outlive the provider.
DataSetProvider::DataSetProvider(QString name, QueryDataSet& source)
    : m_name(std::move(name))
    , m_source(source)
{
}

DataSetProvider::~DataSetProvider() = default;

// A table set explicitly wins over the one the last fetch found.
QString DataSetProvider::updateTable() const
{
    return m_table.isEmpty() ? m_fetchedTable : m_table;
}

// Opens the query afresh on every fetch and closes it after copying, so the rows live only in the
// ClientDataSet. The table to update is taken from the first column's relation.
void DataSetProvider::fetch(QVector<Field>& fields, QVector<QVector<QVariant>>& rows)
{
    m_source.close();
    m_source.open();
    fields = m_source.fields();
    rows = m_source.rows();
    if (!m_source.columns().isEmpty())
        m_fetchedTable = m_source.columns().first().relation.trimmed();
    m_source.close();
}

QStringList DataSetProvider::keyFields()
{
    if (!m_keys.isEmpty())
        return m_keys;
    // A table's key does not change while the program runs: asked once per database and table,
    // not once per window.
    static QHash<QString, QStringList> known;
    const QString table = updateTable().toUpper();
    const QString id = m_source.connection().database() + QLatin1Char('\n') + table;
    if (const auto it = known.constFind(id); it != known.constEnd() && !it->isEmpty()) {
        m_keys = *it;
        return m_keys;
    }
    // Reads the primary key's columns, in key order, from the database's system tables.
    Statement s(m_source.connection(),
                QStringLiteral("select s.rdb$field_name from rdb$relation_constraints c\n"
                               "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name\n"
                               "where c.rdb$relation_name = :T and c.rdb$constraint_type = 'PRIMARY KEY'\n"
                               "order by s.rdb$field_position"));
    s.params().setValue(QStringLiteral("T"), table);
    for (const auto& row : s.query().rows)
        m_keys << row.value(0).toString().trimmed();
    known.insert(id, m_keys);
    return m_keys;
}

namespace {

// Leaves plain upper-case identifiers bare and double-quotes any other, doubling quotes inside it.
// Example: CUSTOMER stays CUSTOMER, while order_no becomes "order_no".
QString quoted(const QString& identifier)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (plain.match(identifier).hasMatch())
        return identifier;
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

void DataSetProvider::applyChange(ClientDataSet::UpdateKind kind, const QVector<Field>& fields,
                                  const QVector<QVariant>& original, const QVector<QVariant>& current)
{
    const QString table = updateTable();
    if (table.isEmpty())
        throw TsubomiError(m_name + QStringLiteral(": 更新先のテーブルがありません"));
    // Key fields marked on the client win over the table's primary key.
    QStringList keys;
    // Fields marked inKey name their table column when one is known, otherwise their own name.
    for (const Field& f : fields) {
        if (f.inKey)
            keys << (f.originColumn.isEmpty() ? f.name : f.originColumn);
    }
    if (keys.isEmpty())
        keys = keyFields();

    struct Col {
        QString column;
        int index;
    };
    QVector<Col> writable;
    for (int i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        // Only data fields are written; lookup and computed fields are skipped.
        if (f.kind != FieldKind::Data)
            continue;
        // Only columns of the table itself; expressions of the query have no table.
        if (f.originTable.compare(table, Qt::CaseInsensitive) != 0 || f.originColumn.isEmpty())
            continue;
        writable << Col{f.originColumn, i};
    }
    // Every key must be a writable column of the table; otherwise the change fails.
    auto keyIndex = [&](const QString& key) {
        for (const Col& c : writable) {
            if (c.column.compare(key, Qt::CaseInsensitive) == 0)
                return c.index;
        }
        throw TsubomiError(m_name + QStringLiteral(": キー項目 ") + key + QStringLiteral(" がありません"));
    };

    QString sql;
    QVector<QVariant> values;
    // An insert writes every writable column, nulls included, with parameters :P0, :P1 and so on
    // in column order.
    if (kind == ClientDataSet::UpdateKind::Insert) {
        QStringList cols, marks;
        for (const Col& c : writable) {
            cols << quoted(c.column);
            marks << QStringLiteral(":P%1").arg(values.size());
            values << current.value(c.index);
        }
        sql = QStringLiteral("insert into ") + quoted(table) + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
            + QStringLiteral(") values (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else {
        QStringList sets;
        // Only changed columns are set; an update that changes none of the table's columns sends
        // nothing.
        if (kind == ClientDataSet::UpdateKind::Modify) {
            for (const Col& c : writable) {
                const QVariant& before = original.value(c.index);
                const QVariant& after = current.value(c.index);
                if (DataSet::sameValue(before, after) && before.isNull() == after.isNull())
                    continue;
                sets << quoted(c.column) + QStringLiteral(" = :P%1").arg(values.size());
                values << after;
            }
            if (sets.isEmpty())
                return;
        }
        QStringList where;
        // WHERE uses the original values, so an update that changes a key still finds the old row.
        // Example: two changed columns A and B with key ID give "set A = :P0, B = :P1 where ID =
        // :P2".
        for (const QString& k : keys) {
            where << quoted(k.toUpper()) + QStringLiteral(" = :P%1").arg(values.size());
            values << original.value(keyIndex(k));
        }
        sql = kind == ClientDataSet::UpdateKind::Modify
                  ? QStringLiteral("update ") + quoted(table) + QStringLiteral(" set ") + sets.join(QStringLiteral(", "))
                        + QStringLiteral(" where ") + where.join(QStringLiteral(" and "))
                  : QStringLiteral("delete from ") + quoted(table) + QStringLiteral(" where ")
                        + where.join(QStringLiteral(" and "));
    }
    // Statements are cached by their SQL text, so repeated changes of the same columns reuse one
    // statement.
    std::shared_ptr<Statement>& stmt = m_statements[sql];
    if (!stmt)
        stmt = std::make_shared<Statement>(m_source.connection(), sql);
    for (int i = 0; i < values.size(); ++i)
        stmt->params().setValue(QStringLiteral("P%1").arg(i), values[i]);
    const qint64 n = stmt->execute();
    // No affected row on an update or delete means the row is gone or its key values changed. The
    // error reaches onReconcileError in applyUpdates.
    if (kind != ClientDataSet::UpdateKind::Insert && n == 0)
        throw TsubomiError(QStringLiteral("レコードが見つからないか、他のユーザーによって変更されています。"));
}

} // namespace tsubomi
