#include "TestSupport.h"

#include "foundation/db/DataModule.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tsubomi::test {

ScriptedDialogs::ScriptedDialogs()
{
    setDialogService(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    setDialogService(nullptr);
}

QStringList ScriptedDialogs::texts() const
{
    QStringList t;
    for (const Shown& s : m_shown)
        t << s.text;
    return t;
}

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
    if (m_answers.isEmpty()) {
        m_unexpected << text;
        for (DialogButton b : {DialogButton::Abort, DialogButton::No, DialogButton::Cancel, DialogButton::Ok}) {
            if (buttons.testFlag(b))
                return b;
        }
        return DialogButton::None;
    }
    return m_answers.takeFirst();
}

void ScriptedDialogs::errorBox(const QString& text)
{
    m_shown.push_back({QStringLiteral("error"), text, DialogType::Error, DialogButton::Ok, DialogButton::Ok});
}

void ScriptedDialogs::messageBox(const QString& text)
{
    m_shown.push_back({QStringLiteral("message"), text, DialogType::Information, DialogButton::Ok, DialogButton::Ok});
}

QString ScriptedDialogs::chooseFolder(const QString& caption, const QString& startFolder)
{
    startPaths << startFolder;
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
    openedFiles << path;
    return true;
}

QString builtProgramFolder()
{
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
    CopyOneFile(templateDatabase(), path() + QStringLiteral("OrgDB/TSUBOMI.FDB"), true, true);
    CopyOneFile(sampleDatabase(), path() + QStringLiteral("OrgDB/SampleDB/TSUBOMI.FDB"), true, true);
    setProgramFolder(path());
}

TempProgramFolder::~TempProgramFolder()
{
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
    const QString folder = AddTrailingDelimiter(rootFolder) + name;
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/TSUBOMI.FDB");
    CopyOneFile(source, file, true, true);
    return file;
}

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
    module.reset();
    ClearCurrentLogin();
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void prepareProcess()
{
    PrepareFirebirdEnvironment();
}

} // namespace tsubomi::test
