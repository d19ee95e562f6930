#pragma once

#include <QString>
#include <QStringList>

namespace tsubomi {

class Connection;

/// Splits SQL text into statements at ";" outside literals, quoted names and comments; statements
/// that hold only blanks and comments are left out.
QStringList splitSqlScript(const QString& text);

/// Runs every statement of a script in order, each committed by itself. Raises the database's
/// message, with the failing statement, on the first failure.
void runSqlScript(Connection& connection, const QString& text);

} // namespace tsubomi
