#pragma once

#include <QString>
#include <QStringList>

namespace tsubomi {

struct ServerAccount;

/// Runs the engine's own validation of a whole database file: every page of every table and
/// index, the page inventory and the transaction pages, changing nothing. `connectionString` names
/// the file as a connection does: a bare path is checked by the embedded engine, "server:path" by
/// that server (which must be able to open the file). Returns what the engine found, in its own
/// words (a summary with a count of each kind of error and warning); empty when the file is sound.
/// Raises DbError when the check cannot run at all (no database file, the file in use).
QStringList ValidateDatabaseFile(const QString& connectionString, const ServerAccount& account);

/// Whether a validation's findings hold an error (warnings alone, such as a page nobody uses, do
/// not make a file unsound). Findings that name no count are taken for errors.
bool ValidationFoundErrors(const QStringList& findings);

} // namespace tsubomi
