#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

namespace tsubomi {

enum class DialogType { Warning, Error, Information, Confirmation };

enum class DialogButton {
    None = 0,
    Yes = 0x1,
    No = 0x2,
    Ok = 0x4,
    Cancel = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
};
Q_DECLARE_FLAGS(DialogButtons, DialogButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(DialogButtons)

/// Every window talks to the user through this interface: production installs one that shows real
/// dialogs, tests install one that answers from a script and fails on an unexpected question.
class DialogService
{
public:
    virtual ~DialogService() = default;

    /// A modal message box of the given type with the given buttons; returns the button chosen.
    virtual DialogButton messageDialog(const QString& text, DialogType type, DialogButtons buttons,
                                       DialogButton defaultButton, int helpContext) = 0;
    /// The standard error box: OK button, error icon, caption = application title.
    virtual void errorBox(const QString& text) = 0;
    /// A plain message box with an OK button and no icon.
    virtual void messageBox(const QString& text) = 0;

    /// Folder and file choosers; an empty result means the user cancelled.
    virtual QString chooseFolder(const QString& caption, const QString& startFolder) = 0;
    virtual QString chooseOpenFile(const QString& caption, const QString& startFolder, const QString& filter) = 0;
    virtual QString chooseSaveFile(const QString& caption, const QString& startPath, const QString& filter) = 0;
    /// Opens a file in the desktop's application for its type.
    virtual bool openInDesktop(const QString& path) = 0;

    virtual void beep() = 0;
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;
};

/// The service in force. Until a program installs its own, and again once the program ends
/// (EndProgram), a console service answers every question with its safest button (Abort, No or
/// Cancel) and writes messages to stderr.
DialogService& dialogs();
/// Installs a service (not owned); nullptr returns to the console service.
void setDialogService(DialogService* service);

/// `ShowMessageDialog`: a modal message dialog through the service in force.
DialogButton ShowMessageDialog(const QString& text, DialogType type, DialogButtons buttons,
                               DialogButton defaultButton, int helpContext = 0);

/// Hourglass while it lives.
class BusyCursor
{
public:
    BusyCursor() { dialogs().beginBusy(); }
    ~BusyCursor() { dialogs().endBusy(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace tsubomi
