/*
 * Brings termination signals into the event loop through a pipe. The handler writes one byte per
 * signal into a non-blocking pipe. A QSocketNotifier on the read end wakes the user-interface
 * thread, and readSignals empties the pipe and calls the stored callback once. g_ending is set
 * only by EndProgram.
 */
#include "foundation/platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tsubomi {

namespace {

int g_pipe[2] = {-1, -1};
bool g_ending = false;
std::function<void(int)> g_onSignal;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void writeSignalToPipe(int signo)
{
    // The interrupted code may be checking errno, so the handler restores it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // The write end is non-blocking: when the pipe is full the byte is dropped instead of blocking
    // the handler, and the bytes already waiting still wake the reader.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void readSignals()
{
    unsigned char bytes[16];
    int first = 0;
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        // The loop reads until the pipe is empty, so the notifier does not fire again for old
        // bytes. A burst of signals becomes one call carrying the first signal.
        if (n <= 0)
            break;
        if (first == 0)
            first = bytes[0];
    }
    if (first != 0 && g_onSignal)
        g_onSignal(first);
}

} // namespace

void EndProgram(int exitCode)
{
    g_ending = true;
    QCoreApplication::exit(exitCode);
}

bool IsProgramEnding()
{
    return g_ending;
}

void CatchTerminationSignals(std::function<void(int)> onSignal)
{
    g_onSignal = std::move(onSignal);
    // A repeated call only replaces the callback; the pipe and notifier are made once.
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            g_pipe[0] = g_pipe[1] = -1;
            return; // without a pipe the default actions stay: the process still ends
        }
        auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { readSignals(); });
    }
    ReinstallTerminationHandlers();
}

void ReinstallTerminationHandlers()
{
    if (g_pipe[1] < 0)
        return;
    struct sigaction ours {};
    ours.sa_handler = writeSignalToPipe;
    sigemptyset(&ours.sa_mask);
    // SA_RESTART lets system calls the signal interrupted resume instead of failing with EINTR.
    ours.sa_flags = SA_RESTART;
    for (int signo : kSignals) {
        struct sigaction current {};
        // A handler that is already ours is left alone. With SA_SIGINFO set, the handler field
        // would hold the other kind of handler, so the comparison would not show it.
        if (::sigaction(signo, nullptr, &current) == 0 && current.sa_handler == writeSignalToPipe
            && (current.sa_flags & SA_SIGINFO) == 0)
            continue;
        ::sigaction(signo, &ours, nullptr);
    }
}

} // namespace tsubomi
