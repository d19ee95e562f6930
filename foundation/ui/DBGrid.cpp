/*
 * Shows a data set in an editable grid. DataSetModel adapts a DataSource to Qt's model: it keeps
 * its own row count and turns the source's signals into Qt's begin and end notifications.
 * DBGridDelegate builds each cell editor (a line edit that may carry a mask, or a lookup combo,
 * optionally next to a "…" button) and writes edits back through DataSetModel::setData, which
 * edits the data set inside RunUserAction. DBGrid keeps the view's current cell and the data set's
 * cursor together: syncFromDataSet moves the view to the cursor, and currentChanged moves the
 * cursor to the view through leaveRow, which posts or drops the row being left. m_syncing marks
 * the moves that the grid makes itself.
 */
#include "foundation/ui/DBGrid.h"

#include "foundation/dataset/ClientDataSet.h"
#include "foundation/platform/DialogService.h"
#include "foundation/ui/BaseForms.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace tsubomi {

namespace {

// This property on an input widget holds the frame widget that the view knows as the editor when
// the column has a "…" button.
const char* const kCellFrame = "tsubomiCellFrame";

bool editing(const DataSet* ds)
{
    // Returns false for a null data set.
    return ds && (ds->state() == DataSet::State::Edit || ds->state() == DataSet::State::Insert);
}

bool untouchedNewRow(DataSet* d)
{
    auto* cds = dynamic_cast<ClientDataSet*>(d);
    // Only a ClientDataSet can report an untouched new row; for any other data set this is always
    // false.
    return d->state() == DataSet::State::Insert && cds && !cds->isModified();
}

bool numeric(const Field& f)
{
    return f.type == FieldType::Integer || f.type == FieldType::LargeInt || f.type == FieldType::Float;
}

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

QLineEdit* lineEditOf(QWidget* editor)
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        return edit;
    // A combo box has a line edit of its own, which is not a cell editor, so none is returned for
    // it.
    if (qobject_cast<QComboBox*>(editor))
        return nullptr;
    return editor ? editor->findChild<QLineEdit*>(QStringLiteral("cellEditor")) : nullptr;
}

// The row indicator column: one small mark per row, every row the same height. Its size never
// depends on the rows' texts, so it is not measured again whenever the cursor's mark moves (the
// header would measure a hundred rows from either end each time).
class RowIndicatorHeader : public QHeaderView
{
public:
    explicit RowIndicatorHeader(QWidget* parent)
        : QHeaderView(Qt::Vertical, parent)
    {
    }
    QSize sizeHint() const override { return {width(), defaultSectionSize()}; }

protected:
    QSize sectionSizeFromContents(int) const override { return {width(), defaultSectionSize()}; }
};

QComboBox* comboOf(QWidget* editor)
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return combo;
    // A lookup combo is either the editor itself or, for a column with a "…" button, a child of
    // the frame.
    return editor ? editor->findChild<QComboBox*>() : nullptr;
}

} // namespace

bool applyEditMask(QLineEdit* edit, const QString& mask)
{
    // The mask text has the form "mask;save;blank". The save part defaults to "1" and only "0"
    // turns it off; only the first character of the blank part is used, "_" by default. For
    // example, "9999;0" sets the Qt mask "0000;_" and returns false.
    const QStringList parts = mask.split(QLatin1Char(';'));
    const QString blank = parts.value(2, QStringLiteral("_"));
    edit->setInputMask(qtMask(parts.value(0)) + QLatin1Char(';') + blank.left(1));
    return parts.value(1, QStringLiteral("1")) != QStringLiteral("0");
}

