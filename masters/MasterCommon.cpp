/*
 * Small helpers shared by the master-data windows. They read an integer field, test for a blank
 * MEISYO, build a lookup field over a code table keyed by CD, trim typed names to a column length,
 * run usage queries to find what still uses a code, and store an end year with 0 turned into null.
 */
#include "masters/MasterCommon.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/text/KanaUtil.h"

namespace tsubomi::masters {

int intValue(const DataSet& ds, const QString& field)
{
    return ds.value(field).toInt();
}

bool blankName(const DataSet& ds)
{
    return TrimAllBlanks(ds.value(QStringLiteral("MEISYO")).toString()).isEmpty();
}

Field lookupField(const QString& name, const QString& label, const QString& keyField, DataSet* lookup)
{
    Field f;
    f.name = name;
    f.type = FieldType::String;
    f.kind = FieldKind::Lookup;
    f.displayLabel = label;
    f.keyFields = keyField;
    f.lookupDataSet = lookup;
    f.lookupKeyFields = QStringLiteral("CD");
    f.lookupResultField = QStringLiteral("MEISYO");
    return f;
}

QString trimmedName(const QString& text, int length)
{
    // The inner trim keeps leading blanks from using up the length, and the outer one drops blanks
    // the cut leaves at the end.
    return TrimAllBlanks(TrimRightTo(TrimAllBlanks(text), length));
}

QString firstUse(const QVector<UseCheck>& checks, const QString& param, int code)
{
    for (const UseCheck& check : checks) {
        QueryDataSet& query = *check.query;
        query.params().setValue(param, code);
        DataSetOpen(query);
        const bool used = !query.isEmpty();
        DataSetClose(query);
        if (used)
            return check.name;
    }
    return QString();
}

void setEndYearText(DataSet& ds, const QString& field, const QString& text)
{
    const int index = ds.requireField(field);
    const QVariant year = ds.textToValue(index, text);
    ds.setValue(index, year.isValid() && year.toInt() == 0 ? QVariant() : year);
}

} // namespace tsubomi::masters
