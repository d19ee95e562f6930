#pragma once

#include <QString>

namespace tsubomi {

class Connection;

/// Who owns a work copy. The ledger, budget and settlement windows copy a year's rows into a work
/// table (W_MEISAI, W_YOSAN, W_KESSAN) under a key of their own load: CPU_NAME holds the owner name
/// made here, JIKOKU the time of the load.
///
/// The owner name is the computer's name, cut to fit, then "~", the database attachment that made
/// the copy and a number this process counts up per load, both in base 36; at most 20 characters.
/// So two windows never share a key, not even two users of one computer (or two computers whose
/// names differ only past the characters kept) loading in the same second, and whether a copy's
/// owner is still there can be asked of the database: an attachment ends with its program, killed
/// or not. The owning window keeps its attachment for as long as its copy lives.
namespace WorkCopyOwner {

/// A new owner name for a load on this connection (opened if need be).
QString make(Connection& connection);
/// The attachment named in an owner name; -1 for a name without one (an earlier release wrote the
/// computer's name alone).
qint64 attachmentOf(const QString& ownerName);

/// Removes the copies in a work table whose owner is proven gone, never a copy for its age: a copy
/// whose attachment no longer exists, and a copy without an attachment when no other program is
/// attached to the database. Proof needs the whole list of attachments, which the engine shows only
/// to SYSDBA, the database's owner and its administrators; for anyone else nothing is removed.
/// `table` is one of the work tables. Returns the rows removed; failures remove nothing more and
/// are not raised (a copy that stays is harmless, a window that cannot open is not).
qint64 removeAbandoned(Connection& connection, const QString& table);

/// What a save says when its copy holds fewer rows than the window: rows removed behind its back
/// (by a program that took the copy for abandoned) would be lost from the year.
QString lostRowsMessage();

} // namespace WorkCopyOwner
} // namespace tsubomi
