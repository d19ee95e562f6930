#pragma once

#include "foundation/dataset/DataSet.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVector>

class QButtonGroup;

namespace tsubomi {

class ClientDataSet;

/// Binds one data set to the controls that show it, and passes on its changes.
class DataSource : public QObject, public DataSet::Observer
{
    Q_OBJECT

public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    void setDataSet(DataSet* ds);
    DataSet* dataSet() const { return m_ds; }
    /// A disabled source shows nothing (the controls are unbound).
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    void dataSetChanged(DataSet& ds, Change change) override;

    /// Calls fn (a member of the receiver) whenever anything the source shows changes.
    template <typename Receiver>
    void watch(Receiver* receiver, void (Receiver::*fn)())
    {
        for (auto signal : {&DataSource::layoutChanged, &DataSource::rowsChanged, &DataSource::recordChanged,
                            &DataSource::cursorMoved, &DataSource::stateChanged})
            connect(this, signal, receiver, fn);
    }
    /// Stores a value in a field of the current row, editing the row first when it is only shown;
    /// a refusal is shown to the user. Returns whether the value was stored.
    bool storeValue(const QString& field, const QVariant& value);

Q_SIGNALS:
    void stateChanged();
    void layoutChanged();
    void rowsChanged();
    void recordChanged();
    void cursorMoved();
    /// A row is about to be posted (`OnUpdateData`): a handler may cancel it instead.
    void updateData();

private:
    DataSet* m_ds = nullptr;
    bool m_enabled = true;
};

/// One column of a data grid.
struct GridColumn {
    QString field;
    QString title;          ///< the field's label when empty
    int width = 0;          ///< characters
    bool readOnly = false;
    bool ellipsis = false;  ///< a "…" button in the cell (DBGrid::editButtonClicked)
    bool visible = true;
    int dropDownRows = 0;   ///< drop-down rows for looked-up fields
};

/// Shows the rows of a data set through its cursor.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DataSetModel(QObject* parent = nullptr);
    void setSource(DataSource* source);
    DataSource* source() const { return m_source; }
    void setColumns(const QVector<GridColumn>& columns);
    const QVector<GridColumn>& columns() const { return m_columns; }
    int fieldIndexOfColumn(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    bool columnReadOnly(int column) const;
    void setColumnReadOnly(int column, bool readOnly) { m_columns[column].readOnly = readOnly; }

private:
    DataSet* ds() const;
    void reset();
    QPointer<DataSource> m_source;
    QVector<GridColumn> m_columns;
};

/// An editable grid over a data set: moving to another row posts the edited one (an untouched new
/// row is dropped), Tab and Enter move between cells, Down below the last row appends one.
class DBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_model->source(); }
    void setColumns(const QVector<GridColumn>& columns);
    DataSetModel* dataModel() const { return m_model; }
    int columnOfField(const QString& field) const;
    /// Puts the cell cursor on a field's column in the current row.
    void selectField(const QString& field);
    QString selectedField() const;
    /// Makes a column read-only or editable (fixed rows lock some columns).
    void setColumnReadOnly(const QString& field, bool readOnly);

    bool readOnly = false;
    bool confirmDelete = false;
    bool alwaysShowEditor = false;

    /// Moves to the next cell as Tab does (at the end of a row, to the first cell of the next).
    void moveToNextCell(bool backwards = false);

Q_SIGNALS:
    void editButtonClicked(const QString& field);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    using QTableView::edit;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void syncFromDataSet();
    bool leaveRow(int fromRow, int toRow);
    DataSetModel* m_model;
    bool m_syncing = false;
};

/// Editor of a grid cell: text, a drop-down for looked-up fields, or text with a "…" button.
class DBGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DBGridDelegate(DBGrid* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    DBGrid* m_grid;
};

/// A one-line edit bound to a field: shows its value, starts editing on the first keystroke and
/// stores the text when left. Masks use the notation "9999/99/99;0;_" (0: literals not stored).
class DBEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DBEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field);
    const QString& field() const { return m_field; }
    void setEditMask(const QString& mask);
    /// Stores the text typed so far; raises when the field refuses it.
    void commit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();
    bool startEditing();
    QString storedText() const;
    QPointer<DataSource> m_source;
    QString m_field;
    bool m_saveLiterals = true;
    bool m_dirty = false;
    bool m_refreshing = false;
};

/// A check box bound to an integer field (checked = 1).
class DBCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit DBCheckBox(const QString& text, QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field);

private:
    void refresh();
    QPointer<DataSource> m_source;
    QString m_field;
    bool m_refreshing = false;
};

/// A group of radio buttons bound to a field: each button stands for one value.
class DBRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    DBRadioGroup(const QString& title, const QStringList& items, const QVariantList& values, QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field);
    QButtonGroup* buttons() const { return m_group; }

private:
    void refresh();
    QPointer<DataSource> m_source;
    QString m_field;
    QVariantList m_values;
    QButtonGroup* m_group;
    bool m_refreshing = false;
};

/// First, previous, next and last row of a data set.
class DBNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit DBNavigator(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    QToolButton* button(int i) const { return m_buttons[i]; }

private:
    void refresh();
    QPointer<DataSource> m_source;
    QToolButton* m_buttons[4];
};

} // namespace tsubomi
