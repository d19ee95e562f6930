#pragma once

#include "workbooks/xlsx/Workbook.h"

#include <functional>
#include <memory>
#include <vector>

// The templates of the program's books, made with the workbook engine at build time and laid out
// in the program folder's Template/. Each function builds one template from nothing; change a
// layout here, within the cells the book modules write.

namespace tsubomi::templates {

struct BookTemplate {
    QString fileName;
    bool isTemplate; ///< saved as a template (the program makes new books from it) or as a book
    std::function<std::unique_ptr<xlsx::Workbook>()> make;
};

/// Every template, in the order they are written.
std::vector<BookTemplate> allTemplates();

std::unique_ptr<xlsx::Workbook> makeSyusiMeisai();
std::unique_ptr<xlsx::Workbook> makeTsukibetsuSyukei();
std::unique_ptr<xlsx::Workbook> makeTourokuYousi();
/// The statement kinds of the budget and settlement lists, in list order.
QStringList statementKinds();
/// The template of a statement kind (none for an unknown kind).
std::unique_ptr<xlsx::Workbook> makeStatement(const QString& kind);

} // namespace tsubomi::templates
