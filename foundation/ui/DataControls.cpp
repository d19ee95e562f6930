#include "foundation/ui/DataControls.h"

#include "foundation/dataset/ClientDataSet.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/ui/BaseForms.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tsubomi {

namespace {

bool editing(const DataSet* ds)
{
    return ds && (ds->state() == DataSet::State::Edit || ds->state() == DataSet::State::Insert);
}

bool hasRow(const DataSet* ds)
{
    return ds && ds->isActive() && ds->recNo() >= 0 && ds->recordCount() > 0;
}

// Runs an action of the user on a data set; a failure is shown, a silent abort is not.
bool attempt(const std::function<void()>& fn)
{
    return RunUserAction(fn);
}

} // namespace

// ---------------------------------------------------------------------------------------------

DataSource::DataSource(QObject* parent)
    : QObject(parent)
{
}

DataSource::~DataSource()
{
    if (m_ds)
        m_ds->removeObserver(this);
}

void DataSource::setDataSet(DataSet* ds)
{
    if (m_ds)
        m_ds->removeObserver(this);
    m_ds = ds;
    if (m_ds)
        m_ds->addObserver(this);
    Q_EMIT layoutChanged();
}

void DataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT layoutChanged();
}

bool DataSource::storeValue(const QString& field, const QVariant& value)
{
    DataSet* d = m_enabled ? m_ds : nullptr;
    if (!d || !d->isActive())
        return false;
    return attempt([&] {
        if (!editing(d))
            d->edit();
        d->setValue(field, value);
    });
}

void DataSource::dataSetChanged(DataSet&, Change change)
{
    switch (change) {
    case Change::Layout: Q_EMIT layoutChanged(); break;
    case Change::Rows: Q_EMIT rowsChanged(); break;
    case Change::Record: Q_EMIT recordChanged(); break;
    case Change::Cursor: Q_EMIT cursorMoved(); break;
    case Change::State: Q_EMIT stateChanged(); break;
    case Change::UpdateData: Q_EMIT updateData(); break;
    }
}

// ---------------------------------------------------------------------------------------------

DataSetModel::DataSetModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void DataSetModel::setSource(DataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &DataSource::layoutChanged, this, &DataSetModel::reset);
        connect(m_source, &DataSource::rowsChanged, this, &DataSetModel::reset);
        connect(m_source, &DataSource::recordChanged, this, [this] {
            const DataSet* d = ds();
            if (d && d->recNo() >= 0 && !m_columns.isEmpty())
                Q_EMIT dataChanged(index(d->recNo(), 0), index(d->recNo(), m_columns.size() - 1));
        });
        connect(m_source, &DataSource::stateChanged, this, [this] {
            if (rowCount() > 0)
                Q_EMIT headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
        });
        connect(m_source, &DataSource::cursorMoved, this, [this] {
            if (rowCount() > 0)
                Q_EMIT headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
        });
    }
    reset();
}

