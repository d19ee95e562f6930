#pragma once

#include <functional>

namespace tsubomi {

/// Ends the program the one way every end takes (the login window closed, a termination signal):
/// the event loop and every nested one (the menu, a work window, a message box) return, and from
/// then on no dialog waits for an answer: each takes its safest button (Abort, No, Cancel), so a
/// retry loop ends instead of asking again.
void EndProgram(int exitCode = 0);
/// True once EndProgram ran.
bool IsProgramEnding();

/// SIGTERM, SIGINT and SIGHUP (a desktop logging out) end the program the way a close does: the
/// handler only writes the signal's number into a pipe, and the event loop of the user-interface
/// thread reads it and calls onSignal. Call once on that thread after the application object exists.
void CatchTerminationSignals(std::function<void(int)> onSignal);

/// Puts the handlers back in place. The database engine installs handlers of its own for SIGTERM
/// and SIGINT when it attaches the first database, which would keep the program running; the
/// data-access layer therefore calls this after every attach. Does nothing before
/// CatchTerminationSignals ran.
void ReinstallTerminationHandlers();

} // namespace tsubomi
