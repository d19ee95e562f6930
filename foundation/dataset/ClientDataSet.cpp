#include "foundation/dataset/ClientDataSet.h"

#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace tsubomi {

struct ClientDataSet::Record {
    enum class Status { Unmodified, Inserted, Modified, Deleted };
    QVector<QVariant> values;
    QVector<QVariant> original;
    Status status = Status::Unmodified;
    quint64 changeSeq = 0;
};

struct ClientDataSet::Store {
    QVector<Field> fields; // data fields, shared by every cursor
    std::vector<std::unique_ptr<Record>> records;
    QVector<ClientDataSet*> members;
    DataSetProvider* provider = nullptr;
    quint64 nextSeq = 1;
    bool open = false;

    int indexOf(const Record* r) const
    {
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].get() == r)
                return static_cast<int>(i);
        }
        return -1;
    }
    void changed()
    {
        const auto all = members;
        for (ClientDataSet* m : all)
            m->storeChanged();
    }
};

namespace {

bool lessThan(const QVariant& a, const QVariant& b)
{
    const bool an = a.isNull() || !a.isValid();
    const bool bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an && !bn;
    const auto numeric = [](const QVariant& v) {
        const int t = v.typeId();
        return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::UInt
            || t == QMetaType::ULongLong || t == QMetaType::Bool;
    };
    if (numeric(a) && numeric(b))
        return a.toDouble() < b.toDouble();
    return a.toString() < b.toString();
}

bool isEditing(DataSet::State s)
{
    return s == DataSet::State::Edit || s == DataSet::State::Insert;
}

} // namespace

ClientDataSet::ClientDataSet(QString name)
    : DataSet(std::move(name))
{
}

ClientDataSet::~ClientDataSet()
{
    if (m_store)
        m_store->members.removeAll(this);
}

void ClientDataSet::createDataSet(const QVector<Field>& fields)
{
    close();
    m_provider = nullptr;
    m_store = std::make_shared<Store>();
    m_store->fields = fields;
    m_predefined = fields;
    m_isClone = false;
    open();
}

void ClientDataSet::addField(const Field& field)
{
    m_predefined.push_back(field);
    if (isActive()) {
        QVector<Field> f = fields();
        f.push_back(field);
        setFields(f);
        if (field.kind == FieldKind::Data) {
            m_store->fields.push_back(field);
            for (auto& r : m_store->records) {
                r->values.push_back(QVariant());
                if (!r->original.isEmpty())
                    r->original.push_back(QVariant());
            }
        }
        notify(Observer::Change::Layout);
    }
}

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

void ClientDataSet::cloneCursor(ClientDataSet& source)
{
    close();
    m_store = source.m_store;
    m_isClone = true;
    if (!m_store)
        throw TsubomiError(name() + QStringLiteral(": 元のデータセットが開かれていません"));
    // A clone shows the source's fields, plus its own looked-up and computed ones.
    QVector<Field> f = source.fields();
    for (const Field& own : m_predefined) {
        if (own.kind != FieldKind::Data && !std::any_of(f.cbegin(), f.cend(), [&](const Field& x) {
                return x.name.compare(own.name, Qt::CaseInsensitive) == 0;
            }))
            f.push_back(own);
    }
    setFields(f);
    m_store->members.push_back(this);
    setState(State::Browse);
    rebuildView();
    moveTo(0);
    notify(Observer::Change::Layout);
}