void DataSetModel::setColumns(const QVector<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void DataSetModel::reset()
{
    beginResetModel();
    endResetModel();
}

DataSet* DataSetModel::ds() const
{
    if (!m_source || !m_source->isEnabled())
        return nullptr;
    DataSet* d = m_source->dataSet();
    return d && d->isActive() ? d : nullptr;
}

int DataSetModel::fieldIndexOfColumn(int column) const
{
    const DataSet* d = ds();
    if (!d || column < 0 || column >= m_columns.size())
        return -1;
    return d->fieldIndex(m_columns[column].field);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const DataSet* d = ds();
    return d ? d->recordCount() : 0;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    const DataSet* d = ds();
    const int f = fieldIndexOfColumn(index.column());
    if (!d || f < 0)
        return {};
    const Field& field = d->fields()[f];
    switch (role) {
    case Qt::DisplayRole:
        return d->displayTextAt(index.row(), f);
    case Qt::EditRole:
        if (index.row() == d->recNo())
            return d->editText(f);
        return d->displayTextAt(index.row(), f);
    case Qt::TextAlignmentRole:
        if (field.type == FieldType::Integer || field.type == FieldType::LargeInt || field.type == FieldType::Float)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool DataSetModel::columnReadOnly(int column) const
{
    const DataSet* d = ds();
    const int f = fieldIndexOfColumn(column);
    if (!d || f < 0)
        return true;
    const Field& field = d->fields()[f];
    return m_columns[column].readOnly || field.readOnly || field.kind == FieldKind::Calculated;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!columnReadOnly(index.column()))
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    DataSet* d = ds();
    const int f = fieldIndexOfColumn(index.column());
    if (!d || f < 0 || role != Qt::EditRole)
        return false;
    return attempt([&] {
        if (d->recNo() != index.row())
            d->moveTo(index.row());
        if (!editing(d)) {
            // An unchanged cell does not start editing the row.
            if (value.toString() == d->editText(f))
                return;
            d->edit();
        }
        const Field& field = d->fields()[f];
        if (field.kind == FieldKind::Lookup)
            d->setValue(f, value.toString().isEmpty() ? QVariant() : value);
        else
            d->setText(f, value.toString());
    });
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const DataSet* d = ds();
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_columns.size())
            return {};
        if (!m_columns[section].title.isEmpty())
            return m_columns[section].title;
        const int f = d ? d->fieldIndex(m_columns[section].field) : -1;
        return f >= 0 ? d->fields()[f].label() : m_columns[section].field;
    }
    if (!d || section != d->recNo())
        return QString();
    switch (d->state()) {
    case DataSet::State::Edit: return QStringLiteral("I");
    case DataSet::State::Insert: return QStringLiteral("*");
    default: return QStringLiteral("▶");
    }
}

// ---------------------------------------------------------------------------------------------

DBGridDelegate::DBGridDelegate(DBGrid* grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

QWidget* DBGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    DataSetModel* model = m_grid->dataModel();
    const int f = model->fieldIndexOfColumn(index.column());
    DataSet* d = model->source()->dataSet();
    if (f < 0 || !d)
        return nullptr;
    const Field& field = d->fields()[f];
    const GridColumn& column = model->columns()[index.column()];
    if (field.kind == FieldKind::Lookup && field.lookupDataSet) {
        auto* combo = new QComboBox(parent);
        combo->addItem(QString());
        DataSet& lookup = *field.lookupDataSet;
        const int result = lookup.requireField(field.lookupResultField);
        for (int r = 0; r < lookup.recordCount(); ++r)
            combo->addItem(lookup.valueAt(r, result).toString());
        combo->setMaxVisibleItems(column.dropDownRows > 0 ? column.dropDownRows : 20);
        TzetBaseForm::markLookupCombo(combo);
        return combo;
    }
    QLineEdit* edit = nullptr;
    QWidget* editor = nullptr;
    if (column.ellipsis) {
        editor = new QWidget(parent);
        auto* l = new QHBoxLayout(editor);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        edit = new QLineEdit(editor);
        auto* button = new QToolButton(editor);
        button->setText(QStringLiteral("…"));
        button->setAccessibleName(field.label() + QStringLiteral("の検索"));
        button->setFocusPolicy(Qt::NoFocus);
        l->addWidget(edit, 1);
        l->addWidget(button);
        editor->setFocusProxy(edit);
        const QString name = field.name;
        connect(button, &QToolButton::clicked, m_grid, [grid = m_grid, name] { Q_EMIT grid->editButtonClicked(name); });
    } else {
        edit = new QLineEdit(parent);
        editor = edit;
    }
    edit->setObjectName(QStringLiteral("cellEditor"));
    edit->setFrame(false);
    if (field.type == FieldType::String && field.size > 0)
        edit->setMaxLength(field.size);
    Q_UNUSED(option);
    return editor;
}

void DBGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(qMax(0, combo->findText(index.data(Qt::DisplayRole).toString())));
        return;
    }
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        edit = editor->findChild<QLineEdit*>();
    if (edit && edit->text() != text)
        edit->setText(text);
}

void DBGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->currentText() != index.data(Qt::DisplayRole).toString())
            model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        edit = editor->findChild<QLineEdit*>();
    if (edit)
        model->setData(index, edit->text(), Qt::EditRole);
}

// ---------------------------------------------------------------------------------------------

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DataSetModel(this))
{
    setModel(m_model);
    setItemDelegate(new DBGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setFixedWidth(22);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::syncFromDataSet);
}

void DBGrid::setDataSource(DataSource* source)
{
    if (dataSource())
        disconnect(dataSource(), nullptr, this, nullptr);
    m_model->setSource(source);
    if (source)
        connect(source, &DataSource::cursorMoved, this, &DBGrid::syncFromDataSet);
    syncFromDataSet();
}

void DBGrid::setColumns(const QVector<GridColumn>& columns)
{
    m_model->setColumns(columns);
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    for (int i = 0; i < columns.size(); ++i) {
        // Wide enough for its characters and for its whole title.
        const QString title = m_model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        const int titleWidth = titleMetrics.horizontalAdvance(title) + 16;
        if (columns[i].width > 0)
            setColumnWidth(i, qMax(columns[i].width * charWidth + 10, titleWidth));
        else
            setColumnWidth(i, qMax(columnWidth(i), titleWidth));
        setColumnHidden(i, !columns[i].visible);
    }
    syncFromDataSet();
}

int DBGrid::columnOfField(const QString& field) const
{
    const auto& cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].field.compare(field, Qt::CaseInsensitive) == 0 && cols[i].visible)
            return i;
    }
    return -1;
}

void DBGrid::setColumnReadOnly(const QString& field, bool ro)
{
    const auto& cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].field.compare(field, Qt::CaseInsensitive) == 0)
            m_model->setColumnReadOnly(i, ro);
    }
}

void DBGrid::selectField(const QString& field)
{
    const int col = columnOfField(field);
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    if (col < 0 || !d)
        return;
    m_syncing = true;
    setCurrentIndex(m_model->index(qMax(0, d->recNo()), col));
    m_syncing = false;
}

QString DBGrid::selectedField() const
{
    const int col = currentIndex().column();
    return col >= 0 && col < m_model->columns().size() ? m_model->columns()[col].field : QString();
}

void DBGrid::syncFromDataSet()
{
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!d || !d->isActive() || d->recNo() < 0 || m_model->columnCount() == 0)
        return;
    int col = currentIndex().column();
    if (col < 0 || isColumnHidden(col)) {
        col = 0;
        while (col < m_model->columnCount() && isColumnHidden(col))
            ++col;
    }
    if (currentIndex().row() == d->recNo() && currentIndex().column() == col)
        return;
    m_syncing = true;
    setCurrentIndex(m_model->index(d->recNo(), col));
    m_syncing = false;
}

bool DBGrid::leaveRow(int fromRow, int toRow)
{
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!d || !d->isActive())
        return true;
    Q_UNUSED(fromRow);
    auto* cds = dynamic_cast<ClientDataSet*>(d);
    bool ok = true;
    if (d->state() == DataSet::State::Insert && cds && !cds->isModified()) {
        const int insertRow = d->recNo();
        d->cancel(); // an untouched new row is dropped
        if (toRow > insertRow)
            --toRow;
    } else if (editing(d)) {
        const bool inserting = d->state() == DataSet::State::Insert;
        const int insertRow = d->recNo();
        const int rowsBefore = d->recordCount();
        ok = attempt([d] { d->post(); });
        // A handler of the post may have dropped the new row instead: the rows below it moved up.
        if (ok && inserting && d->recordCount() < rowsBefore && toRow > insertRow)
            --toRow;
    }
    if (!ok) {
        syncFromDataSet();
        return false;
    }
    if (toRow >= 0 && toRow < d->recordCount() && d->recNo() != toRow)
        attempt([d, toRow] { d->moveTo(toRow); });
    return true;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!m_syncing && d && d->isActive() && current.row() != d->recNo()) {
        const int col = current.column();
        if (!leaveRow(d->recNo(), current.row()))
            return;
        m_syncing = true;
        setCurrentIndex(m_model->index(qMax(0, d->recNo()), col));
        m_syncing = false;
    }
    if (alwaysShowEditor && !readOnly)
        QTimer::singleShot(0, this, [this] {
            const QModelIndex index = currentIndex();
            if (index.isValid() && state() != QAbstractItemView::EditingState && hasFocus()
                && (m_model->flags(index) & Qt::ItemIsEditable))
                edit(index);
        });
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab in a cell editor moves on the way Tab in the grid does (past the last cell to a new row).
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    const bool previous = hint == QAbstractItemDelegate::EditPreviousItem;
    QTableView::closeEditor(editor, (next || previous) ? QAbstractItemDelegate::NoHint : hint);
    if (next || previous)
        moveToNextCell(previous);
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (readOnly || m_model->columnReadOnly(index.column()))
        return false;
    return QTableView::edit(index, trigger, event);
}

