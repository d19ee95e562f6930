/*
 * Binds single-field controls (a line edit, a check box, a radio group) and a row navigator to a
 * DataSource. Each control reads the current row in refresh, which the source calls on its
 * notices, and sets m_refreshing meanwhile so its own change signals are not stored back. User
 * changes go through DataSource::storeValue. The edit instead starts editing the row on the first
 * keystroke and stores the text on Enter or when the focus leaves. A disabled source, or a data
 * set without a current row, shows as empty.
 */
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

// A current row needs an open set, a valid cursor and at least one record.
bool hasRow(const DataSet* ds)
{
    return ds && ds->isActive() && ds->recNo() >= 0 && ds->recordCount() > 0;
}

} // namespace

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // textEdited comes only from user input. m_dirty marks text that differs from the field and is
    // still to be stored by commit.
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
    m_saveLiterals = applyEditMask(this, mask);
}

void DBEdit::refresh()
{
    // Notices from the data set must not overwrite what the user is still typing in the focused
    // edit.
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
        // With the focus or a mask the edit shows the field's edit text, otherwise its display
        // text, so leaving the edit can switch it to the formatted form.
        const QString text = hasFocus() || !inputMask().isEmpty() ? d->editText(f) : d->displayText(f);
        // Compares the stored form, not text(): with mask "99/99;0;_" the edit shows "12/34" while
        // the stored text is "1234".
        if (storedText() != text)
            setText(text);
    }
    m_dirty = false;
    m_refreshing = false;
}

bool DBEdit::startEditing()
{
    DataSet* d = m_source && m_source->isEnabled() ? m_source->dataSet() : nullptr;
    // A false result makes the caller swallow the keystroke. A failed edit() also yields false
    // through RunUserAction.
    if (!d || !d->isActive() || isReadOnly())
        return false;
    if (editing(d))
        return true;
    return RunUserAction([d] { d->edit(); });
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    // Keys that would change the text first put the row into edit. Enter, Tab and Escape pass
    // through untouched, and so does any key held with Ctrl.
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
    // Only committed input-method text counts as a change: it must start editing first, and it
    // marks the edit dirty once QLineEdit has taken it. Preedit text does neither.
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
    return maskedText(this, m_saveLiterals);
}

void DBEdit::commit()
{
    // Nothing typed, or the row is not in edit or insert state: the field is left untouched.
    if (!m_dirty)
        return;
    DataSet* d = m_source ? m_source->dataSet() : nullptr;
    if (!d || !editing(d))
        return;
    const int f = d->requireField(m_field);
    // If setText raises, m_dirty stays set. After Enter the refused text stays in the edit; after
    // a focus loss the refresh that follows shows the field's value again.
    d->setText(f, storedText());
    m_dirty = false;
    refresh();
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    // Stores before the base handler and refreshes after it, because once the focus is gone
    // refresh shows the display text.
    RunUserAction([this] { commit(); });
    QLineEdit::focusOutEvent(event);
    refresh();
}

// ---------------------------------------------------------------------------------------------

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        // Checked stores 1 and unchecked 0. A refused store sets the box back from the field.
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
    // Button ids are item indexes into m_values. An id past the end of the values stores an
    // invalid QVariant.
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
            // There is no break, so with duplicate values the last matching button wins. A null
            // value checks no button.
            if (!v.isNull() && DataSet::sameValue(v, m_values[i]))
                id = i;
        }
    }
    // An exclusive group will not uncheck its checked button, so exclusivity is lifted while the
    // buttons are set. That lets id -1 show every button unchecked.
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
            RunUserAction([d, i] {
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
    // recordChanged is not followed: the buttons depend only on the row count and the cursor.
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
    // First and previous need a row before the current one; next and last need one after it. With
    // 3 rows and the cursor at index 2, only the first two buttons are enabled. A closed or empty
    // set disables all four.
    m_buttons[0]->setEnabled(active && row > 0);
    m_buttons[1]->setEnabled(active && row > 0);
    m_buttons[2]->setEnabled(active && row < d->recordCount() - 1);
    m_buttons[3]->setEnabled(active && row < d->recordCount() - 1);
}

} // namespace tsubomi
