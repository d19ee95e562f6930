#pragma once

#include "foundation/dataset/DataSet.h"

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

} // namespace tsubomi::masters