void DBGrid::moveToNextCell(bool backwards)
{
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!d || !d->isActive())
        return;
    if (state() == QAbstractItemView::EditingState) {
        QWidget* editor = indexWidget(currentIndex());
        Q_UNUSED(editor);
        // Commit the open editor first.
        setFocus();
    }
    const int columns = m_model->columnCount();
    int col = currentIndex().column();
    int row = d->recNo();
    for (int step = 0; step < columns; ++step) {
        col += backwards ? -1 : 1;
        if (col >= 0 && col < columns && !isColumnHidden(col))
            break;
        if (col >= columns || col < 0) {
            col = backwards ? columns : -1;
            row += backwards ? -1 : 1;
        }
    }
    if (row < 0)
        return;
    if (row >= d->recordCount()) {
        if (readOnly)
            return;
        auto* cds = dynamic_cast<ClientDataSet*>(d);
        if (d->state() == DataSet::State::Insert && cds && !cds->isModified())
            return;
        if (!attempt([d] {
                if (editing(d))
                    d->post();
                d->append();
            }))
            return;
        row = d->recNo();
    }
    setCurrentIndex(m_model->index(row, qBound(0, col, columns - 1)));
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        moveToNextCell(key == Qt::Key_Backtab);
        event->accept();
        return;
    }
    if (d && d->isActive() && !readOnly) {
        if (key == Qt::Key_Down && d->recNo() >= d->recordCount() - 1 && !(event->modifiers() & Qt::ControlModifier)) {
            auto* cds = dynamic_cast<ClientDataSet*>(d);
            if (!(d->state() == DataSet::State::Insert && cds && !cds->isModified())) {
                attempt([d] {
                    if (editing(d))
                        d->post();
                    d->append();
                });
            }
            event->accept();
            return;
        }
        if (key == Qt::Key_Insert) {
            attempt([d] { d->insert(); });
            event->accept();
            return;
        }
        if (key == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
            if (!confirmDelete
                || ShowMessageDialog(QStringLiteral("レコードを削除しますか?"), DialogType::Confirmation,
                                     DialogButton::Yes | DialogButton::No, DialogButton::No)
                       == DialogButton::Yes)
                attempt([d] { d->deleteRecord(); });
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape && editing(d)) {
            attempt([d] { d->cancel(); });
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Converts "9999/99/99" style masks to Qt's notation (9 optional digit -> 0, 0 required -> 9).
QString qtMask(const QString& mask)
{
    QString out;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == QLatin1Char('\\') && i + 1 < mask.size()) {
            out += QLatin1Char('\\');
            out += mask[++i];
            continue;
        }
        switch (c.unicode()) {
        case '9': out += QLatin1Char('0'); break;
        case '0': out += QLatin1Char('9'); break;
        case 'L': out += QLatin1Char('A'); break;
        case 'l': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;
        case 'a': out += QLatin1Char('n'); break;
        case 'C': out += QLatin1Char('X'); break;
        case 'c': out += QLatin1Char('x'); break;
        default:
            if (QStringView(u"AaNnXx90Dd#HhBb><!").contains(c))
                out += QLatin1Char('\\');
            out += c;
        }
    }
    return out;
}

} // namespace

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!m_refreshing)
            m_dirty = true;
    });
    connect(this, &QLineEdit::returnPressed, this, [this] { RunUserAction([this] { commit(); }); });
}

