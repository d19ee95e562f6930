#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace tsubomi {

enum class FieldType { Unknown, Integer, LargeInt, Float, String, Boolean, Date, Time, DateTime, Bytes };

/// Definition of one field of a data set.
struct Field {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;          ///< characters, for text fields
    bool required = false;
    bool readOnly = false;
    bool visible = true;
    QString displayLabel;  ///< grid title / message label; the name when empty
    int displayWidth = 0;  ///< characters
    QString displayFormat; ///< e.g. "#,##0;-#,##0"
    QString editFormat;    ///< e.g. "0;-0"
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

    /// Value of a field in a row the cursor sees, without moving the cursor.
    virtual QVariant valueAt(int row, int field) const = 0;

    /// Rows for findFirst/findNext; evaluated with the cursor on the candidate row.
    std::function<bool(const DataSet&)> findFilter;
    bool findFirst();
    bool findNext();
    /// Moves to the first row whose fields equal the values exactly; false (cursor kept) when none.
    bool locate(const QStringList& fieldNames, const QVariantList& values);

    /// Exact equality of two field values (numbers by value, text by characters, null = null).
    static bool sameValue(const QVariant& a, const QVariant& b);

protected:
    virtual void doOpen() = 0;
    virtual void doClose() = 0;
    void setState(State s) { m_state = s; }
    void setFields(QVector<Field> fields) { m_fields = std::move(fields); }
    /// Puts the cursor on a row (or -1) and updates bof/eof.
    void setCursor(int row);
    [[noreturn]] void notPossible() const;

private:
    QString m_name;
    State m_state = State::Inactive;
    QVector<Field> m_fields;
    int m_cursor = -1;
    bool m_bof = true;
    bool m_eof = true;
};

} // namespace tsubomi
