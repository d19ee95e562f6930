#include "foundation/platform/ProgramFolder.h"

#include <QCoreApplication>

namespace tsubomi {

namespace {
QString& overriddenFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString programFolder()
{
    QString folder = overriddenFolder();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void setProgramFolder(const QString& folder)
{
    overriddenFolder() = folder;
}

} // namespace tsubomi
