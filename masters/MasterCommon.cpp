#include "masters/MasterCommon.h"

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
    return TrimAllBlanks(TrimRightTo(TrimAllBlanks(text), length));
}

} // namespace tsubomi::masters
