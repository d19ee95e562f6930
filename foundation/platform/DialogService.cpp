/*
 * Holds the installed dialog service in a global and falls back to a console service that writes
 * every message to stderr and picks a button without asking. dialogs() chooses on each call, so
 * once IsProgramEnding reports true every caller gets the console service even while a service is
 * still installed.
 */
#include "foundation/platform/DialogService.h"

#include "foundation/platform/TerminationSignals.h"

#include <cstdio>

namespace tsubomi {

namespace {

class ConsoleDialogService final : public DialogService
{
public:
    DialogButton messageDialog(const QString& text, DialogType, DialogButtons buttons, DialogButton,
                               int) override
    {
        print(text);
        // The order of this list decides the answer: the first button present wins, so Yes|No
        // gives No and Ok|Cancel gives Cancel; the default button is ignored.
        for (DialogButton b : {DialogButton::Abort, DialogButton::No, DialogButton::Cancel, DialogButton::Ok,
                               DialogButton::Ignore, DialogButton::Yes, DialogButton::Retry}) {
            if (buttons.testFlag(b))
                return b;
        }
        // Reached only when no button was asked for.
        return DialogButton::None;
    }
    void errorBox(const QString& text) override { print(text); }
    void messageBox(const QString& text) override { print(text); }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    bool openInDesktop(const QString&) override { return false; }
    void beep() override {}
    void beginBusy() override {}
    void endBusy() override {}

private:
    static void print(const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
};

ConsoleDialogService g_console;
// Not owned: setDialogService only stores the pointer, so the installed service must outlive its
// installation.
DialogService* g_service = nullptr;

} // namespace

DialogService& dialogs()
{
    // Once the program ends nobody answers a window any more.
    return g_service && !IsProgramEnding() ? *g_service : g_console;
}

void setDialogService(DialogService* service)
{
    g_service = service;
}

DialogButton ShowMessageDialog(const QString& text, DialogType type, DialogButtons buttons,
                               DialogButton defaultButton, int helpContext)
{
    return dialogs().messageDialog(text, type, buttons, defaultButton, helpContext);
}

} // namespace tsubomi
