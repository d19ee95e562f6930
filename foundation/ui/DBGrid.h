#pragma once

#include "foundation/ui/DataSource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVector>

#include <functional>

class QLineEdit;

namespace tsubomi {

class ClientDataSet;

/// Whether a cell editor takes text through the input method (Japanese entry) or plain keys
/// (half-width digits for amounts and dates).
enum class InputMethod { Grid, On, Off };

/// One column of a data grid.
struct GridColumn {
    QString field = {};
    QString title = {};     ///< the field's label when empty
    int width = 0;          ///< characters
    bool readOnly = false;
    bool ellipsis = false;  ///< a "…" button in the cell (DBGrid::editButtonClicked); looked-up columns keep their drop-down beside it
    bool visible = true;
    int dropDownRows = 0;   ///< drop-down rows for looked-up fields
    InputMethod inputMethod = InputMethod::Grid;
    QString editMask = {};  ///< as DBEdit::setEditMask, e.g. "99/99;0;_"
};

/// Shows the rows of a data set through its cursor. It follows the data set row by row, so views
/// keep their current cell, scroll position and open editor when other rows change.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// Carries the key values (a QVariantList) of the row picked in a looked-up column's list.
    static constexpr int LookupKeysRole = Qt::UserRole + 1;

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
    /// True while the model passes on a change of the data set (views must not act on it).
    bool applyingChange() const { return m_applying > 0; }

private:
    DataSet* ds() const;
    void reset();
    void cursorRowChanged();
    QPointer<DataSource> m_source;
    QVector<GridColumn> m_columns;
    int m_rows = 0;       // rows as the views know them
    int m_cursorRow = -1; // row whose header shows the cursor
    int m_applying = 0;
    bool m_pending = false; // a change of the rows has begun
    bool m_moving = false;
};

/// An editable grid over a data set: moving to another row posts the edited one (an untouched new
/// row is dropped), Tab and Enter move between cells (past the last cell of the last row a row is
/// appended), Ctrl+Tab leaves the grid, Down below the last row appends one.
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
    /// Input method of columns that do not choose their own (off: the grid takes plain keys).
    bool inputMethodOn = false;

    /// Moves to the next cell as Tab does (at the end of a row, to the first cell of the next).
    void moveToNextCell(bool backwards = false);
    /// Presses the current cell's "…" button (Ctrl+Enter does); false when the column has none.
    bool pressEditButton();
    /// Whether a control belongs to the grid (its cell editors and their drop-down lists too).
    bool owns(const QWidget* w) const;
    /// Moves the focus to the control after the grid (before it, backwards), as Ctrl+Tab does from
    /// a cell or its editor.
    void leave(bool backwards);
    /// Searches the rows for typed text in a read-only list only: in an editable grid keys belong
    /// to the cells.
    void keyboardSearch(const QString& search) override;

Q_SIGNALS:
    void editButtonClicked(const QString& field);
    /// The focus left the grid for another control of the same window (`OnExit`): `to` is that
    /// control, so a window can post or cancel the row depending on where the user went.
    void exited(QWidget* to);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    using QTableView::edit;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncFromDataSet();
    bool leaveRow(int toRow);
    void updateInputMethod();
    void focusChanged(QWidget* old, QWidget* now);
    DataSetModel* m_model;
    bool m_syncing = false;
};

/// Editor of a grid cell: text (with a mask where the column has one), a drop-down for looked-up
/// fields that can be typed into and searched, and a "…" button where the column asks for one.
class DBGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DBGridDelegate(DBGrid* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    DBGrid* m_grid;
};

/// Converts a mask in the notation "9999/99/99;0;_" (9 optional digit, 0 required digit; second
/// part 0: literals are not stored; third part: the blank character) for a line edit. Returns
/// whether literals are stored.
bool applyEditMask(QLineEdit* edit, const QString& mask);
/// The text typed into a masked edit as it is stored: without the literals unless they are kept.
QString maskedText(const QLineEdit* edit, bool saveLiterals);

} // namespace tsubomi