QString maskedText(const QLineEdit* edit, bool saveLiterals)
{
    const QString shown = edit->text();
    if (edit->inputMask().isEmpty())
        return shown;
    // What was typed into the mask's places, without its literals.
    const QString mask = edit->inputMask().section(QLatin1Char(';'), 0, 0);
    // One flag is recorded per display position. '<', '>' and '!' occupy no position; an escaped
    // character is a single literal position.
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
    const QString display = edit->displayText();
    const QString blank = edit->inputMask().section(QLatin1Char(';'), 1, 1);
    QString out;
    for (int i = 0; i < display.size() && i < literal.size(); ++i) {
        // Only the places meant for input are kept, and places still showing the blank character
        // or a space are dropped. With the mask "00/00;_" and "1" typed, the display "1_/__"
        // yields "1".
        if (!literal[i] && (blank.isEmpty() || display[i] != blank[0]) && display[i] != QLatin1Char(' '))
            out += display[i];
    }
    // A mask with nothing typed into it holds no value, not its literals alone.
    return saveLiterals && !out.isEmpty() ? shown : out;
}

// ---------------------------------------------------------------------------------------------

DataSetModel::DataSetModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void DataSetModel::setSource(DataSource* source)
{
    // Only this model's connections to the old source are removed.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &DataSource::layoutChanged, this, &DataSetModel::reset);
        connect(m_source, &DataSource::rowsChanged, this, &DataSetModel::reset);
        // A change to the current record redraws only the cursor's row, and only when that row is
        // within the rows the model knows about.
        connect(m_source, &DataSource::recordChanged, this, [this] {
            const DataSet* d = ds();
            if (d && d->recNo() >= 0 && d->recNo() < m_rows && !m_columns.isEmpty())
                Q_EMIT dataChanged(index(d->recNo(), 0), index(d->recNo(), m_columns.size() - 1));
        });
        connect(m_source, &DataSource::stateChanged, this, &DataSetModel::cursorRowChanged);
        connect(m_source, &DataSource::cursorMoved, this, &DataSetModel::cursorRowChanged);
        // Each pair brackets one change of the rows: begin before it, end after it.
        connect(m_source, &DataSource::rowInserting, this, [this](int row) {
            // m_pending records whether a begin was actually issued, so the matching end is
            // skipped when no data set was available at the start. While the pair is open,
            // m_applying is raised.
            if ((m_pending = ds() != nullptr)) {
                ++m_applying;
                beginInsertRows({}, row, row);
            }
        });
        connect(m_source, &DataSource::rowInserted, this, [this](int) {
            if (!std::exchange(m_pending, false))
                return;
            ++m_rows;
            endInsertRows();
            --m_applying;
        });
        connect(m_source, &DataSource::rowRemoving, this, [this](int row) {
            if ((m_pending = ds() != nullptr)) {
                ++m_applying;
                beginRemoveRows({}, row, row);
            }
        });
        connect(m_source, &DataSource::rowRemoved, this, [this](int) {
            if (!std::exchange(m_pending, false))
                return;
            --m_rows;
            endRemoveRows();
            --m_applying;
        });
        connect(m_source, &DataSource::rowMoving, this, [this](int row, int before) {
            if ((m_pending = ds() != nullptr)) {
                ++m_applying;
                // beginMoveRows returns false when Qt refuses the move; m_moving then keeps
                // endMoveRows from being called for it. A move leaves m_rows unchanged.
                m_moving = beginMoveRows({}, row, row, {}, before);
            }
        });
        connect(m_source, &DataSource::rowMoved, this, [this](int, int) {
            if (!std::exchange(m_pending, false))
                return;
            if (std::exchange(m_moving, false))
                endMoveRows();
            --m_applying;
        });
        connect(m_source, &DataSource::rowChanged, this, [this](int row) {
            if (!ds() || m_columns.isEmpty() || m_rows == 0 || row >= m_rows)
                return;
            // A negative row means that every row changed.
            if (row < 0)
                Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, m_columns.size() - 1));
            else
                Q_EMIT dataChanged(index(row, 0), index(row, m_columns.size() - 1));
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
    ++m_applying;
    beginResetModel();
    const DataSet* d = ds();
    // The row count and cursor are read again from the data set. With no data set, or an inactive
    // one, the model shows no rows.
    m_rows = d ? d->recordCount() : 0;
    m_cursorRow = d ? d->recNo() : -1;
    endResetModel();
    --m_applying;
}

