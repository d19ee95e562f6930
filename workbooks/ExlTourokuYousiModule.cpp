/*
 * Opens the blank category and item registration form from the template folder in place; FormPath
 * builds that file's path.
 */
#include "workbooks/ExlTourokuYousiModule.h"

#include "workbooks/SpreadsheetApplication.h"
#include "workbooks/TsubomiExcelBaseModule.h"

namespace tsubomi {

TExlTourokuYousiModule::TExlTourokuYousiModule()
{
    SpreadsheetApplication::openInPlace(FormPath());
}

QString TExlTourokuYousiModule::FormPath()
{
    return TTsubomiExcelBaseModule::TemplateFolder() + QStringLiteral("科目分類／科目登録用紙.xlsx");
}

} // namespace tsubomi
