#pragma once

#include <functional>

namespace tsubomi {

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