void DBEdit::bind(DataSource* source, const QString& field)
{
    m_source = source;
    m_field = field;
    source->watch(this, &DBEdit::refresh);
    refresh();
}

void DBEdit::setEditMask(const QString& mask)
{
    const QStringList parts = mask.split(QLatin1Char(';'));
    m_saveLiterals = parts.value(1, QStringLiteral("1")) != QStringLiteral("0");
    const QString blank = parts.value(2, QStringLiteral("_"));
    setInputMask(qtMask(parts.value(0)) + QLatin1Char(';') + blank.left(1));
}

void DBEdit::refresh()
{
    if (m_dirty && hasFocus())
        return;
    DataSet* d = m_source && m_source->isEnabled() ? m_source->dataSet() : nullptr;
    m_refreshing = true;
    if (!hasRow(d) || d->fieldIndex(m_field) < 0) {
        clear();
    } else {
        const int f = d->fieldIndex(m_field);
        const Field& field = d->fields()[f];
        // Both setters reset the cursor and the selection, so that the keystroke which starts
        // editing would land at the end of the text: call them only when something changes.
        if (field.type == FieldType::String && field.size > 0 && inputMask().isEmpty() && maxLength() != field.size)
            setMaxLength(field.size);
        const QString text = hasFocus() || !inputMask().isEmpty() ? d->editText(f) : d->displayText(f);
        if (storedText() != text)
            setText(text);
    }
    m_dirty = false;
    m_refreshing = false;
}

bool DBEdit::startEditing()
{
    DataSet* d = m_source && m_source->isEnabled() ? m_source->dataSet() : nullptr;
    if (!d || !d->isActive() || isReadOnly())
        return false;
    if (editing(d))
        return true;
    return attempt([d] { d->edit(); });
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    const bool changes = !event->text().isEmpty() || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const bool navigation = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Tab
                         || event->key() == Qt::Key_Escape;
    if (changes && !navigation && !(event->modifiers() & Qt::ControlModifier)) {
        if (!startEditing()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty() && !startEditing()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
    if (!event->commitString().isEmpty())
        m_dirty = true;
}

QString DBEdit::storedText() const
{
    const QString shown = text();
    if (inputMask().isEmpty())
        return shown;
    // What was typed into the mask's places, without its literals.
    const QString mask = inputMask().section(QLatin1Char(';'), 0, 0);
    QVector<bool> literal;
    for (int i = 0; i < mask.size(); ++i) {
        if (mask[i] == QLatin1Char('\\')) {
            literal << true;
            ++i;
        } else if (QStringView(u"<>!").contains(mask[i])) {
            continue;
        } else {
            literal << !QStringView(u"AaNnXx90Dd#HhBb").contains(mask[i]);
        }
    }
    const QString display = displayText();
    const QString blank = inputMask().section(QLatin1Char(';'), 1, 1);
    QString out;
    for (int i = 0; i < display.size() && i < literal.size(); ++i) {
        if (!literal[i] && (blank.isEmpty() || display[i] != blank[0]) && display[i] != QLatin1Char(' '))
            out += display[i];
    }
    // A mask with nothing typed into it holds no value, not its literals alone.
    return m_saveLiterals && !out.isEmpty() ? shown : out;
}

void DBEdit::commit()
{
    if (!m_dirty)
        return;
    DataSet* d = m_source ? m_source->dataSet() : nullptr;
    if (!d || !editing(d))
        return;
    const int f = d->requireField(m_field);
    d->setText(f, storedText());
    m_dirty = false;
    refresh();
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    RunUserAction([this] { commit(); });
    QLineEdit::focusOutEvent(event);
    refresh();
}

// ---------------------------------------------------------------------------------------------

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing && m_source && !m_source->storeValue(m_field, on ? 1 : 0))
            refresh();
    });
}

