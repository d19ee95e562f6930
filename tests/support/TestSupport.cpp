/*
 * Fixtures for tests of the program's foundation: ScriptedDialogs becomes the process's dialog
 * service for its lifetime, records every dialog, chooser and opened file, and answers from two
 * queues filled in advance. TempProgramFolder copies the built databases into a temporary folder
 * and makes it the program folder until it goes; OrganizationFixture stacks both with a database
 * copy, its connection string and a data module. The remaining functions wrap POSIX calls for
 * permission bits, a sticky shared folder and advisory locks held by another user.
 */
#include "TestSupport.h"

#include "foundation/db/DataModule.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsubomi::test {

ScriptedDialogs::ScriptedDialogs()
{
    setDialogService(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Leaves no dialog service at all, not one that was installed before this object.
    setDialogService(nullptr);
}

QStringList ScriptedDialogs::texts() const
{
    QStringList t;
    for (const Shown& s : m_shown)
        t << s.text;
    return t;
}

// openedFiles, startPaths and the busy depth are kept.
void ScriptedDialogs::clear()
{
    m_answers.clear();
    m_paths.clear();
    m_shown.clear();
    m_unexpected.clear();
    m_beeps = 0;
}

DialogButton ScriptedDialogs::messageDialog(const QString& text, DialogType type, DialogButtons buttons,
                                            DialogButton defaultButton, int)
{
    m_shown.push_back({QStringLiteral("dialog"), text, type, buttons, defaultButton});
    // With no answer scripted, the dialog is marked unexpected and gets the first of Abort, No,
    // Cancel, Ok that it offers: Yes|No is answered No, and one offering none of these gets None.
    if (m_answers.isEmpty()) {
        m_unexpected << text;
        for (DialogButton b : {DialogButton::Abort, DialogButton::No, DialogButton::Cancel, DialogButton::Ok}) {
            if (buttons.testFlag(b))
                return b;
        }
        return DialogButton::None;
    }
    // Scripted answers go out in order and are returned even when the dialog does not offer that
    // button.
    return m_answers.takeFirst();
}

void ScriptedDialogs::errorBox(const QString& text)
{
    // Error and message boxes are only recorded; they take no scripted answer and never count as
    // unexpected.
    m_shown.push_back({QStringLiteral("error"), text, DialogType::Error, DialogButton::Ok, DialogButton::Ok});
}

void ScriptedDialogs::messageBox(const QString& text)
{
    m_shown.push_back({QStringLiteral("message"), text, DialogType::Information, DialogButton::Ok, DialogButton::Ok});
}

QString ScriptedDialogs::chooseFolder(const QString& caption, const QString& startFolder)
{
    startPaths << startFolder;
    // The file choosers come here too, so one expectFolder queue serves folders and files alike;
    // an unscripted chooser returns an empty path, as a cancelled one would.
    if (m_paths.isEmpty()) {
        m_unexpected << caption;
        return {};
    }
    return m_paths.takeFirst();
}

QString ScriptedDialogs::chooseOpenFile(const QString& caption, const QString& startFolder, const QString&)
{
    return chooseFolder(caption, startFolder);
}

QString ScriptedDialogs::chooseSaveFile(const QString& caption, const QString& startPath, const QString&)
{
    return chooseFolder(caption, startPath);
}

bool ScriptedDialogs::openInDesktop(const QString& path)
{
    // Nothing is opened; the path is recorded and success reported.
    openedFiles << path;
    return true;
}

QString builtProgramFolder()
{
    // The macro is a string literal joined to "/" at compile time.
    return QStringLiteral(TSUBOMI_BUILT_PROGRAM_DIR "/");
}

QString templateDatabase()
{
    return builtProgramFolder() + QStringLiteral("OrgDB/TSUBOMI.FDB");
}

QString sampleDatabase()
{
    return builtProgramFolder() + QStringLiteral("OrgDB/SampleDB/TSUBOMI.FDB");
}

TempProgramFolder::TempProgramFolder()
{
    QDir().mkpath(path() + QStringLiteral("OrgDB/SampleDB"));
    // The copies are made before the folder is installed, so the program never sees it without its
    // databases.
    CopyOneFile(templateDatabase(), path() + QStringLiteral("OrgDB/TSUBOMI.FDB"), true, true);
    CopyOneFile(sampleDatabase(), path() + QStringLiteral("OrgDB/SampleDB/TSUBOMI.FDB"), true, true);
    setProgramFolder(path());
}

TempProgramFolder::~TempProgramFolder()
{
    // Sets an empty folder, not the one in effect before.
    setProgramFolder(QString());
}

void TempProgramFolder::addBookTemplates() const
{
    const QDir templates(builtProgramFolder() + QStringLiteral("Template"));
    QDir().mkpath(path() + QStringLiteral("Template"));
    for (const QString& f : templates.entryList(QDir::Files))
        CopyOneFile(templates.filePath(f), path() + QStringLiteral("Template/") + f, true, true, 0644);
}

QString TempProgramFolder::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString makeOrganizationDatabase(const QString& rootFolder, const QString& name, const QString& source)
{
    // For root "/t/DB" and name "北町会" the file is /t/DB/北町会/TSUBOMI.FDB; mkpath makes both levels.
    const QString folder = AddTrailingDelimiter(rootFolder) + name;
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/TSUBOMI.FDB");
    CopyOneFile(source, file, true, true);
    return file;
}

// Members start in declaration order: the program folder is installed and the dialogs scripted
// before the data module exists, and program.path() is ready for the database copy; only then are
// the connection string and current name written.
OrganizationFixture::OrganizationFixture(const QString& name, const QString& source)
    : module(std::make_unique<TDataModule1>())
    , file(makeOrganizationDatabase(program.path() + QStringLiteral("DB"), name,
                                    source.isEmpty() ? templateDatabase() : source))
{
    WriteConnectionString(name, file);
    CurrentOrganizationName = name;
}

OrganizationFixture::~OrganizationFixture()
{
    // The data module goes first, while the program folder and dialog service are still in place;
    // the other members then go in reverse order.
    module.reset();
    ClearCurrentLogin();
}

int modeOf(const QString& path)
{
    struct stat st {};
    // The low twelve bits keep setuid, setgid and sticky bits too, so a sticky shared folder reads
    // 01777.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString makeSharedFolder(const QString& parent)
{
    const QString shared = parent + QStringLiteral("/shared");
    // After mkpath, 0755 on the parent lets other users pass through it, and 01777 on the shared
    // folder lets every user write there while the sticky bit keeps users from removing each
    // other's files.
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(parent).constData(), 0755);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    return shared;
}

bool holdAsNobody(QProcess& holder, const QString& file)
{
    // One process opens the file (making it, as that user), locks it and becomes the sleep that
    // keeps it: the lock ends with the process.
    holder.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                  QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                  QStringLiteral("exec 9>>\"$0\" && flock -n 9 && exec sleep 120"), file});
    if (!holder.waitForStarted())
        return false;
    // Polls every 20 ms for up to 10 s; a holder that exits early, because flock -n met a lock
    // already held or setpriv was refused, ends the wait at once with false.
    QDeadlineTimer deadline(10000);
    while (!lockedElsewhere(file)) {
        if (deadline.hasExpired() || holder.state() != QProcess::Running)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool lockedElsewhere(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A nonblocking exclusive flock on a fresh descriptor fails when another open file holds a
    // lock of either kind, also one in this process; when it succeeds, closing the descriptor
    // drops it again. A missing file counts as unlocked.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

void prepareProcess()
{
    PrepareFirebirdEnvironment();
}

} // namespace tsubomi::test
