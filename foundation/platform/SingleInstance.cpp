#include "foundation/platform/SingleInstance.h"

#include "foundation/platform/DialogService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsubomi {

SingleInstanceLock::SingleInstanceLock(const QString& name)
    : m_name(name)
{
}

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

QString SingleInstanceLock::lockFilePath(const QString& name)
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    return dir + QLatin1Char('/') + name;
}

bool SingleInstanceLock::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockFilePath(m_name));
    int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true; // the mark cannot be kept here at all: do not stand in the user's way
    ::fchmod(fd, 0666);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void SingleInstanceLock::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

namespace {
std::unique_ptr<SingleInstanceLock> g_runningMark;
}

bool CheckAlreadyRunning(const QString& title, const QString& mutexName)
{
    auto lock = std::make_unique<SingleInstanceLock>(mutexName);
    if (!lock->tryAcquire()) {
        dialogs().messageBox(QStringLiteral("「") + title + QStringLiteral("」または「") + title
                             + QStringLiteral("」の動作に影響を与えるプログラムが実行中です。"));
        return false;
    }
    g_runningMark = std::move(lock);
    return true;
}

void ReleaseRunningMark()
{
    g_runningMark.reset();
}

} // namespace tsubomi
