#pragma once

#include "foundation/ui/DataControls.h"

#include <QComboBox>
#include <QPointer>

namespace tsubomi {

/// A drop-down bound to a field: lists the rows of another data set by one of its fields and
/// stores the chosen row's key. The arrow keys step through its entries.
class DBLookupComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);
    /// source/dataField: where the key is stored; list/keyField/listField: what is offered.
    void bind(DataSource* source, const QString& dataField, DataSet* list, const QString& keyField,
              const QString& listField);
    /// Reads the list again (after it was reopened or filtered).
    void reloadList();
    QVariant currentKey() const { return currentData(); }

private:
    void refresh();
    QPointer<DataSource> m_source;
    QString m_dataField;
    DataSet* m_list = nullptr;
    QString m_keyField;
    QString m_listField;
    bool m_refreshing = false;
};

} // namespace tsubomi
