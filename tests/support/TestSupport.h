#pragma once

#include "foundation/platform/DialogService.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>

namespace tsubomi {
class TDataModule1;
}

namespace tsubomi::test {

/// Answers dialogs from a script. A dialog nobody expected is recorded (and answered with its safest
/// button) so that the test fails instead of blocking.
class ScriptedDialogs final : public DialogService
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    struct Shown {
        QString kind; // "dialog", "error", "message"
        QString text;
        DialogType type = DialogType::Information;
        DialogButtons buttons;
        DialogButton defaultButton = DialogButton::None;
    };

    /// The next message dialog is answered with this button.
    void expectDialog(DialogButton answer) { m_answers << answer; }
    void expectFolder(const QString& folder) { m_paths << folder; }

    const QVector<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    int beeps() const { return m_beeps; }
    /// Dialogs that came without an answer in the script, and answers left unused.
    QStringList unexpected() const { return m_unexpected; }
    int unusedAnswers() const { return m_answers.size(); }
    void clear();

    DialogButton messageDialog(const QString& text, DialogType type, DialogButtons buttons,
                               DialogButton defaultButton, int helpContext) override;
    void errorBox(const QString& text) override;
    void messageBox(const QString& text) override;
    QString chooseFolder(const QString& caption, const QString& startFolder) override;
    QString chooseOpenFile(const QString& caption, const QString& startFolder, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& startPath, const QString& filter) override;
    bool openInDesktop(const QString& path) override;
    void beep() override { ++m_beeps; }
    void beginBusy() override { ++m_busy; }
    void endBusy() override { --m_busy; }
    int busyDepth() const { return m_busy; }

    QStringList openedFiles;
    /// Where each folder or file chooser started, in order.
    QStringList startPaths;

private:
    QVector<DialogButton> m_answers;
    QStringList m_paths;
    QVector<Shown> m_shown;
    QStringList m_unexpected;
    int m_beeps = 0;
    int m_busy = 0;
};

/// A temporary program folder with the built OrgDB/ (template and sample databases) copied in,
/// installed as the folder of the running program for the life of the object.
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();
    QString path() const; ///< with trailing "/"
    bool isValid() const { return m_dir.isValid(); }
    /// Copies the built book templates into Template/.
    void addBookTemplates() const;

private:
    QTemporaryDir m_dir;
};

/// One organization in a temporary program folder: its database copied from a built one, its
/// settings entry, the data module, and dialogs answered from a script. Clears the current login
/// when it goes.
class OrganizationFixture
{
public:
    explicit OrganizationFixture(const QString& name = QStringLiteral("北町会"), const QString& source = QString());
    ~OrganizationFixture();

    TempProgramFolder program;
    ScriptedDialogs dialogs;
    std::unique_ptr<TDataModule1> module;
    QString file; ///< the organization's database
};

/// Built program folder (with trailing "/").
QString builtProgramFolder();
QString templateDatabase();
QString sampleDatabase();

/// Copies the template database to folder/name/TSUBOMI.FDB and returns that path.
QString makeOrganizationDatabase(const QString& rootFolder, const QString& name,
                                 const QString& source = templateDatabase());

/// Permission bits of a file or folder (-1 when it does not exist).
int modeOf(const QString& path);

/// Makes under `parent` a folder that every user may write in, sticky, as the shared temporary
/// folder is, and lets every user pass through `parent` to reach it. Returns its path.
QString makeSharedFolder(const QString& parent);
/// Starts a process of user nobody that makes `file` and holds an advisory lock on it until the
/// process ends, as another user's program would. Needs root. True once the lock is held.
bool holdAsNobody(QProcess& holder, const QString& file);
/// Whether some process holds an advisory lock on the file.
bool lockedElsewhere(const QString& file);

/// Sets up the process for tests: Firebird lock folder, no real dialogs.
void prepareProcess();

} // namespace tsubomi::test
