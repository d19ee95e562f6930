/*
 * Connects one data set to its bound controls. The source registers itself as the set's observer
 * and turns each notice into a Qt signal, and storeValue is the path by which controls write a
 * field. A disabled source refuses stores, and enabling, disabling or replacing the set emits
 * layoutChanged so that every watcher refreshes.
 */
#include "foundation/ui/DataSource.h"

#include "foundation/ui/BaseForms.h"

namespace tsubomi {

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
    // Unregisters from the old set first, or its notices would keep reaching this source.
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
    return RunUserAction([&] {
        // A row that is only shown is put into edit first; one already in edit or insert keeps its
        // state.
        if (d->state() != DataSet::State::Edit && d->state() != DataSet::State::Insert)
            d->edit();
        d->setValue(field, value);
    });
}

void DataSource::dataSetChanged(DataSet&, const Notice& n)
{
    switch (n.change) {
    case Change::Layout: Q_EMIT layoutChanged(); break;
    case Change::Rows: Q_EMIT rowsChanged(); break;
    case Change::Record: Q_EMIT recordChanged(); break;
    case Change::Cursor: Q_EMIT cursorMoved(); break;
    case Change::State: Q_EMIT stateChanged(); break;
    case Change::UpdateData: Q_EMIT updateData(); break;
    case Change::RowInserting: Q_EMIT rowInserting(n.row); break;
    case Change::RowInserted: Q_EMIT rowInserted(n.row); break;
    case Change::RowRemoving: Q_EMIT rowRemoving(n.row); break;
    case Change::RowRemoved: Q_EMIT rowRemoved(n.row); break;
    case Change::RowMoving: Q_EMIT rowMoving(n.row, n.to); break;
    case Change::RowMoved: Q_EMIT rowMoved(n.row, n.to); break;
    case Change::RowChanged: Q_EMIT rowChanged(n.row); break;
    }
}

} // namespace tsubomi
