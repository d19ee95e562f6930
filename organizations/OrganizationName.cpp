/*
 * Joins a database root and an organization name into one folder path, after removing the first
 * "localhost:" in the root, in any letter case.
 */
#include "organizations/OrganizationName.h"

#include "foundation/platform/FileUtil.h"

#include <QDir>

namespace tsubomi {

QString OrganizationFolder(const QString& root, const QString& name)
{
    QString r = root;
    const int at = r.indexOf(QStringLiteral("localhost:"), 0, Qt::CaseInsensitive);
    // 10 is the length of "localhost:".
    if (at >= 0)
        r.remove(at, 10);
    return QDir::cleanPath(AddTrailingDelimiter(r) + name);
}

} // namespace tsubomi