void DataSetModel::cursorRowChanged()
{
    const DataSet* d = ds();
    const int row = d ? d->recNo() : -1;
    // Only the rows whose indicator changes are drawn again.
    for (int r : {m_cursorRow, row}) {
        if (r >= 0 && r < m_rows)
            Q_EMIT headerDataChanged(Qt::Vertical, r, r);
    }
    m_cursorRow = row;
}

DataSet* DataSetModel::ds() const
{
    // A disabled source or an inactive data set counts as no data set at all, for every model
    // method.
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
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    const DataSet* d = ds();
    const int f = fieldIndexOfColumn(index.column());
    // The row is checked against the data set's record count rather than m_rows, because the two
    // can differ while a change is under way.
    if (!d || f < 0 || index.row() >= d->recordCount())
        return {};
    const Field& field = d->fields()[f];
    switch (role) {
    case Qt::DisplayRole:
        return d->displayTextAt(index.row(), f);
    case Qt::EditRole:
        // The cursor's row shows the text being edited; every other row shows its stored display
        // text.
        if (index.row() == d->recNo())
            return d->editText(f);
        return d->displayTextAt(index.row(), f);
    case Qt::TextAlignmentRole:
        if (numeric(field))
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
    // A column is read-only if the column, the field, or a calculated field says so; a column with
    // no data set or no field is read-only too.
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
    if (!d || f < 0 || (role != Qt::EditRole && role != LookupKeysRole))
        return false;
    // Failures show the standard error box, and the return value tells the view whether the value
    // was taken.
    return RunUserAction([&] {
        // The data set's cursor is moved to the edited row first, because every setter works on
        // the current record.
        if (d->recNo() != index.row())
            d->moveTo(index.row());
        const Field& field = d->fields()[f];
        if (!editing(d)) {
            // An unchanged cell does not start editing the row.
            if (role == LookupKeysRole) {
                const QVariantList keys = value.toList();
                const QVariantList now = d->lookupKeys(f);
                // The keys are compared over the row's present key list; a missing new key
                // compares as an invalid QVariant.
                bool same = true;
                for (int i = 0; i < now.size() && same; ++i)
                    same = DataSet::sameValue(now[i], keys.value(i));
                if (same)
                    return;
            } else if (value.toString() == d->editText(f)) {
                return;
            }
            d->edit();
        }
        if (role == LookupKeysRole)
            d->setLookupKeys(f, value.toList());
        else if (field.kind == FieldKind::Lookup)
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
        // A column with no title uses the field's label, or the raw field name when the field is
        // not found.
        return f >= 0 ? d->fields()[f].label() : m_columns[section].field;
    }
    // Only the cursor's row shows a mark: "I" while editing, "*" while inserting, "▶" otherwise.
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

QWidget* DBGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    DataSetModel* model = m_grid->dataModel();
    const int f = model->fieldIndexOfColumn(index.column());
    DataSet* d = model->source()->dataSet();
    if (f < 0 || !d)
        return nullptr;
    const Field& field = d->fields()[f];
    const GridColumn& column = model->columns()[index.column()];
    // A column set to InputMethod::Grid follows the grid's inputMethodOn; other columns decide for
    // themselves.
    const bool imeOn = column.inputMethod == InputMethod::Grid ? m_grid->inputMethodOn
                                                               : column.inputMethod == InputMethod::On;

    QWidget* input = nullptr;
    QWidget* holder = parent;
    QWidget* editor = nullptr;
    if (column.ellipsis) {
        editor = new QWidget(parent);
        auto* l = new QHBoxLayout(editor);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        holder = editor;
    }
    if (field.kind == FieldKind::Lookup && field.lookupDataSet) {
        // The list of the lookup, each entry carrying the key of its row: two rows with the same
        // name stay two choices. It can be typed into, and typing searches the names.
        auto* combo = new QComboBox(holder);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The first entry is blank with an empty key list, so choosing it clears the lookup.
        combo->addItem(QString(), QVariantList());
        // The entries come from the list data set when one is set, and from the lookup data set
        // otherwise; each entry's data holds the values of the key fields, which are separated by
        // ';'.
        DataSet& lookup = field.lookupListDataSet ? *field.lookupListDataSet : *field.lookupDataSet;
        const int result = lookup.requireField(field.lookupResultField);
        QVector<int> keys;
        for (const QString& k : field.lookupKeyFields.split(QLatin1Char(';')))
            keys << lookup.requireField(k);
        for (int r = 0; r < lookup.recordCount(); ++r) {
            QVariantList key;
            for (int k : keys)
                key << lookup.valueAt(r, k);
            combo->addItem(lookup.valueAt(r, result).toString(), key);
        }
        // The list shows 20 rows when the column sets no positive drop-down height.
        combo->setMaxVisibleItems(column.dropDownRows > 0 ? column.dropDownRows : 20);
        combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
        combo->completer()->setFilterMode(Qt::MatchContains);
        combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        combo->lineEdit()->setFrame(false);
        // Marking the combo keeps the window's navigator from taking its arrow keys and Enter.
        TzetBaseForm::markLookupCombo(combo);
        input = combo;
    } else {
        auto* edit = new QLineEdit(holder);
        edit->setObjectName(QStringLiteral("cellEditor"));
        edit->setFrame(false);
        // The column's mask takes precedence over the field's. A string field without a mask is
        // limited to the field's size.
        const QString mask = column.editMask.isEmpty() ? field.editMask : column.editMask;
        if (!mask.isEmpty())
            edit->setProperty("saveLiterals", applyEditMask(edit, mask));
        else if (field.type == FieldType::String && field.size > 0)
            edit->setMaxLength(field.size);
        if (numeric(field))
            edit->setAlignment(Qt::AlignRight);
        input = edit;
    }
    input->setAttribute(Qt::WA_InputMethodEnabled, imeOn);
    if (!imeOn)
        input->setInputMethodHints(Qt::ImhPreferLatin | (numeric(field) ? Qt::ImhFormattedNumbersOnly : Qt::ImhNone));
    if (!editor) {
        editor = input;
    } else {
        auto* button = new QToolButton(editor);
        button->setText(QStringLiteral("…"));
        button->setAccessibleName(field.label() + QStringLiteral("の検索"));
        // The button takes no focus, so clicking it leaves the cell editor open.
        button->setFocusPolicy(Qt::NoFocus);
        editor->layout()->addWidget(input);
        static_cast<QHBoxLayout*>(editor->layout())->setStretchFactor(input, 1);
        editor->layout()->addWidget(button);
        editor->setFocusProxy(input);
        // The input holds the focus, not the frame the view knows as the editor: its keys and its
        // loss of focus commit and close the frame.
        input->setProperty(kCellFrame, QVariant::fromValue<QObject*>(editor));
        // The delegate filters the input as well, because it, and not the frame, receives the
        // keys.
        input->installEventFilter(const_cast<DBGridDelegate*>(this));
        const QString name = field.name;
        // The field name is captured by value, so the connection does not refer to the data set's
        // field after the editor is gone.
        connect(button, &QToolButton::clicked, m_grid, [grid = m_grid, name] { Q_EMIT grid->editButtonClicked(name); });
    }
    return editor;
}

bool DBGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Enter presses the cell's "…" button, from the grid or from its editor.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)
            && m_grid->pressEditButton())
            return true;
        // Ctrl+Tab leaves the grid from a cell editor too; the editor, losing the focus, keeps
        // what was typed in the row as a click elsewhere does.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
            m_grid->leave(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    // The base delegate's handling of Tab, Enter, Esc and loss of focus is applied as if it came
    // from the frame, so the commit and the close act on the editor the view knows.
    if (auto* frame = qvariant_cast<QObject*>(object->property(kCellFrame)))
        return QStyledItemDelegate::eventFilter(frame, event);
    return QStyledItemDelegate::eventFilter(object, event);
}

void DBGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (QComboBox* combo = comboOf(editor)) {
        // The entry of the row the keys point at, not the first entry with the same name.
        DataSetModel* model = m_grid->dataModel();
        DataSet* d = model->source() ? model->source()->dataSet() : nullptr;
        const int f = model->fieldIndexOfColumn(index.column());
        int at = 0;
        // Matching happens only on the cursor's row, because lookupKeys reads the current record;
        // every other row opens on the blank entry.
        if (d && f >= 0 && index.row() == d->recNo()) {
            const QVariantList keys = d->lookupKeys(f);
            // Entry 0, the blank one, is never matched, and a row with no keys matches nothing;
            // the first entry whose key list equals the row's keys is chosen.
            for (int i = 1; i < combo->count() && at == 0; ++i) {
                const QVariantList item = combo->itemData(i).toList();
                bool same = !keys.isEmpty();
                for (int k = 0; k < keys.size() && same; ++k)
                    same = DataSet::sameValue(keys[k], item.value(k));
                if (same)
                    at = i;
            }
            // A row may hold an entry the list does not offer for new choices (a fixed item):
            // it is shown, and kept when the cell is left unchanged.
            const QString shown = index.data(Qt::DisplayRole).toString();
            if (at == 0 && !shown.isEmpty() && !keys.isEmpty()) {
                combo->addItem(shown, keys);
                at = combo->count() - 1;
            }
        }
        combo->setCurrentIndex(at);
        combo->lineEdit()->selectAll(); // typing replaces the name and searches the list
        return;
    }
    const QString text = index.data(Qt::EditRole).toString();
    QLineEdit* edit = lineEditOf(editor);
    if (edit && edit->text() != text)
        edit->setText(text);
}

void DBGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (QComboBox* combo = comboOf(editor)) {
        const QString text = combo->currentText();
        int at = combo->currentIndex();
        // After typing, the current index can point at an entry whose text differs from what the
        // edit shows. In that case the first entry with exactly that text is used; empty text
        // finds the blank entry and clears the lookup.
        if (at < 0 || combo->itemText(at) != text)
            at = combo->findText(text, Qt::MatchExactly);
        if (at >= 0)
            model->setData(index, combo->itemData(at), DataSetModel::LookupKeysRole);
        else
            model->setData(index, text, Qt::EditRole); // refused with the lookup's message
        return;
    }
    if (QLineEdit* edit = lineEditOf(editor)) {
        const QVariant saveLiterals = edit->property("saveLiterals");
        // Text from a masked editor goes through maskedText; an unmasked editor gives its text as
        // it is.
        model->setData(index, saveLiterals.isValid() ? maskedText(edit, saveLiterals.toBool()) : edit->text(),
                       Qt::EditRole);
    }
}

// ---------------------------------------------------------------------------------------------

bool DBGrid::event(QEvent* event)
{
    // Screen readers take a grid's description only from its accessible description, never from
    // its tooltip as they do for other controls: the hint is handed on.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleDescription(toolTip());
    return QTableView::event(event);
}

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DataSetModel(this))
{
    setModel(m_model);
    setItemDelegate(new DBGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab key navigation is off because keyPressEvent handles Tab itself.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(false);
    setVerticalHeader(new RowIndicatorHeader(this));
    // Each row is the font's height plus 8 pixels high, and the indicator column is 22 pixels
    // wide.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setFixedWidth(22);
    // The grid starts with the input method off; updateInputMethod switches it per column.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::syncFromDataSet);
    // The focus is watched application-wide so that exited can be emitted when the focus leaves
    // the grid or its editors.
    connect(qApp, &QApplication::focusChanged, this, &DBGrid::focusChanged);
}

void DBGrid::setDataSource(DataSource* source)
{
    // Only this grid's connections to the old source are removed; the model handles its own.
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
    // A column's width is counted in widths of '0' plus 10 pixels, but is never narrower than its
    // title plus 16. For example, with width 10, a 7-pixel '0' and a 90-pixel title, max(80, 106)
    // gives 106.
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
        // Fields are matched case-insensitively, and only visible columns count, so a hidden
        // column gives -1.
        if (cols[i].field.compare(field, Qt::CaseInsensitive) == 0 && cols[i].visible)
            return i;
    }
    return -1;
}

