#include "organizations/OrganizationName.h"

#include "foundation/platform/FileUtil.h"

#include <QDir>

namespace tsubomi {

bool IsPlainOrganizationName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n == QStringLiteral(".") || n == QStringLiteral(".."))
        return false;
    for (QChar c : n) {
        if (c.unicode() < 32 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char('='))
            return false;
    }
    // A key beginning like a section or a comment would not read back from the settings file.
    return !n.startsWith(QLatin1Char('[')) && !n.startsWith(QLatin1Char(';')) && !n.startsWith(QLatin1Char('#'));
}

QString OrganizationFolder(const QString& root, const QString& name)
{
    QString r = root;
    const int at = r.indexOf(QStringLiteral("localhost:"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        r.remove(at, 10);
    return QDir::cleanPath(AddTrailingDelimiter(r) + name);
}

} // namespace tsubomi