void DBCheckBox::bind(DataSource* source, const QString& field)
{
    m_source = source;
    m_field = field;
    source->watch(this, &DBCheckBox::refresh);
    refresh();
}

void DBCheckBox::refresh()
{
    DataSet* d = m_source && m_source->isEnabled() ? m_source->dataSet() : nullptr;
    m_refreshing = true;
    setChecked(hasRow(d) && d->value(m_field).toInt() == 1);
    m_refreshing = false;
}

// ---------------------------------------------------------------------------------------------

DBRadioGroup::DBRadioGroup(const QString& title, const QStringList& items, const QVariantList& values, QWidget* parent)
    : QGroupBox(title, parent)
    , m_values(values)
    , m_group(new QButtonGroup(this))
{
    auto* l = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        m_group->addButton(b, i);
        l->addWidget(b);
    }
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (!m_refreshing && m_source && !m_source->storeValue(m_field, m_values.value(id)))
            refresh();
    });
}

void DBRadioGroup::bind(DataSource* source, const QString& field)
{
    m_source = source;
    m_field = field;
    source->watch(this, &DBRadioGroup::refresh);
    refresh();
}

void DBRadioGroup::refresh()
{
    DataSet* d = m_source && m_source->isEnabled() ? m_source->dataSet() : nullptr;
    m_refreshing = true;
    int id = -1;
    if (hasRow(d)) {
        const QVariant v = d->value(m_field);
        for (int i = 0; i < m_values.size(); ++i) {
            if (!v.isNull() && DataSet::sameValue(v, m_values[i]))
                id = i;
        }
    }
    m_group->setExclusive(false);
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(m_group->id(b) == id);
    m_group->setExclusive(true);
    m_refreshing = false;
}

// ---------------------------------------------------------------------------------------------

DBNavigator::DBNavigator(QWidget* parent)
    : QWidget(parent)
{
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    const Qt::ArrowType arrows[4] = {Qt::UpArrow, Qt::LeftArrow, Qt::RightArrow, Qt::DownArrow};
    const QString hints[4] = {QStringLiteral("先頭レコード"), QStringLiteral("前レコード"), QStringLiteral("次レコード"),
                              QStringLiteral("最終レコード")};
    const QString texts[4] = {QStringLiteral("|◀"), QStringLiteral("◀"), QStringLiteral("▶"), QStringLiteral("▶|")};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QToolButton(this);
        m_buttons[i]->setText(texts[i]);
        m_buttons[i]->setToolTip(hints[i]);
        m_buttons[i]->setAccessibleName(hints[i]);
        m_buttons[i]->setFocusPolicy(Qt::NoFocus);
        Q_UNUSED(arrows);
        l->addWidget(m_buttons[i]);
        connect(m_buttons[i], &QToolButton::clicked, this, [this, i] {
            DataSet* d = m_source ? m_source->dataSet() : nullptr;
            if (!d || !d->isActive())
                return;
            attempt([d, i] {
                switch (i) {
                case 0: d->first(); break;
                case 1: d->prior(); break;
                case 2: d->next(); break;
                default: d->last(); break;
                }
            });
        });
    }
}

void DBNavigator::setDataSource(DataSource* source)
{
    m_source = source;
    for (auto signal : {&DataSource::layoutChanged, &DataSource::rowsChanged, &DataSource::cursorMoved,
                        &DataSource::stateChanged})
        connect(source, signal, this, &DBNavigator::refresh);
    refresh();
}

void DBNavigator::refresh()
{
    DataSet* d = m_source ? m_source->dataSet() : nullptr;
    const bool active = d && d->isActive() && d->recordCount() > 0;
    const int row = active ? d->recNo() : -1;
    m_buttons[0]->setEnabled(active && row > 0);
    m_buttons[1]->setEnabled(active && row > 0);
    m_buttons[2]->setEnabled(active && row < d->recordCount() - 1);
    m_buttons[3]->setEnabled(active && row < d->recordCount() - 1);
}

} // namespace tsubomi