void ClientDataSet::doOpen()
{
    if (!m_store || !m_isClone) {
        auto store = std::make_shared<Store>();
        QVector<Field> dataFields;
        QVector<QVector<QVariant>> rows;
        if (m_provider) {
            m_provider->fetch(dataFields, rows);
        } else if (m_store) {
            dataFields = m_store->fields; // reopening an in-memory table keeps its definition
        } else {
            for (const Field& f : m_predefined) {
                if (f.kind == FieldKind::Data)
                    dataFields << f;
            }
        }
        // Definitions made before opening (labels, formats, ranges, handlers) win over fetched ones.
        for (Field& f : dataFields) {
            for (const Field& p : m_predefined) {
                if (p.name.compare(f.name, Qt::CaseInsensitive) == 0 && p.kind == FieldKind::Data) {
                    const QString originTable = f.originTable, originColumn = f.originColumn;
                    const FieldType type = f.type == FieldType::Unknown ? p.type : f.type;
                    const int size = f.size;
                    const bool required = f.required || p.required;
                    f = p;
                    f.type = p.type == FieldType::Unknown ? type : p.type;
                    if (f.size == 0)
                        f.size = size;
                    f.required = required;
                    f.originTable = originTable;
                    f.originColumn = originColumn;
                }
            }
        }
        store->fields = dataFields;
        store->provider = m_provider;
        for (auto& row : rows) {
            auto r = std::make_unique<Record>();
            row.resize(dataFields.size());
            r->values = std::move(row);
            store->records.push_back(std::move(r));
        }
        if (m_store)
            m_store->members.removeAll(this);
        m_store = store;
        m_store->members.push_back(this);
    }
    QVector<Field> all = m_store->fields;
    for (const Field& p : m_predefined) {
        if (p.kind != FieldKind::Data)
            all.push_back(p);
    }
    setFields(all);
    m_store->open = true;
    m_editing = nullptr;
    m_insertRow = -1;
    rebuildView();
}

void ClientDataSet::doClose()
{
    m_view.clear();
    m_editing = nullptr;
    m_insertRow = -1;
    m_buffer.clear();
    if (m_store && !m_isClone) {
        // Clones keep the rows they share; a closed source no longer feeds them.
        m_store->open = false;
    }
}

int ClientDataSet::recordCount() const
{
    return m_view.size() + (m_insertRow >= 0 ? 1 : 0);
}

QVariant ClientDataSet::storeValue(int storeRow, int field) const
{
    return m_store->records[static_cast<size_t>(storeRow)]->values.value(field);
}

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

ClientDataSet::Record* ClientDataSet::currentRecord() const
{
    int row = recNo();
    if (row < 0 || (m_insertRow >= 0 && row == m_insertRow))
        return nullptr;
    if (m_insertRow >= 0 && row > m_insertRow)
        --row;
    return row < m_view.size() ? m_view[row] : nullptr;
}

int ClientDataSet::viewRowOf(const Record* r) const
{
    const int i = m_view.indexOf(const_cast<Record*>(r));
    if (i < 0)
        return -1;
    return (m_insertRow >= 0 && i >= m_insertRow) ? i + 1 : i;
}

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
    m_index = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (isActive()) {
        const Record* keep = currentRecord();
        rebuildView();
        setCursorToRecord(keep);
        notify(Observer::Change::Rows);
    }
}

void ClientDataSet::rebuildView()
{
    m_view.clear();
    if (!m_store)
        return;
    for (size_t i = 0; i < m_store->records.size(); ++i) {
        Record* r = m_store->records[i].get();
        if (r->status == Record::Status::Deleted)
            continue;
        if (m_filter && r != m_editing && !m_filter(*this, static_cast<int>(i)))
            continue;
        m_view.push_back(r);
    }
    if (!m_index.isEmpty()) {
        QVector<int> idx;
        for (const QString& f : m_index)
            idx << requireField(f.trimmed());
        std::stable_sort(m_view.begin(), m_view.end(), [&idx](const Record* a, const Record* b) {
            for (int i : idx) {
                const QVariant& va = a->values.at(i);
                const QVariant& vb = b->values.at(i);
                if (lessThan(va, vb))
                    return true;
                if (lessThan(vb, va))
                    return false;
            }
            return false;
        });
    }
}

void ClientDataSet::setCursorToRecord(const Record* r)
{
    const int row = r ? viewRowOf(r) : -1;
    if (row >= 0)
        setCursor(row);
    else
        setCursor(qMin(qMax(recNo(), 0), recordCount() - 1));
}

