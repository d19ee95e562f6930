/*
 * Implements the base cursor shared by every data set: opening and closing, moving the cursor with
 * its bof and eof flags, telling observers of changes, reading data, calculated and looked-up
 * field values, and turning values to and from text. Subclasses supply the rows through doOpen,
 * doClose, recordCount and storedValueAt, and override the editing calls, which here all throw.
 * The moves first, last, next, prior and moveTo clear any interrupted step and post a pending edit
 * or insert before moving, then call scrolled(). While controls are disabled, notices are folded
 * into one replayed when they are enabled again.
 */
#include "foundation/dataset/DataSet.h"

#include "foundation/platform/Errors.h"


#include <cmath>
#include <limits>

namespace tsubomi {

DataSet::DataSet(QString name)
    : m_name(std::move(name))
{
}

DataSet::~DataSet() = default;

// Does nothing when already active. After doOpen the cursor sits on row 0, or on -1 with eof set
// when there are no rows; bof is set either way, and scrolled() runs only when there is a row to
// show.
void DataSet::open()
{
    if (isActive())
        return;
    clearInterruptedStep();
    doOpen();
    m_state = State::Browse;
    m_cursor = recordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = recordCount() == 0;
    notify(Observer::Change::Layout);
    if (recordCount() > 0)
        scrolled();
}

// Leaves the cursor at -1 with both bof and eof set, so value() returns an invalid QVariant until
// the data set is opened again.
void DataSet::close()
{
    if (!isActive())
        return;
    clearInterruptedStep();
    doClose();
    m_state = State::Inactive;
    m_cursor = -1;
    m_bof = m_eof = true;
    notify(Observer::Change::Layout);
}

void DataSet::execSQL()
{
    notPossible();
}

// The default body of every operation a data set does not support, including all the editing calls
// below.
void DataSet::notPossible() const
{
    throw TsubomiError(QStringLiteral("この操作はできません"));
}

void DataSet::addObserver(Observer* o)
{
    if (!m_observers.contains(o))
        m_observers << o;
}

void DataSet::removeObserver(Observer* o)
{
    m_observers.removeAll(o);
}

// While controls are disabled, State and UpdateData notices still go out; any other notice only
// raises m_missed to the highest level seen. For example, a Cursor notice and then a Layout notice
// leave level 4, so enableControls later sends a single Layout.
void DataSet::notify(Observer::Change change, int row, int to)
{
    using C = Observer::Change;
    if (m_disabled > 0 && change != C::State && change != C::UpdateData) {
        // What the observers missed, from least to most: the cursor, values, rows, fields.
        int level = 1;
        if (change == C::Record || change == C::RowChanged)
            level = 2;
        else if (change == C::Layout)
            level = 4;
        else if (change != C::Cursor)
            level = 3;
        m_missed = qMax(m_missed, level);
        return;
    }
    if (m_observers.isEmpty())
        return;
    const Observer::Notice notice{change, row, to};
    // Walks a copy of the list and skips any observer that an earlier observer's handler removed
    // during this same notification.
    const auto observers = m_observers;
    for (Observer* o : observers) {
        if (m_observers.contains(o))
            o->dataSetChanged(*this, notice);
    }
}

void DataSet::disableControls()
{
    ++m_disabled;
}

// Calls nest: only the call that brings the count back to zero replays the missed notice, and a
// call at zero is ignored. Each level is replayed as the broadest notice it stands for.
void DataSet::enableControls()
{
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    const int missed = m_missed;
    m_missed = 0;
    using C = Observer::Change;
    switch (missed) {
    case 1: notify(C::Cursor); break;
    case 2:
        notify(C::RowChanged); // row -1: every row
        notify(C::Cursor);
        break;
    case 3: notify(C::Rows); break;
    case 4: notify(C::Layout); break;
    default: break;
    }
}

// The stored step is cleared only after it runs without throwing; when it throws it stays stored
// and the exception goes on, so a later call runs it again.
void DataSet::resumeInterruptedStep()
{
    if (!m_interrupted)
        return;
    const auto step = m_interrupted;
    try {
        step();
    } catch (...) {
        m_interrupted = step; // still interrupted: the next retry runs it again
        throw;
    }
    m_interrupted = nullptr;
}

// Clamps the row into range. With 5 rows, row 9 lands on 4 and row -1 lands on 0 with bof set;
// with no rows the cursor is -1 with bof and eof set. Observers hear of it only when the row index
// changed and quiet is false.
void DataSet::setCursor(int row, bool quiet)
{
    const int before = m_cursor;
    const int n = recordCount();
    if (n == 0 || row < 0) {
        m_cursor = n == 0 ? -1 : 0;
        m_bof = true;
        m_eof = n == 0;
    } else {
        m_cursor = qMin(row, n - 1);
        m_bof = false;
        m_eof = false;
    }
    if (m_cursor != before && !quiet)
        notify(Observer::Change::Cursor);
}

void DataSet::first()
{
    if (!isActive())
        notPossible();
    clearInterruptedStep();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    // setCursor clears bof for row 0, so it is set again here; last() does the same for eof.
    setCursor(recordCount() > 0 ? 0 : -1);
    m_bof = true;
    scrolled();
}

void DataSet::last()
{
    if (!isActive())
        notPossible();
    clearInterruptedStep();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    setCursor(recordCount() - 1);
    m_eof = true;
    scrolled();
}

void DataSet::next()
{
    if (!isActive())
        notPossible();
    clearInterruptedStep();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    const int n = recordCount();
    // On the last row nothing moves: only eof is set, with no notice and no scrolled() call.
    // prior() behaves the same way on the first row with bof.
    if (m_cursor + 1 >= n) {
        m_eof = true;
        return;
    }
    setCursor(m_cursor + 1);
    scrolled();
}

void DataSet::prior()
{
    if (!isActive())
        notPossible();
    clearInterruptedStep();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    if (m_cursor <= 0) {
        m_bof = true;
        return;
    }
    setCursor(m_cursor - 1);
    scrolled();
}

void DataSet::moveTo(int row)
{
    if (!isActive())
        notPossible();
    clearInterruptedStep();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    setCursor(row);
    scrolled();
}

void DataSet::edit() { notPossible(); }
void DataSet::append() { notPossible(); }
void DataSet::insert() { notPossible(); }
void DataSet::post() { notPossible(); }
void DataSet::cancel() { notPossible(); }
void DataSet::deleteRecord() { notPossible(); }

// Case-insensitive; the first field with the name wins, and -1 means none.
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

// Out-of-range rows or fields give an invalid QVariant. A calculated field without a compute
// function shows nothing.
QVariant DataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= m_fields.size())
        return {};
    const Field& f = m_fields[field];
    switch (f.kind) {
    case FieldKind::Data:
        return storedValueAt(row, field);
    case FieldKind::Calculated:
        return f.compute ? f.compute(*this, row) : QVariant();
    case FieldKind::Lookup: {
        if (!f.lookupDataSet || !f.lookupDataSet->isActive())
            return {};
        // Own key fields and lookup key fields pair up by position. With keys "a;b" and lookup
        // keys "x;y", a lookup row matches when its x equals a and its y equals b under sameValue;
        // the first matching row gives the result field, found by a linear scan.
        const QStringList keys = f.keyFields.split(QLatin1Char(';'));
        const QStringList lookupKeys = f.lookupKeyFields.split(QLatin1Char(';'));
        QVector<QVariant> wanted;
        for (const QString& k : keys) {
            const int key = fieldIndex(k);
            if (key < 0)
                return {};
            const QVariant v = valueAt(row, key);
            // A null key never matches anything, so the looked-up value is empty.
            if (v.isNull() || !v.isValid())
                return {};
            wanted << v;
        }
        // Shown values never raise: a list without the fields (closed, or not yet read) shows nothing.
        DataSet& lookup = *f.lookupDataSet;
        QVector<int> lk;
        for (const QString& k : lookupKeys) {
            lk << lookup.fieldIndex(k);
            if (lk.last() < 0)
                return {};
        }
        const int result = lookup.fieldIndex(f.lookupResultField);
        if (result < 0)
            return {};
        for (int r = 0; r < lookup.recordCount(); ++r) {
            bool match = true;
            for (int i = 0; i < lk.size() && match; ++i)
                match = sameValue(lookup.valueAt(r, lk[i]), wanted.value(i));
            if (match)
                return lookup.valueAt(r, result);
        }
        return {};
    }
    }
    return {};
}

