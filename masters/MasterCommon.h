#pragma once

#include "foundation/dataset/DataSet.h"

#include <QVector>

namespace tsubomi {
class QueryDataSet;
}

namespace tsubomi::masters {

/// An integer field's value; null counts as 0.
int intValue(const DataSet& ds, const QString& field);
/// The row's MEISYO is empty after trimming.
bool blankName(const DataSet& ds);
/// A looked-up field showing MEISYO of a code table keyed by CD.
Field lookupField(const QString& name, const QString& label, const QString& keyField, DataSet* lookup);
/// A typed name trimmed at both ends (ideographic blanks too), cut to the column's length and
/// trimmed at the end again.
QString trimmedName(const QString& text, int length);

/// A query that finds rows still using a code, with the name a refusal gives those rows.
struct UseCheck {
    QueryDataSet* query;
    QString name;
};
/// Runs the checks in order with the code as their one parameter, closing each again; the name of
/// the first that finds a row, empty when none does.
QString firstUse(const QVector<UseCheck>& checks, const QString& param, int code);

/// Stores a typed end year. 0 is stored as no end (null): a list that reads only null as open would
/// otherwise leave the row out of every year.
void setEndYearText(DataSet& ds, const QString& field, const QString& text);

} // namespace tsubomi::masters
