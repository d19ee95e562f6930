#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace tsubomi {

enum class FieldType { Unknown, Integer, LargeInt, Float, String, Boolean, Date, Time, DateTime, Bytes };

class DataSet;

enum class FieldKind { Data, Lookup, Calculated };

/// Definition of one field of a data set.
struct Field {
    QString name;
    FieldType type = FieldType::Unknown;
    FieldKind kind = FieldKind::Data;
    int size = 0;          ///< characters, for text fields
    bool required = false;
    bool readOnly = false;
    bool visible = true;
    bool inKey = false;    ///< part of the key by which changes are written back
    QString displayLabel;  ///< grid title / message label; the name when empty
    int displayWidth = 0;  ///< characters
    QString displayFormat; ///< e.g. "#,##0;-#,##0"
    QString editFormat;    ///< e.g. "0;-0"
    /// Mask of a text field whose literals are not stored ("99/99;0;_"): the value is shown with
    /// them ("0410" as "04/10"), and grid cells edit it with the mask.
    QString editMask;
    bool blankZero = false; ///< 0 is shown (and edited) as an empty text
    QVariant minValue;     ///< range of numbers accepted from typed text
    QVariant maxValue;
    QString originTable;   ///< table and column the value comes from (empty for other fields)
    QString originColumn;

    // Looked-up field: shows resultField of the row of lookupDataSet whose lookupKeyFields equal
    // this data set's keyFields.
    DataSet* lookupDataSet = nullptr;
    /// The rows a drop-down offers, when they are fewer than the rows names are looked up in (a
    /// list filtered by the division shown); nullptr offers every row of lookupDataSet.
    DataSet* lookupListDataSet = nullptr;
    QString lookupKeyFields;
    QString lookupResultField;
    QString keyFields;

    /// Computed field: its value for a row.
    std::function<QVariant(const DataSet&, int row)> compute;

    /// Typed text arrives here instead of the standard conversion (the handler stores the value).
    std::function<void(DataSet&, const QString& text)> onSetText;
    /// Runs after the field's value changed.
    std::function<void(DataSet&)> onChange;

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

/// Rows with a cursor: the common face of query results and in-memory tables, on which the guarded
/// operations work. Every data set carries a name, which failure messages show.
class DataSet
{
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit DataSet(QString name);
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    State state() const { return m_state; }
    bool isActive() const { return m_state != State::Inactive; }

    void open();
    void close();
    virtual void execSQL();

    // Navigation over the rows the cursor sees.
    virtual int recordCount() const = 0;
    int recNo() const { return m_cursor; } ///< 0-based, -1 when there is no row
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    // Editing; data sets that cannot do it raise "この操作はできません".
    virtual void edit();
    virtual void append();
    virtual void insert();
    virtual void post();
    virtual void cancel();
    virtual void deleteRecord();

    // Fields of the current row.
    const QVector<Field>& fields() const { return m_fields; }
    int fieldCount() const { return m_fields.size(); }
    /// Index of a field by name, without regard to case; -1 when missing.
    int fieldIndex(const QString& name) const;
    /// Raises when the field is missing.
    int requireField(const QString& name) const;
    Field& fieldDef(const QString& name);
    QVariant value(const QString& name) const { return value(requireField(name)); }
    virtual QVariant value(int field) const;
    void setValue(const QString& name, const QVariant& v) { setValue(requireField(name), v); }
    virtual void setValue(int field, const QVariant& v);

    /// Stores the key of a row of a looked-up field's list (the row the user picked) in the key
    /// fields, rather than looking the row up by the text it shows. Empty keys store nulls.
    void setLookupKeys(int field, const QVariantList& keys);
    /// The key values a looked-up field of the current row points at.
    QVariantList lookupKeys(int field) const;

    /// Value of a field in a row the cursor sees, without moving the cursor (looked-up and computed
    /// fields included).
    QVariant valueAt(int row, int field) const;
    QVariant valueAt(int row, const QString& name) const { return valueAt(row, requireField(name)); }

    /// The value as shown (display format, zero blank where asked) and as edited (edit format).
    QString displayText(int field) const { return displayTextAt(recNo(), field); }
    QString displayTextAt(int row, int field) const;
    QString editText(int field) const;
    /// Stores typed text: the field's own handler when it has one, else converted to the field's
    /// type with its range checked. Raises the user's message when the text is not acceptable.
    void setText(int field, const QString& text);
    void setText(const QString& name, const QString& text) { setText(requireField(name), text); }
    /// Converts typed text to a value of the field's type, without storing it.
    QVariant textToValue(int field, const QString& text) const;

