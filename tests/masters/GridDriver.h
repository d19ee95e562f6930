#pragma once

#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/ui/GridForms.h"

#include <QtTest>

namespace tsubomi::test {

/// Drives a grid master window as its user does: text handed to a cell of the current row the way
/// the cell editor hands it over, clicks on cells of other rows (which post the row being left).
class GridDriver
{
public:
    explicit GridDriver(TTsubomiGridBaseForm& window)
        : w(window)
    {
    }

    DataSetModel& model() const { return *w.DBGrid1->dataModel(); }
    ClientDataSet& ds() const { return *w.ClientDataSet1; }
    int column(const QString& field) const { return w.DBGrid1->columnOfField(field); }

    /// Types into a cell of the current row (or picks a name in a drop-down); false when refused.
    bool type(const QString& field, const QString& text)
    {
        const int col = column(field);
        if (col < 0) {
            qWarning("no visible column for %s", qPrintable(field));
            return false;
        }
        return model().setData(model().index(ds().recNo(), col), text, Qt::EditRole);
    }

    /// Clicks a cell of a row (the current column unless a field is named).
    void click(int row, const QString& field = {})
    {
        const int col = field.isEmpty() ? qMax(0, w.DBGrid1->currentIndex().column()) : column(field);
        w.DBGrid1->setCurrentIndex(model().index(row, col));
    }

    int rowOf(int code) const
    {
        for (int r = 0; r < ds().recordCount(); ++r) {
            if (ds().valueAt(r, QStringLiteral("CD")).toInt() == code)
                return r;
        }
        return -1;
    }

    /// Clicks the row with this code.
    void goTo(int code)
    {
        const int row = rowOf(code);
        QVERIFY2(row >= 0, qPrintable(QStringLiteral("no row %1").arg(code)));
        click(row);
    }

    bool editable(const QString& field) const
    {
        return model().flags(model().index(qMax(0, ds().recNo()), column(field))) & Qt::ItemIsEditable;
    }

    /// What a column shows, row by row.
    QStringList shown(const QString& field) const
    {
        QStringList texts;
        for (int r = 0; r < model().rowCount(); ++r)
            texts << model().index(r, column(field)).data().toString();
        return texts;
    }

    QStringList titles() const
    {
        QStringList t;
        for (int c = 0; c < model().columnCount(); ++c) {
            if (!w.DBGrid1->isColumnHidden(c))
                t << model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        }
        return t;
    }

    bool editing() const { return ds().state() == DataSet::State::Edit || ds().state() == DataSet::State::Insert; }

private:
    TTsubomiGridBaseForm& w;
};

/// Rows of a query, read through a connection of its own.
inline QVector<Row> query(const QString& database, const QString& sql)
{
    Connection c(QStringLiteral("Check"));
    c.setDatabase(database);
    Statement s(c, sql);
    return s.query().rows;
}

/// Runs statements through a connection of its own, each committed.
inline void execute(const QString& database, const QStringList& statements)
{
    Connection c(QStringLiteral("Setup"));
    c.setDatabase(database);
    for (const QString& sql : statements)
        c.execute(sql);
}

} // namespace tsubomi::test