void DBGrid::setColumnReadOnly(const QString& field, bool ro)
{
    const auto& cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        // Every column showing the field is changed, hidden ones included.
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
    // m_syncing keeps currentChanged from treating this as a move of the user's. With no cursor
    // row, row 0 is used.
    m_syncing = true;
    setCurrentIndex(m_model->index(qMax(0, d->recNo()), col));
    m_syncing = false;
    updateInputMethod();
}

void DBGrid::leave(bool backwards)
{
    // Taking the focus first closes any open editor, which commits it. The base focusNextPrevChild
    // then passes the focus out, skipping this class's version, which would move between cells.
    setFocus();
    QTableView::focusNextPrevChild(!backwards);
}

QString DBGrid::selectedField() const
{
    const int col = currentIndex().column();
    return col >= 0 && col < m_model->columns().size() ? m_model->columns()[col].field : QString();
}

bool DBGrid::owns(const QWidget* w) const
{
    // Across window borders too: a drop-down list is a window of its own inside a cell editor.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p == this)
            return true;
    }
    return false;
}

void DBGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // A changed row is drawn again cell by cell, where it shows: the view would redraw the whole
    // grid for a range, for every row any cursor of the shared rows changes.
    if (topLeft.isValid() && bottomRight.isValid() && topLeft.row() == bottomRight.row()
        && topLeft.column() < bottomRight.column()) {
        const QRect shown = viewport()->rect();
        for (int c = topLeft.column(); c <= bottomRight.column(); ++c) {
            const QModelIndex cell = m_model->index(topLeft.row(), c);
            // A cell is redrawn when it is visible, holds an index widget or persistent editor, or
            // is the cell being edited; cells outside the view are skipped.
            if (indexWidget(cell) || visualRect(cell).intersects(shown) || isPersistentEditorOpen(cell)
                || (state() == EditingState && cell == currentIndex()))
                QTableView::dataChanged(cell, cell, roles);
        }
        return;
    }
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

