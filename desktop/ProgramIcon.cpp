#include "desktop/ProgramIcon.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QIcon>

namespace tsubomi {

void SetProgramIcon(const QString& name)
{
    // The drawing first: with Qt's SVG support it serves every size. The rendered sizes, where the
    // build made them, serve a Qt without it.
    QIcon icon(QStringLiteral(":/icons/%1.svg").arg(name));
    QDirIterator rendered(QStringLiteral(":/icons/hicolor"), {name + QStringLiteral(".png")}, QDir::Files,
                          QDirIterator::Subdirectories);
    while (rendered.hasNext())
        icon.addFile(rendered.next());
    QGuiApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(name);
}

} // namespace tsubomi
