#pragma once

#include "foundation/dataset/DataSet.h"

#include <QObject>

namespace tsubomi {

/// Binds one data set to the controls that show it, and passes on its changes as signals.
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

    void dataSetChanged(DataSet& ds, const Notice& notice) override;

    /// Calls fn (a member of the receiver) whenever what the current row shows may have changed.
    template <typename Receiver>
    void watch(Receiver* receiver, void (Receiver::*fn)())
    {
        for (auto signal : {&DataSource::layoutChanged, &DataSource::rowsChanged, &DataSource::recordChanged,
                            &DataSource::cursorMoved, &DataSource::stateChanged})
            connect(this, signal, receiver, fn);
        connect(this, &DataSource::rowChanged, receiver, [this, receiver, fn](int row) {
            if (m_ds && (row < 0 || row == m_ds->recNo()))
                (receiver->*fn)();
        });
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
    // One row at a time: each "-ing" signal comes before the change, its partner after it.
    void rowInserting(int row);
    void rowInserted(int row);
    void rowRemoving(int row);
    void rowRemoved(int row);
    void rowMoving(int row, int beforeRow);
    void rowMoved(int row, int beforeRow);
    /// Values of a row changed (-1: of any row).
    void rowChanged(int row);

private:
    DataSet* m_ds = nullptr;
    bool m_enabled = true;
};

} // namespace tsubomi
