#pragma once

#include <QString>

namespace tsubomi {

/// The single-instance mark shared by the main program and the connection-settings tool: an advisory
/// lock on a file named after the mark in the user's runtime folder. The kernel drops it when the
/// process ends, so a crash never leaves a stale mark.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    /// Takes the mark; false when another holder has it.
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_fd >= 0; }

    static QString lockFilePath(const QString& name);

private:
    QString m_name;
    int m_fd = -1;
};

/// True when no other copy runs. Otherwise shows the running-program message with the title in both
/// brackets and returns false. When it returns true the process holds the mark until
/// ReleaseRunningMark (or its end).
bool CheckAlreadyRunning(const QString& title, const QString& mutexName);
void ReleaseRunningMark();

} // namespace tsubomi