void DBGrid::focusChanged(QWidget* old, QWidget* now)
{
    // Focus moving to another window does not count as leaving the grid; only a move to another
    // control of the same window does.
    if (old && now && owns(old) && !owns(now) && now->window() == window())
        Q_EMIT exited(now);
}

void DBGrid::updateInputMethod()
{
    const int col = currentIndex().column();
    bool on = inputMethodOn;
    if (col >= 0 && col < m_model->columns().size() && m_model->columns()[col].inputMethod != InputMethod::Grid)
        on = m_model->columns()[col].inputMethod == InputMethod::On;
    // The attribute is changed, and the input method notified, only when the value actually
    // differs, and the notice is sent only while the grid has the focus.
    if (testAttribute(Qt::WA_InputMethodEnabled) == on)
        return;
    setAttribute(Qt::WA_InputMethodEnabled, on);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void DBGrid::syncFromDataSet()
{
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    // Nothing happens with no cursor row or when the cursor is beyond the model's rows, which can
    // trail the data set while a change is being applied.
    if (!d || !d->isActive() || d->recNo() < 0 || m_model->columnCount() == 0 || d->recNo() >= m_model->rowCount())
        return;
    int col = currentIndex().column();
    // The current column is kept when it is visible; otherwise the first visible column is used.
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
    // The row the data set moved to is shown (a new line appended below the last screenful).
    scrollTo(currentIndex());
}

bool DBGrid::leaveRow(int toRow)
{
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!d || !d->isActive())
        return true;
    bool ok = true;
    // Cancelling an untouched new row removes it, so a target below it moves up one: leaving an
    // insert at row 3 for row 5 goes to row 4.
    if (untouchedNewRow(d)) {
        const int insertRow = d->recNo();
        d->cancel(); // an untouched new row is dropped
        if (toRow > insertRow)
            --toRow;
    } else if (editing(d)) {
        const bool inserting = d->state() == DataSet::State::Insert;
        const int insertRow = d->recNo();
        const int rowsBefore = d->recordCount();
        // Posting can fail; the failure is shown, the view is put back on the cursor, and false is
        // returned.
        ok = RunUserAction([d] { d->post(); });
        // A handler of the post may have dropped the new row instead: the rows below it moved up.
        if (ok && inserting && d->recordCount() < rowsBefore && toRow > insertRow)
            --toRow;
    }
    if (!ok) {
        syncFromDataSet();
        return false;
    }
    // The move to the target row runs only when the row exists and the cursor is not already on
    // it. A failed move is shown, but true is still returned.
    if (toRow >= 0 && toRow < d->recordCount() && d->recNo() != toRow)
        RunUserAction([d, toRow] { d->moveTo(toRow); });
    return true;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Rows that appear, go or move under the grid carry the current cell along: that is no move
    // of the user's.
    if (!current.isValid() || m_model->applyingChange())
        return;
    updateInputMethod();
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    // A move to another row goes through leaveRow. Afterwards the view is put on wherever the
    // cursor ended, in the same column, since leaveRow may have shifted rows.
    if (!m_syncing && d && d->isActive() && current.row() != d->recNo()) {
        const int col = current.column();
        if (!leaveRow(current.row())) {
            // The cursor went back to the line that stays in editing, but the view selects the cell
            // the key or click moved to once this returns: the highlight follows the cursor back.
            QTimer::singleShot(0, this, [this] {
                const QModelIndex at = currentIndex();
                if (at.isValid() && selectionModel() && !selectionModel()->isSelected(at))
                    selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
            });
            return;
        }
        m_syncing = true;
        setCurrentIndex(m_model->index(qMax(0, d->recNo()), col));
        m_syncing = false;
        updateInputMethod();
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
    // The base class is given no movement hint, and the move is made here, so Tab from an editor
    // follows moveToNextCell's rules.
    QTableView::closeEditor(editor, (next || previous) ? QAbstractItemDelegate::NoHint : hint);
    if (next || previous)
        moveToNextCell(previous);
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Read-only grids and read-only columns never open an editor, whatever the trigger.
    if (readOnly || m_model->columnReadOnly(index.column()))
        return false;
    // A click on the current cell opens its editor at once. The view would wait a double-click
    // interval first (a double click edits too), and a key typed in that time opened no editor
    // but searched the rows for its text: the cursor went to another line, the untouched new line
    // was dropped, and the keys after it went into the other line's cell once the wait was over.
    if (trigger == SelectedClicked && (editTriggers() & SelectedClicked) && selectionModel()->isSelected(index))
        return QTableView::edit(index, AllEditTriggers, event);
    return QTableView::edit(index, trigger, event);
}

void DBGrid::keyboardSearch(const QString& search)
{
    // Typing in an editable grid goes into its cells; a key that no cell takes (a read-only column)
    // leaves the cursor in its line rather than moving it to a line whose text begins with it.
    if (readOnly)
        QTableView::keyboardSearch(search);
}

void DBGrid::moveToNextCell(bool backwards)
{
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!d || !d->isActive())
        return;
    // Taking the focus commits and closes an open editor before the cursor moves.
    if (state() == QAbstractItemView::EditingState)
        setFocus(); // commits the open editor first
    const int columns = m_model->columnCount();
    int col = currentIndex().column();
    // The starting row is the data set's cursor rather than the view's current row.
    int row = d->recNo();
    // Steps go one column at a time and wrap to the next or previous row. With 3 columns, moving
    // forward from column 2 gives column 3, which wraps to -1 on the next row, and the next step
    // lands on column 0. At most columnCount steps are taken.
    for (int step = 0; step < columns; ++step) {
        col += backwards ? -1 : 1;
        if (col >= 0 && col < columns && !isColumnHidden(col))
            break;
        if (col >= columns || col < 0) {
            col = backwards ? columns : -1;
            row += backwards ? -1 : 1;
        }
    }
    // Moving back from the first cell of the first row does nothing.
    if (row < 0)
        return;
    if (row >= d->recordCount()) {
        // Moving past the last row appends a new row, after posting the row being edited. This
        // does not happen in a read-only grid or when the last row is an untouched new one.
        if (readOnly || untouchedNewRow(d))
            return;
        if (!RunUserAction([d] {
                if (editing(d))
                    d->post();
                d->append();
            }))
            return;
        row = d->recNo();
    }
    // The column is clamped for the case where the steps ran out without finding a visible column.
    setCurrentIndex(m_model->index(row, qBound(0, col, columns - 1)));
}

