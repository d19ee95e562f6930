#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace tsubomi {

class Statement;

/// The database server account of this installation. Never logged or shown.
struct ServerAccount {
    QString user = QStringLiteral("SYSDBA");
    QString password;
    /// Why the account file was not used (it is readable by others or belongs to someone else);
    /// a connect with such an account fails with this text.
    QString refusal;
    /// From ISC_USER / ISC_PASSWORD, else from the owner-only file
    /// $XDG_CONFIG_HOME/tsubomi/server-account ("user=" and "password=" lines), else the defaults.
    static ServerAccount fromInstallation();
};

/// One attachment to an organization database.
///
/// A connection string is used as written: a bare path opens the file with the embedded engine,
/// "localhost:path", "server:path" and "server/port:path" go to a server. Every transaction,
/// explicit or automatic, is read-committed and never waits on a lock. Statements outside an
/// explicit transaction commit one by one. The connection opens on demand, running its
/// before-connect hook first, and closes again when nothing uses it any more.
class Connection
{
public:
    explicit Connection(QString name = QStringLiteral("SQLConnection1"));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& name() const { return m_name; }

    void setDatabase(const QString& connectionString) { m_database = connectionString; }
    const QString& database() const { return m_database; }
    /// Fixes the account; without it every connect reads the installation's account afresh.
    void setAccount(const ServerAccount& account)
    {
        m_account = account;
        m_accountFixed = true;
    }

    /// Runs before every connect; typically sets the database from the settings.
    std::function<void(Connection&)> beforeConnect;
    /// When true the connection stays open after its last user is gone (off by default).
    void setKeepConnection(bool keep) { m_keep = keep; }

    void open();
    void close();
    bool isConnected() const { return m_attachment != nullptr; }

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_transaction != nullptr; }
    /// Runs fn once when the explicit transaction now open ends: with true after its commit, with
    /// false after a rollback or when the connection closes with it open. What a transaction wrote
    /// is only final once it commits, so in-memory bookkeeping of the write waits for this.
    void atTransactionEnd(std::function<void(bool committed)> fn);

    /// Runs one statement without result rows (auto-commit outside a transaction).
    qint64 execute(const QString& sql);
    /// Names of the user tables (no views, no system tables), upper case, sorted.
    QStringList userTables();

    /// Creates a new database file with the embedded engine (dialect 3, UNICODE_FSS).
    static void createDatabase(const QString& path, const ServerAccount& account = ServerAccount::fromInstallation());

    /// Keeps the connection open while alive; the last one to go closes it (unless kept).
    class Use
    {
    public:
        explicit Use(Connection& c);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        Connection& m_c;
    };

    // For Statement.
    Firebird::IAttachment* attachment() const { return m_attachment; }
    Firebird::ITransaction* explicitTransaction() const { return m_transaction; }
    /// A transaction for one statement outside an explicit one; read-only for plain reads.
    Firebird::ITransaction* startAutoTransaction(bool readOnly = false);
    void registerStatement(Statement* s) { m_statements.insert(s); }
    void unregisterStatement(Statement* s) { m_statements.remove(s); }
    /// Connection string parts: the file and whether it goes to a server.
    static bool isServerString(const QString& connectionString);

private:
    void acquire();
    void release();
    Firebird::ITransaction* beginTransaction(bool readOnly = false);
    void transactionEnded(bool committed);

    QString m_name;
    QString m_database;
    ServerAccount m_account;
    bool m_accountFixed = false;
    bool m_keep = false;
    int m_users = 0;
    Firebird::IAttachment* m_attachment = nullptr;
    Firebird::ITransaction* m_transaction = nullptr;
    QSet<Statement*> m_statements;
    std::vector<std::function<void(bool)>> m_transactionEnd;
};

/// Rolls back an explicit transaction unless it was committed.
class TransactionGuard
{
public:
    explicit TransactionGuard(Connection& c) : m_c(c) { m_c.startTransaction(); }
    ~TransactionGuard();
    void commit();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

private:
    Connection& m_c;
    bool m_done = false;
};

} // namespace tsubomi
