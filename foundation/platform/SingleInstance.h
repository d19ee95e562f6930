#pragma once

#include <QString>

namespace tsubomi {

/// The single-instance mark shared by the main program and the connection-settings tool: an advisory
/// lock on a file named after the mark in the user's runtime folder (UserRuntimeFolder), never in
/// the shared temporary folder, where another user could take it first. The kernel drops it when
/// the process ends, so a crash never leaves a stale mark.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    /// Takes the mark; false when another holder has it, or when the user's own stand-in for the
    /// runtime folder is not the user's alone (refusal() then says so). Where no mark can be kept at
    /// all (no home folder, a read-only disk) it does not stand in the user's way: true, not held.
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_fd >= 0; }
    /// Why the last tryAcquire failed other than by another holder; empty otherwise.
    const QString& refusal() const { return m_refusal; }

    static QString lockFilePath(const QString& name);

private:
    QString m_name;
    QString m_refusal;
    int m_fd = -1;
};

/// True when no other copy runs. Otherwise shows the running-program message with the title in both
/// brackets (or, in the error box, why the mark cannot be kept) and returns false. When it returns true the process holds the mark until
/// ReleaseRunningMark (or its end).
bool CheckAlreadyRunning(const QString& title, const QString& mutexName);
void ReleaseRunningMark();

} // namespace tsubomi