void ClientDataSet::storeChanged()
{
    if (!isActive())
        return;
    if (m_editing && m_store->indexOf(m_editing) < 0) {
        // The row this cursor was editing went away through another cursor.
        m_editing = nullptr;
        m_buffer.clear();
        setState(State::Browse);
    }
    const Record* keep = currentRecord();
    rebuildView();
    setCursorToRecord(keep);
    notify(Observer::Change::Rows);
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
    Record* r = currentRecord();
    if (!r) {
        append();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    m_editing = r;
    m_buffer = r->values;
    m_modified = false;
    setState(State::Edit);
}

void ClientDataSet::beginInsert(bool atEnd)
{
    if (!isActive())
        notPossible();
    if (isEditing(state()))
        post();
    if (beforeInsert)
        beforeInsert(*this);
    const int at = atEnd ? m_view.size() : qMax(0, qMin(recNo(), m_view.size()));
    m_insertRow = at;
    m_buffer = QVector<QVariant>(m_store->fields.size());
    m_modified = false;
    setState(State::Insert);
    notify(Observer::Change::Rows);
    setCursor(at);
    if (onNewRecord)
        onNewRecord(*this);
    m_modified = false; // defaults are not the user's changes
    notify(Observer::Change::Record);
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
    Field& f = fieldDef(fields()[field].name);
    if (f.kind == FieldKind::Calculated)
        notPossible();
    if (f.kind == FieldKind::Lookup) {
        // Picking a looked-up value stores the key of the row that shows it.
        const QStringList keys = f.keyFields.split(QLatin1Char(';'));
        const QStringList lookupKeys = f.lookupKeyFields.split(QLatin1Char(';'));
        DataSet& lookup = *f.lookupDataSet;
        const int result = lookup.requireField(f.lookupResultField);
        if (v.isNull() || !v.isValid()) {
            for (const QString& k : keys)
                setValue(requireField(k), QVariant());
            return;
        }
        for (int r = 0; r < lookup.recordCount(); ++r) {
            if (sameValue(lookup.valueAt(r, result), v)) {
                for (int i = 0; i < keys.size(); ++i)
                    setValue(requireField(keys[i]), lookup.valueAt(r, lookup.requireField(lookupKeys.value(i))));
                return;
            }
        }
        throw TsubomiError(QStringLiteral("'") + v.toString() + QStringLiteral("' は") + f.label() + QStringLiteral("に登録されていません。"));
    }
    QVariant value = v;
    if (f.type == FieldType::String && !value.isNull() && value.isValid()) {
        QString s = value.toString();
        if (f.size > 0 && s.toUcs4().size() > f.size) {
            throw TsubomiError(f.label() + QStringLiteral("は") + QString::number(f.size) + QStringLiteral("文字以内で入力してください。"));
        }
    } else if ((f.type == FieldType::Integer || f.type == FieldType::LargeInt) && value.isValid() && !value.isNull()
               && value.typeId() == QMetaType::QString) {
        value = textToValue(field, value.toString());
    }
    if (field >= m_buffer.size())
        return;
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
    if (!isEditing(state()) || m_inPost)
        return;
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
        for (int i = 0; i < m_store->fields.size(); ++i) {
            const Field& f = fields()[i];
            if (f.required && (m_buffer.value(i).isNull() || !m_buffer.value(i).isValid()))
                throw TsubomiError(f.label() + QStringLiteral("を入力してください。"));
        }
    } catch (...) {
        m_inPost = false;
        throw;
    }
    m_inPost = false;
    applyBuffer();
    if (afterPost)
        afterPost(*this);
}

