#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tsubomi {

class Connection;

/// The statements of SQL text as the direct run reads it, line by line: blanks and control
/// characters at the end of a line go, an empty line is skipped, and a line that ends with ";"
/// ends its statement (a ";" inside a line does not). What follows the last ";" is a statement too.
/// Each statement is its lines joined by line breaks, its final ";" included.
QStringList SplitDirectStatements(const QString& text);

/// Whether the direct run executes a statement: its text, upper-cased, holds INSERT, UPDATE,
/// DELETE, CREATE, ALTER or DROP anywhere (string literals included). Others are listed and skipped.
bool ChangesDatabase(const QString& statement);

/// The outcome of a direct run: the result lines and how many statements were executed.
struct DirectRunResult {
    QStringList lines;
    int executed = 0;
    bool failed = false;
};

/// Runs the statements of the text one after another through execute, which raises the database's
/// message on failure. Each statement is listed with "実行 OK" or "SKIP" and a separator line; the
/// first failure adds the message and ends the run (without separator or count); otherwise the run
/// ends with "実行SQL件数 = " and the number executed.
DirectRunResult RunDirectStatements(const QString& text, const std::function<void(const QString&)>& execute);

/// Executes one statement exactly as typed (no ":Name" parameters, its final ";" included) on the
/// connection, in a transaction of its own that commits. Raises the database's message.
void ExecuteStatementAsTyped(Connection& connection, const QString& sql);

} // namespace tsubomi
