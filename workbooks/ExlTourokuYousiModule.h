#pragma once

#include <QString>

namespace tsubomi {

/// The blank registration form for account categories and items, opened for the user to print
/// and fill in by hand. The program writes nothing into it; the form file itself is opened, so
/// what the user saves there changes it. Creating the module does all the work and raises
/// TsubomiError with the message to show when the form cannot be opened.
class TExlTourokuYousiModule
{
public:
    TExlTourokuYousiModule();

    /// "Template/科目分類／科目登録用紙.xlsx" in the program folder.
    static QString FormPath();
};

} // namespace tsubomi
