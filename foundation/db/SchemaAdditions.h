#pragma once

namespace tsubomi {

class Connection;

/// What this release adds to an organization database beside its schema version: only new tables
/// that only this release writes, so earlier releases go on reading and writing the database as
/// before and the version stays. Databases made before the addition get it the next time they are
/// opened.
namespace SchemaAdditions {

/// Whether every addition is there.
bool complete(Connection& connection);
/// Creates what is missing (another program creating it at the same moment is no failure).
void ensure(Connection& connection);

} // namespace SchemaAdditions
} // namespace tsubomi