// Sections are split by ";": the first is for positive values, the second for negative ones and
// the third for zero. A negative value in its own section is formatted without a minus sign, so
// that section's literal text supplies any sign.
QString formatNumber(const QVariant& value, const QString& pattern)
{
    if (value.isNull() || !value.isValid())
        return {};
    const double d = value.toDouble();
    const QStringList sections = pattern.split(QLatin1Char(';'));
    QString section = sections.value(0);
    bool negativeSection = false;
    if (d < 0 && sections.size() > 1) {
        section = sections[1];
        negativeSection = true;
    } else if (d == 0 && sections.size() > 2) {
        section = sections[2];
    }
    // The first "#" or "0" starts the placeholder; a section without one is returned as literal
    // text.
    int first = 0;
    while (first < section.size() && section[first] != QLatin1Char('#') && section[first] != QLatin1Char('0'))
        ++first;
    if (first == section.size())
        return section;
    int last = first;
    // The placeholder runs over "#", "0", "," and "."; the text before and after it is kept around
    // the number.
    while (last + 1 < section.size() && QStringView(u"#0,.").contains(section[last + 1]))
        ++last;
    const QString placeholder = section.mid(first, last - first + 1);
    const bool grouping = placeholder.contains(QLatin1Char(','));
    const int dot = placeholder.indexOf(QLatin1Char('.'));
    const QString intHolder = dot < 0 ? placeholder : placeholder.left(dot);
    const QString fracHolder = dot < 0 ? QString() : placeholder.mid(dot + 1);
    // "0" always shows its digit, "#" only a significant one.
    const int minInt = static_cast<int>(intHolder.count(QLatin1Char('0')));
    const int decimals = static_cast<int>(fracHolder.count(QLatin1Char('0')) + fracHolder.count(QLatin1Char('#')));
    const int minDecimals = static_cast<int>(fracHolder.count(QLatin1Char('0')));
    const double magnitude = negativeSection ? -d : d;
    // Worked example: "#,##0.0#" with 1234.5 gives minInt 1, decimals 2 and minDecimals 1; the
    // digits "1234.50" lose the optional trailing zero to "5", the integer part groups to "1,234",
    // and the result is "1,234.5".
    const QString digits = QString::number(std::abs(magnitude), 'f', decimals);
    QString intPart = decimals == 0 ? digits : digits.section(QLatin1Char('.'), 0, 0);
    QString fracPart = decimals == 0 ? QString() : digits.section(QLatin1Char('.'), 1);
    while (fracPart.size() > minDecimals && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    // With no "0" before the point a zero integer part is dropped: "#.##" with 0.5 gives ".5".
    if (intPart == QLatin1String("0") && minInt == 0)
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    if (grouping) {
        for (int i = static_cast<int>(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    QString number = fracPart.isEmpty() ? intPart : intPart + QLatin1Char('.') + fracPart;
    if (magnitude < 0 && !number.isEmpty())
        number.prepend(QLatin1Char('-'));
    return section.left(first) + number + section.mid(last + 1);
}

// Only the text before the first ";" of the mask is used. A backslash makes the next character
// literal, "<", ">" and "!" are skipped, each of "AaLlCc90#" takes the next character of the text
// (or a space once the text runs out), and any text left over is appended. For example, "000-0000"
// with "1234567" gives "123-4567".
QString formatMaskedText(const QString& text, const QString& mask)
{
    if (text.isEmpty())
        return {};
    const QString pattern = mask.section(QLatin1Char(';'), 0, 0);
    QString out;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            out += pattern[++i];
        } else if (QStringView(u"<>!").contains(c)) {
            continue;
        } else if (QStringView(u"AaLlCc90#").contains(c)) {
            out += next < text.size() ? text[next++] : QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out + text.mid(next);
}

// An edit mask applies only to string fields; numbers use blankZero and then displayFormat, and
// any other value falls back to toString.
QString DataSet::displayTextAt(int row, int field) const
{
    const Field& f = m_fields[field];
    const QVariant v = valueAt(row, field);
    if (v.isNull() || !v.isValid())
        return {};
    if (f.type == FieldType::String && !f.editMask.isEmpty())
        return formatMaskedText(v.toString(), f.editMask);
    const bool numeric = f.type == FieldType::Integer || f.type == FieldType::LargeInt || f.type == FieldType::Float;
    if (numeric && f.blankZero && v.toDouble() == 0)
        return {};
    if (numeric && !f.displayFormat.isEmpty())
        return formatNumber(v, f.displayFormat);
    return v.toString();
}

// Reads the current row and uses editFormat rather than displayFormat; no edit mask is applied
// here.
QString DataSet::editText(int field) const
{
    const Field& f = m_fields[field];
    const QVariant v = value(field);
    if (v.isNull() || !v.isValid())
        return {};
    const bool numeric = f.type == FieldType::Integer || f.type == FieldType::LargeInt || f.type == FieldType::Float;
    if (numeric && f.blankZero && v.toDouble() == 0)
        return {};
    if (numeric && !f.editFormat.isEmpty())
        return formatNumber(v, f.editFormat);
    return v.toString();
}

QVariant DataSet::textToValue(int field, const QString& text) const
{
    const Field& f = m_fields[field];
    // Numbers are read from the trimmed text, but string fields keep the text as typed, so only a
    // truly empty string becomes null.
    QString t = text.trimmed();
    switch (f.type) {
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float: {
        // Empty numeric input becomes 0 when blankZero is set and null otherwise.
        if (t.isEmpty())
            return f.blankZero ? QVariant(0) : QVariant();
        // Digits, signs and separators as an input method leaves them (full width) read as plain ones.
        for (QChar& c : t) {
            const char16_t u = c.unicode();
            if (u >= 0xFF10 && u <= 0xFF19)
                c = QChar(u - 0xFF10 + '0');
            else if (u == 0xFF0D || u == 0x2212)
                c = QLatin1Char('-');
            else if (u == 0xFF0B)
                c = QLatin1Char('+');
            else if (u == 0xFF0C)
                c = QLatin1Char(',');
            else if (u == 0xFF0E)
                c = QLatin1Char('.');
        }
        // Group separators are dropped before parsing, so "1,234" reads as 1234.
        t.remove(QLatin1Char(','));
        bool ok = false;
        QVariant v;
        if (f.type == FieldType::Float) {
            v = t.toDouble(&ok);
        } else {
            const qlonglong n = t.toLongLong(&ok);
            // A number that parses as 64-bit but lies outside the 32-bit range, such as 3000000000
            // for an Integer field, is treated as unreadable input.
            if (ok && f.type == FieldType::Integer && (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()))
                ok = false;
            v = f.type == FieldType::Integer ? QVariant(static_cast<int>(n)) : QVariant(n);
        }
        if (!ok)
            throw TsubomiError(QStringLiteral("'") + text + QStringLiteral("' は") + f.label() + QStringLiteral("の値として正しくありません。"));
        // Only the bounds that are set are checked, and both are compared as doubles; a failure
        // throws before anything is stored.
        if ((f.minValue.isValid() && v.toDouble() < f.minValue.toDouble())
            || (f.maxValue.isValid() && v.toDouble() > f.maxValue.toDouble())) {
            throw TsubomiError(f.label() + QStringLiteral("には") + f.minValue.toString() + QStringLiteral("から")
                               + f.maxValue.toString() + QStringLiteral("までの値を入力してください。"));
        }
        return v;
    }
    case FieldType::String:
        return text.isEmpty() ? QVariant() : QVariant(text);
    default:
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
}

// An onSetText handler replaces the text conversion entirely, so textToValue is not called for
// that field.
void DataSet::setText(int field, const QString& text)
{
    Field& f = m_fields[field];
    if (f.onSetText) {
        f.onSetText(*this, text);
        return;
    }
    setValue(field, textToValue(field, text));
}

// Writes the given keys into this data set's own key fields by position; a key missing from the
// list is written as an invalid QVariant. Throws for any field that is not a lookup field.
void DataSet::setLookupKeys(int field, const QVariantList& keys)
{
    const Field& f = m_fields[field];
    if (f.kind != FieldKind::Lookup)
        notPossible();
    const QStringList keyFields = f.keyFields.split(QLatin1Char(';'));
    for (int i = 0; i < keyFields.size(); ++i)
        setValue(requireField(keyFields[i]), keys.value(i));
}

QVariantList DataSet::lookupKeys(int field) const
{
    QVariantList keys;
    for (const QString& k : m_fields[field].keyFields.split(QLatin1Char(';')))
        keys << value(requireField(k));
    return keys;
}

void DataSet::setValue(int, const QVariant&)
{
    notPossible();
}

bool DataSet::findFirst()
{
    return findFrom(0);
}

bool DataSet::findNext()
{
    return findFrom(m_cursor + 1);
}

// A negative start scans from row 0, so findNext with the cursor at -1 begins at the first row.
// Without a findFilter the first candidate row matches.
bool DataSet::findFrom(int start)
{
    if (!isActive())
        notPossible();
    // The filter reads the row under the cursor: the candidates pass under it unseen, and only the
    // row found is shown.
    const int saved = m_cursor;
    const int n = recordCount();
    int found = -1;
    try {
        for (int r = qMax(start, 0); r < n && found < 0; ++r) {
            m_cursor = r;
            if (!findFilter || findFilter(*this))
                found = r;
        }
    } catch (...) {
        // The cursor is put back even when the filter throws, and it moves with a notice only once
        // a row has been found.
        m_cursor = saved;
        throw;
    }
    m_cursor = saved;
    if (found < 0)
        return false;
    setCursor(found);
    scrolled();
    return true;
}

// Null and invalid values count alike and equal only each other. Numbers, bool included, compare
// as doubles, so true equals 1.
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

// Field names and the count of values are checked before a pending edit is posted. The search
// starts at row 0; with no match the cursor stays where it was and false is returned.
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
            scrolled();
            return true;
        }
    }
    return false;
}

} // namespace tsubomi
