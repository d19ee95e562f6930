#pragma once

#include "foundation/dataset/DataSet.h"

namespace tsubomi {

/// Codes of the guarded data-set operations.
enum DataSetOp : int {
    dsExecSQL = 3,
    dsOpen = 4,
    dsClose = 5,
    dsEdit = 7,
    dsAppend = 8,
    dsInsert = 9,
    dsPost = 10,
    dsCancel = 11,
    dsDelete = 12,
    dsFirst = 14,
    dsFindFirst = 18,
};

/// Runs one operation on a data set. A failure beeps and asks "中止(&A)" / "再試行(&R)": Retry runs
/// it again, Abort ends the caller's action with a silent abort. Returns false only when a find
/// found nothing. Operations whose precondition does not hold do nothing.
bool DataSetOperation(DataSet& ds, int code);

void DataSetExecSQL(DataSet& ds);
void DataSetOpen(DataSet& ds);
void DataSetClose(DataSet& ds);
void DataSetEdit(DataSet& ds);
void DataSetAppend(DataSet& ds);
void DataSetInsert(DataSet& ds);
void DataSetPost(DataSet& ds);
void DataSetCancel(DataSet& ds);
void DataSetDelete(DataSet& ds);
void DataSetFirst(DataSet& ds);
bool DataSetFindFirst(DataSet& ds);
/// Key field names separated by ";", and their values; exact matches only.
bool DataSetLocate(DataSet& ds, const QString& keyFields, const QVariantList& keyValues);

} // namespace tsubomi
