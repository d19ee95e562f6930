#include "foundation/platform/SingleInstance.h"

#include "foundation/platform/DialogService.h"
#include "foundation/platform/RuntimeFolder.h"

#include <QFile>

#include <cerrno>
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
    return UserRuntimeFolder() + QLatin1Char('/') + name;
}

bool SingleInstanceLock::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    m_refusal.clear();
    // Without a runtime folder (a login without a desktop, cron, su) the mark once went to the
    // shared temporary folder, where another user could make the file first and hold it: then
    // nobody else could start the programs. The stand-in is the user's own folder, checked.
    QString folder = RuntimeFolderFromEnvironment();
    if (folder.isEmpty()) {
        folder = PrivateRuntimeFolder();
        switch (MakePrivateFolder(folder)) {
        case PrivateFolderState::Ready:
            break;
        case PrivateFolderState::Unavailable:
            return true; // the mark cannot be kept at all: do not stand in the user's way
        case PrivateFolderState::NotPrivate:
            m_refusal = QStringLiteral("フォルダ［") + folder
                        + QStringLiteral("］がこのユーザー専用（所有者が本人、属性が700）でないため、起動できません。");
            return false;
        }
    }
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + m_name);
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // as above
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // Only another holder refuses; a file system without locks (ENOLCK) keeps no mark.
        return error != EWOULDBLOCK;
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
        if (!lock->refusal().isEmpty())
            dialogs().errorBox(lock->refusal());
        else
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
