#pragma once

#include <QString>

namespace tsubomi {

class Connection;

/// Questions about the database's own structure, asked of the system tables.
namespace SchemaInfo {

bool tableExists(Connection& c, const QString& table);
bool columnExists(Connection& c, const QString& table, const QString& column);
/// Declared length in characters of a text column; -1 when the column does not exist.
int columnCharLength(Connection& c, const QString& table, const QString& column);
bool indexExists(Connection& c, const QString& index);
/// Column names of a table in their order (upper case).
QStringList columns(Connection& c, const QString& table);

} // namespace SchemaInfo
} // namespace tsubomi
