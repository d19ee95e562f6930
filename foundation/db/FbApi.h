#pragma once

#include "foundation/platform/Errors.h"

#include <firebird/Interface.h>

#include <QVector>

namespace tsubomi {

/// A failure reported by the database; the message is the database's own text.
class DbError : public TsubomiError
{
public:
    DbError(QString message, QVector<long> codes);
    /// The gds codes of the status vector, in order (for example 335544336 for a lock conflict).
    const QVector<long>& codes() const { return m_codes; }
    bool hasCode(long code) const { return m_codes.contains(code); }
    /// True for a write that met a row locked or changed by another transaction.
    bool isLockConflict() const;

private:
    QVector<long> m_codes;
};

/// The text a user sees for a database failure: for the failures a user can do something about (a
/// lock conflict, a database file that may not be written, a server that cannot be reached) a
/// Japanese sentence first, then a line break and the engine's own text; otherwise the engine's text.
QString DescribeDatabaseFailure(const QString& engineText, const QVector<long>& codes);

namespace fb {

Firebird::IMaster* master();
Firebird::IUtil* util();
/// The dispatcher of the client library; loaded once per process.
Firebird::IProvider* provider();

/// Wraps a status object for one call sequence and turns an error into DbError.
class Status
{
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    Firebird::CheckStatusWrapper* get() { return &m_wrapper; }
    /// Raises DbError when the last call failed.
    void check();
    bool failed() const;
    [[noreturn]] void raise();

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

} // namespace fb
} // namespace tsubomi
