#include "foundation/dataset/DataSet.h"

#include "foundation/platform/Errors.h"

namespace tsubomi {

DataSet::DataSet(QString name)
    : m_name(std::move(name))
{
}

DataSet::~DataSet() = default;

void DataSet::open()
{
    if (isActive())
        return;
    doOpen();
    setState(State::Browse);
    setCursor(recordCount() > 0 ? 0 : -1);
}

void DataSet::close()
{
    if (!isActive())
        return;
    doClose();
    setState(State::Inactive);
    m_cursor = -1;
    m_bof = m_eof = true;
}

void DataSet::execSQL()
{
    notPossible();
}

void DataSet::notPossible() const
{
    throw TsubomiError(QStringLiteral("この操作はできません"));
}

void DataSet::setCursor(int row)
{
    const int n = recordCount();
    if (n == 0 || row < 0) {
        m_cursor = n == 0 ? -1 : 0;
        m_bof = true;
        m_eof = n == 0;
        return;
    }
    m_cursor = qMin(row, n - 1);
    m_bof = false;
    m_eof = false;
}

void DataSet::first()
{
    if (!isActive())
        notPossible();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    setCursor(recordCount() > 0 ? 0 : -1);
    m_bof = true;
}

void DataSet::last()
{
    if (!isActive())
        notPossible();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    setCursor(recordCount() - 1);
    m_eof = true;
}

void DataSet::next()
{
    if (!isActive())
        notPossible();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    const int n = recordCount();
    if (m_cursor + 1 >= n) {
        m_eof = true;
        return;
    }
    setCursor(m_cursor + 1);
}

void DataSet::prior()
{
    if (!isActive())
        notPossible();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    if (m_cursor <= 0) {
        m_bof = true;
        return;
    }
    setCursor(m_cursor - 1);
}

void DataSet::moveTo(int row)
{
    if (!isActive())
        notPossible();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    setCursor(row);
}

void DataSet::edit() { notPossible(); }
void DataSet::append() { notPossible(); }
void DataSet::insert() { notPossible(); }
void DataSet::post() { notPossible(); }
void DataSet::cancel() { notPossible(); }
void DataSet::deleteRecord() { notPossible(); }

int DataSet::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int DataSet::requireField(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw TsubomiError(m_name + QStringLiteral(": フィールド '") + name + QStringLiteral("' が見つかりません"));
    return i;
}

Field& DataSet::fieldDef(const QString& name)
{
    return m_fields[requireField(name)];
}

QVariant DataSet::value(int field) const
{
    if (m_cursor < 0 || m_cursor >= recordCount())
        return {};
    return valueAt(m_cursor, field);
}

void DataSet::setValue(int, const QVariant&)
{
    notPossible();
}

bool DataSet::findFirst()
{
    if (!isActive())
        notPossible();
    const int saved = m_cursor;
    const int n = recordCount();
    for (int r = 0; r < n; ++r) {
        setCursor(r);
        if (!findFilter || findFilter(*this))
            return true;
    }
    setCursor(saved);
    return false;
}

bool DataSet::findNext()
{
    if (!isActive())
        notPossible();
    const int saved = m_cursor;
    const int n = recordCount();
    for (int r = m_cursor + 1; r < n; ++r) {
        setCursor(r);
        if (!findFilter || findFilter(*this))
            return true;
    }
    setCursor(saved);
    return false;
}

bool DataSet::sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = a.isNull() || !a.isValid();
    const bool bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an && bn;
    const auto numeric = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
            return true;
        default:
            return false;
        }
    };
    if (numeric(a) && numeric(b))
        return a.toDouble() == b.toDouble();
    if (numeric(a) != numeric(b)) {
        // A number against text: equal only when the text is exactly that number.
        bool ok = false;
        const QVariant& text = numeric(a) ? b : a;
        const QVariant& num = numeric(a) ? a : b;
        const double d = text.toString().toDouble(&ok);
        return ok && d == num.toDouble() && text.toString().trimmed() == text.toString();
    }
    return a.toString() == b.toString();
}

bool DataSet::locate(const QStringList& fieldNames, const QVariantList& values)
{
    if (!isActive())
        notPossible();
    if (fieldNames.size() != values.size())
        throw TsubomiError(QStringLiteral("検索項目と値の数が一致しません"));
    QVector<int> indexes;
    for (const QString& f : fieldNames)
        indexes << requireField(f.trimmed());
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    const int n = recordCount();
    for (int r = 0; r < n; ++r) {
        bool match = true;
        for (int k = 0; k < indexes.size() && match; ++k)
            match = sameValue(valueAt(r, indexes[k]), values[k]);
        if (match) {
            setCursor(r);
            return true;
        }
    }
    return false;
}

} // namespace tsubomi