void ClientDataSet::applyBuffer()
{
    const Record* posted = nullptr;
    if (state() == State::Insert) {
        auto r = std::make_unique<Record>();
        r->values = m_buffer;
        r->status = Record::Status::Inserted;
        r->changeSeq = m_store->nextSeq++;
        posted = r.get();
        // Into the shared rows before the row that followed the insertion point.
        size_t at = m_store->records.size();
        if (m_insertRow < m_view.size()) {
            const int i = m_store->indexOf(m_view[m_insertRow]);
            if (i >= 0)
                at = static_cast<size_t>(i);
        }
        m_store->records.insert(m_store->records.begin() + static_cast<std::ptrdiff_t>(at), std::move(r));
        m_insertRow = -1;
    } else {
        Record* r = m_editing;
        posted = r;
        if (r && r->values != m_buffer) {
            if (r->status == Record::Status::Unmodified) {
                r->original = r->values;
                r->status = Record::Status::Modified;
                r->changeSeq = m_store->nextSeq++;
            }
            r->values = m_buffer;
        }
    }
    m_editing = nullptr;
    m_buffer.clear();
    m_modified = false;
    setState(State::Browse);
    const Record* keep = posted;
    for (ClientDataSet* m : m_store->members) {
        if (m != this)
            m->storeChanged();
    }
    rebuildView();
    setCursorToRecord(keep);
    notify(Observer::Change::Rows);
}

void ClientDataSet::cancel()
{
    if (!isEditing(state()))
        return;
    const bool inserting = state() == State::Insert;
    const int row = recNo();
    m_editing = nullptr;
    m_buffer.clear();
    m_insertRow = -1;
    m_modified = false;
    setState(State::Browse);
    notify(Observer::Change::Rows);
    if (inserting)
        setCursor(qMin(row, recordCount() - 1));
    notify(Observer::Change::Record);
    if (afterCancel)
        afterCancel(*this);
    if (inserting)
        moved();
}

void ClientDataSet::deleteRecord()
{
    if (!isActive())
        notPossible();
    if (state() == State::Insert) {
        cancel();
        return;
    }
    Record* r = currentRecord();
    if (!r)
        notPossible();
    if (beforeDelete)
        beforeDelete(*this);
    const int row = recNo();
    m_editing = nullptr;
    m_buffer.clear();
    setState(State::Browse);
    if (r->status == Record::Status::Inserted) {
        const int i = m_store->indexOf(r);
        m_store->records.erase(m_store->records.begin() + i);
    } else {
        if (r->status == Record::Status::Unmodified)
            r->original = r->values;
        r->status = Record::Status::Deleted;
        r->changeSeq = m_store->nextSeq++;
    }
    for (ClientDataSet* m : m_store->members) {
        if (m != this)
            m->storeChanged();
    }
    rebuildView();
    setCursor(qMin(row, recordCount() - 1));
    notify(Observer::Change::Rows);
    try {
        if (afterDelete)
            afterDelete(*this);
    } catch (...) {
        // The cursor is on another row even when the handler fails (a refused write-back).
        moved();
        throw;
    }
    moved();
}

int ClientDataSet::changeCount() const
{
    if (!m_store)
        return 0;
    int n = 0;
    for (const auto& r : m_store->records) {
        if (r->status != Record::Status::Unmodified)
            ++n;
    }
    return n;
}

bool ClientDataSet::currentRowPending() const
{
    const Record* r = currentRecord();
    return r && r->status != Record::Status::Unmodified;
}

