#pragma once

#include "foundation/platform/DialogService.h"

namespace tsubomi {

/// Real message boxes and file choosers. Captions are the application title; buttons carry the
/// product's Japanese texts with their access keys.
class QtDialogService final : public DialogService
{
public:
    DialogButton messageDialog(const QString& text, DialogType type, DialogButtons buttons,
                               DialogButton defaultButton, int helpContext) override;
    void errorBox(const QString& text) override;
    void messageBox(const QString& text) override;
    QString chooseFolder(const QString& caption, const QString& startFolder) override;
    QString chooseOpenFile(const QString& caption, const QString& startFolder, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& startPath, const QString& filter) override;
    bool openInDesktop(const QString& path) override;
    void beep() override;
    void beginBusy() override;
    void endBusy() override;
};

/// Texts in messages use "\r\n" for line breaks; on screen a break is "\n".
QString screenText(const QString& text);

/// Maps the fonts the windows name to the installed Japanese gothic fonts.
void InstallFontSubstitutions();

} // namespace tsubomi