bool DBGrid::pressEditButton()
{
    const int col = currentIndex().column();
    const auto& cols = m_model->columns();
    // The Ctrl+Enter shortcut does nothing unless the current column has a "…" button and is
    // editable in an editable grid.
    if (readOnly || col < 0 || col >= cols.size() || !cols[col].ellipsis || m_model->columnReadOnly(col))
        return false;
    Q_EMIT editButtonClicked(cols[col].field);
    return true;
}

bool DBGrid::focusNextPrevChild(bool next)
{
    // Tab in an editable grid moves between its cells; a read-only list passes the focus on.
    if (readOnly || !hasFocus())
        return QTableView::focusNextPrevChild(next);
    moveToNextCell(!next);
    return true;
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    DataSet* d = dataSource() ? dataSource()->dataSet() : nullptr;
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const bool backwards = key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        if (event->modifiers() & Qt::ControlModifier)
            leave(backwards);
        else
            moveToNextCell(backwards);
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier) && pressEditButton()) {
        event->accept();
        return;
    }
    if (d && d->isActive() && !readOnly) {
        // Down on the last row appends a row unless that row is an untouched new one. The key is
        // consumed either way, so the view never moves past the end. Ctrl+Down keeps the view's
        // own behaviour.
        if (key == Qt::Key_Down && d->recNo() >= d->recordCount() - 1 && !(event->modifiers() & Qt::ControlModifier)) {
            if (!untouchedNewRow(d)) {
                RunUserAction([d] {
                    if (editing(d))
                        d->post();
                    d->append();
                });
            }
            event->accept();
            return;
        }
        if (key == Qt::Key_Insert) {
            RunUserAction([d] { d->insert(); });
            event->accept();
            return;
        }
        if (key == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
            // The confirmation's default answer is No, so pressing Enter in it keeps the record.
            if (!confirmDelete
                || ShowMessageDialog(QStringLiteral("レコードを削除しますか?"), DialogType::Confirmation,
                                     DialogButton::Yes | DialogButton::No, DialogButton::No)
                       == DialogButton::Yes)
                RunUserAction([d] { d->deleteRecord(); });
            event->accept();
            return;
        }
        // Esc cancels only while a row is being edited or inserted; otherwise it goes to the view
        // and so on to the window.
        if (key == Qt::Key_Escape && editing(d)) {
            RunUserAction([d] { d->cancel(); });
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

} // namespace tsubomi