    /// Something that shows the data set and wants to hear of its changes.
    class Observer
    {
    public:
        enum class Change {
            Layout,      ///< fields or rows replaced: show everything anew
            Rows,        ///< the rows the cursor sees were rebuilt (filter, order, reload)
            Record,      ///< a value of the current row changed
            Cursor,      ///< the cursor moved to another row
            State,       ///< browse, edit, insert or inactive
            UpdateData,  ///< a row is about to be posted: bound controls store what they hold, and
                         ///< a handler may cancel the row instead
            RowInserting, RowInserted, ///< one row appears at `row`
            RowRemoving, RowRemoved,   ///< the row at `row` goes
            RowMoving, RowMoved,       ///< the row at `row` moves before the row `to` (old numbering)
            RowChanged,                ///< values of the row at `row` changed
        };
        struct Notice {
            Change change;
            int row = -1;
            int to = -1;
        };
        virtual ~Observer() = default;
        virtual void dataSetChanged(DataSet& ds, const Notice& notice) = 0;
    };
    void addObserver(Observer* o);
    void removeObserver(Observer* o);

    /// While controls are disabled, observers hear nothing of the rows and the cursor (state
    /// changes and UpdateData still reach them); enabling them again tells them what changed in
    /// one notice. Counts nested calls.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    /// A step that ran after the data set's own change and failed (the write-back after a post or a
    /// delete): retrying the operation runs that step again instead of posting or deleting anew.
    /// Any later operation forgets it.
    bool hasInterruptedStep() const { return static_cast<bool>(m_interrupted); }
    void resumeInterruptedStep();

    /// Rows for findFirst/findNext; evaluated with the cursor on the candidate row. The search
    /// moves the visible cursor only to the row it finds.
    std::function<bool(const DataSet&)> findFilter;
    bool findFirst();
    bool findNext();
    /// Moves to the first row whose fields equal the values exactly; false (cursor kept) when none.
    bool locate(const QStringList& fieldNames, const QVariantList& values);

    /// Exact equality of two field values (numbers by value, text by characters, null = null).
    static bool sameValue(const QVariant& a, const QVariant& b);

protected:
    virtual QVariant storedValueAt(int row, int field) const = 0;
    void notify(Observer::Change change, int row = -1, int to = -1);
    virtual void doOpen() = 0;
    virtual void doClose() = 0;
    void setState(State s)
    {
        if (m_state != s) {
            m_state = s;
            notify(Observer::Change::State);
        }
    }
    void setFields(QVector<Field> fields) { m_fields = std::move(fields); }
    /// Runs after the cursor was moved to a row by opening, navigation or a successful locate.
    virtual void scrolled() {}
    bool findFrom(int start);
    /// Puts the cursor on a row (or -1) and updates bof/eof; tells the observers when it moved,
    /// unless asked to stay quiet.
    void setCursor(int row, bool quiet = false);
    [[noreturn]] void notPossible() const;
    /// Remembers the step to run again when the failed operation is retried.
    void setInterruptedStep(std::function<void()> step) { m_interrupted = std::move(step); }
    void clearInterruptedStep() { m_interrupted = nullptr; }

private:
    QString m_name;
    State m_state = State::Inactive;
    QVector<Field> m_fields;
    int m_cursor = -1;
    bool m_bof = true;
    bool m_eof = true;
    QVector<Observer*> m_observers;
    int m_disabled = 0;
    int m_missed = 0; // what observers did not hear while disabled: 0 nothing, 1 cursor/record, 2 rows
    std::function<void()> m_interrupted;
};

/// Disables the controls of a data set for its lifetime (loops over many rows run without
/// redrawing anything).
class DetachControls
{
public:
    explicit DetachControls(DataSet& ds) : m_ds(ds) { m_ds.disableControls(); }
    ~DetachControls() { m_ds.enableControls(); }
    DetachControls(const DetachControls&) = delete;
    DetachControls& operator=(const DetachControls&) = delete;

private:
    DataSet& m_ds;
};

/// A stored text shown through a mask that does not store its literals: "0410" with "99/99;0;_"
/// gives "04/10". An empty text stays empty.
QString formatMaskedText(const QString& text, const QString& mask);

/// Formats a number with a pattern such as "#,##0;-#,##0;#" (sections for positive;negative;zero;
/// "#" stands for a digit shown only when significant, "0" for one always shown).
QString formatNumber(const QVariant& value, const QString& pattern);

} // namespace tsubomi
