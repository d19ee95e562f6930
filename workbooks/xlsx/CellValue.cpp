/*
 * Each named constructor sets the kind and the single field that kind uses, leaving the other at
 * its default.
 */
#include "workbooks/xlsx/CellValue.h"

namespace tsubomi::xlsx {

CellValue CellValue::number(double v)
{
    CellValue c;
    c.m_kind = Kind::Number;
    c.m_number = v;
    return c;
}

CellValue CellValue::text(const QString& s)
{
    CellValue c;
    c.m_kind = Kind::Text;
    c.m_text = s;
    return c;
}

CellValue CellValue::formula(const QString& f)
{
    CellValue c;
    c.m_kind = Kind::Formula;
    // Exactly one leading "=" is kept: "SUM(A1)" and "=SUM(A1)" both store "=SUM(A1)".
    c.m_text = f.startsWith(u'=') ? f : u'=' + f;
    return c;
}

} // namespace tsubomi::xlsx