int ClientDataSet::applyUpdates(int maxErrors)
{
    if (!m_store || !m_store->provider)
        notPossible();
    if (isEditing(state()))
        post();
    DataSetProvider& provider = *m_store->provider;
    std::vector<Record*> pending;
    for (const auto& r : m_store->records) {
        if (r->status != Record::Status::Unmodified)
            pending.push_back(r.get());
    }
    if (pending.empty())
        return 0;
    std::stable_sort(pending.begin(), pending.end(), [](const Record* a, const Record* b) { return a->changeSeq < b->changeSeq; });

    Connection& connection = provider.source().connection();
    const bool own = !connection.inTransaction();
    std::unique_ptr<TransactionGuard> tx;
    if (own)
        tx = std::make_unique<TransactionGuard>(connection);
    int errors = 0;
    QVector<Record*> written;
    QVector<Record*> cancelled;
    for (Record* r : pending) {
        const UpdateKind kind = r->status == Record::Status::Inserted ? UpdateKind::Insert
                              : r->status == Record::Status::Modified ? UpdateKind::Modify
                                                                       : UpdateKind::Delete;
        try {
            provider.applyChange(kind, m_store->fields, r->original, r->values);
            written << r;
        } catch (const TsubomiError& e) {
            ++errors;
            const ReconcileAction action = onReconcileError ? onReconcileError(*this, e, kind) : ReconcileAction::Abort;
            if (action == ReconcileAction::Cancel)
                cancelled << r;
            if (action == ReconcileAction::Abort || (maxErrors >= 0 && errors > maxErrors))
                break;
        }
    }
    if (maxErrors >= 0 && errors > maxErrors) {
        // Nothing of this pass reached the database: every change stays pending.
        tx.reset();
        return errors;
    }
    if (tx)
        tx->commit();
    for (Record* r : written) {
        if (r->status == Record::Status::Deleted) {
            const int i = m_store->indexOf(r);
            if (i >= 0)
                m_store->records.erase(m_store->records.begin() + i);
        } else {
            r->status = Record::Status::Unmodified;
            r->original.clear();
        }
    }
    for (Record* r : cancelled) {
        if (r->status == Record::Status::Inserted) {
            const int i = m_store->indexOf(r);
            if (i >= 0)
                m_store->records.erase(m_store->records.begin() + i);
        } else {
            r->values = r->original;
            r->original.clear();
            r->status = Record::Status::Unmodified;
        }
    }
    m_store->changed();
    return errors;
}

void ClientDataSet::cancelUpdates()
{
    if (!m_store)
        return;
    if (isEditing(state()))
        cancel();
    auto& recs = m_store->records;
    for (size_t i = 0; i < recs.size();) {
        Record* r = recs[i].get();
        if (r->status == Record::Status::Inserted) {
            recs.erase(recs.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (r->status != Record::Status::Unmodified) {
            r->values = r->original;
            r->original.clear();
            r->status = Record::Status::Unmodified;
        }
        ++i;
    }
    m_store->changed();
}

DataSetProvider::DataSetProvider(QString name, QueryDataSet& source)
    : m_name(std::move(name))
    , m_source(source)
{
}

DataSetProvider::~DataSetProvider() = default;

QString DataSetProvider::updateTable() const
{
    return m_table.isEmpty() ? m_fetchedTable : m_table;
}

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
    Statement s(m_source.connection(),
                QStringLiteral("select s.rdb$field_name from rdb$relation_constraints c\n"
                               "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name\n"
                               "where c.rdb$relation_name = :T and c.rdb$constraint_type = 'PRIMARY KEY'\n"
                               "order by s.rdb$field_position"));
    s.params().setValue(QStringLiteral("T"), updateTable().toUpper());
    for (const auto& row : s.query().rows)
        m_keys << row.value(0).toString().trimmed();
    return m_keys;
}

namespace {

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
        if (f.kind != FieldKind::Data)
            continue;
        // Only columns of the table itself; expressions of the query have no table.
        if (f.originTable.compare(table, Qt::CaseInsensitive) != 0 || f.originColumn.isEmpty())
            continue;
        writable << Col{f.originColumn, i};
    }
    auto keyIndex = [&](const QString& key) {
        for (const Col& c : writable) {
            if (c.column.compare(key, Qt::CaseInsensitive) == 0)
                return c.index;
        }
        throw TsubomiError(m_name + QStringLiteral(": キー項目 ") + key + QStringLiteral(" がありません"));
    };

    QString sql;
    QVector<QVariant> values;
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
    std::shared_ptr<Statement>& stmt = m_statements[sql];
    if (!stmt)
        stmt = std::make_shared<Statement>(m_source.connection(), sql);
    for (int i = 0; i < values.size(); ++i)
        stmt->params().setValue(QStringLiteral("P%1").arg(i), values[i]);
    const qint64 n = stmt->execute();
    if (kind != ClientDataSet::UpdateKind::Insert && n == 0)
        throw TsubomiError(QStringLiteral("レコードが見つからないか、他のユーザーによって変更されています。"));
}

} // namespace tsubomi
