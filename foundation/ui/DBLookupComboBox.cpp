/*
 * Keeps a combo box's selection in step with a key field of a data source's current row, and
 * writes the chosen entry's key back through the source. The list's rows become entries after an
 * empty first entry that stands for no key. Each notice from the source re-selects the entry whose
 * key matches, and m_refreshing marks reloads and re-selections so the activation handler ignores
 * them.
 */
#include "foundation/ui/DBLookupComboBox.h"

#include "foundation/ui/BaseForms.h"

namespace tsubomi {

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent)
{
    TzetBaseForm::markLookupCombo(this);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // A refused store re-selects the entry that matches the field, so the box never keeps a
        // choice the row lacks.
        if (!m_refreshing && m_source && !m_source->storeValue(m_dataField, itemData(index)))
            refresh();
    });
}

void DBLookupComboBox::bind(DataSource* source, const QString& dataField, DataSet* list, const QString& keyField,
                            const QString& listField)
{
    m_source = source;
    m_dataField = dataField;
    m_list = list;
    m_keyField = keyField;
    m_listField = listField;
    source->watch(this, &DBLookupComboBox::refresh);
    reloadList();
}

void DBLookupComboBox::reloadList()
{
    m_refreshing = true;
    clear();
    addItem(QString(), QVariant());
    if (m_list && m_list->isActive()) {
        const int key = m_list->requireField(m_keyField);
        const int text = m_list->requireField(m_listField);
        for (int r = 0; r < m_list->recordCount(); ++r)
            addItem(m_list->valueAt(r, text).toString(), m_list->valueAt(r, key));
    }
    m_refreshing = false;
    refresh();
}

void DBLookupComboBox::refresh()
{
    DataSet* d = m_source && m_source->isEnabled() ? m_source->dataSet() : nullptr;
    m_refreshing = true;
    int index = 0;
    if (d && d->isActive() && d->recordCount() > 0 && d->fieldIndex(m_dataField) >= 0) {
        const QVariant key = d->value(m_dataField);
        for (int i = 1; i < count(); ++i) {
            // A null key matches nothing, so it leaves the blank entry at index 0 selected.
            if (!key.isNull() && DataSet::sameValue(itemData(i), key)) {
                index = i;
                break;
            }
        }
    }
    setCurrentIndex(index);
    m_refreshing = false;
}

} // namespace tsubomi
