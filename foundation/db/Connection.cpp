/*
 * Manages one database attachment through the Firebird interfaces. open builds a parameter buffer
 * from an account (the fixed one, or the installation's read afresh) and attaches; close rolls
 * back any explicit transaction, invalidates the registered statements and detaches. acquire and
 * release count users, and Use is their scoped form; the count reaching zero closes the connection
 * unless a transaction is open or it is kept. An explicit transaction holds one user reference
 * from startTransaction until commit or rollback, and the callbacks queued with atTransactionEnd
 * run once when it ends.
 */
#include "foundation/db/Connection.h"

#include "foundation/db/FbApi.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/TerminationSignals.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsubomi {

using namespace Firebird;

ServerAccount ServerAccount::fromInstallation()
{
    ServerAccount account;
    const QString path = userBaseFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/tsubomi/server-account");
    QFile file(path);
    struct stat st {};
    // stat is used instead of opening the file so that owner and mode can be checked before a byte
    // is read; when stat fails for any reason the file counts as absent and the defaults stay.
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    // The file holds the server's password: one that others may read (or that someone else may
    // have put there) is not used, and every connect says why.
    if (exists && st.st_uid != ::geteuid()) {
        account.refusal = QStringLiteral("サーバーアカウントのファイル［") + path
                          + QStringLiteral("］は他のユーザーが所有しているため、使用しません。");
    } else if (exists && (st.st_mode & 077) != 0) {
        account.refusal = QStringLiteral("サーバーアカウントのファイル［") + path
                          + QStringLiteral("］は他のユーザーからも読めるため、使用しません。")
                          + QStringLiteral("パスワードを変更し、所有者だけが読み書きできるようにしてください（chmod 600）。");
    } else if (exists && file.open(QIODevice::ReadOnly)) {
        // Each line is read as key=value: lines without "=" or starting with it are skipped, keys
        // are case-insensitive, and a later line overrides an earlier one. An empty user value
        // keeps the default user, but an empty password is taken.
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed().toLower();
            const QString value = line.mid(eq + 1).trimmed();
            if (key == QStringLiteral("user") && !value.isEmpty())
                account.user = value;
            else if (key == QStringLiteral("password"))
                account.password = value;
        }
    }
    // The environment overrides the file's values, but a refusal set above stays, so makeDpb still
    // fails the connect.
    if (qEnvironmentVariableIsSet("ISC_USER"))
        account.user = qEnvironmentVariable("ISC_USER");
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        account.password = qEnvironmentVariable("ISC_PASSWORD");
    return account;
}

Connection::Connection(QString name)
    : m_name(std::move(name))
{
}

Connection::~Connection()
{
    // close can throw a DbError; letting it leave a destructor would terminate the program.
    try {
        close();
    } catch (...) {
    }
}

bool Connection::isServerString(const QString& connectionString)
{
    return !ServerPartOf(connectionString).isEmpty();
}

namespace {

// The engine is told that the name is UTF-8 (isc_dpb_utf8_filename); otherwise it reads it in the
// locale's character set, and a Japanese path fails under LANG=C or a locale the machine lacks.
QByteArray fileNameBytes(const QString& s)
{
    return s.toUtf8();
}

IXpbBuilder* makeDpb(fb::Status& st, const ServerAccount& account, bool server)
{
    // The refusal is checked before a builder exists, so nothing needs disposing on this path.
    if (!account.refusal.isEmpty())
        throw TsubomiError(account.refusal);
    IXpbBuilder* dpb = fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    st.check();
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    dpb->insertString(&st, isc_dpb_user_name, account.user.toUtf8().constData());
    // An empty password is left out of the buffer rather than sent as an empty string.
    if (!account.password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, account.password.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, "UNICODE_FSS");
    // Never fall back silently from the embedded engine to a server, or the other way round.
    dpb->insertString(&st, isc_dpb_config, server ? "Providers=Remote" : "Providers=Engine12");
    st.check();
    return dpb;
}

} // namespace

void Connection::open()
{
    // An attached connection returns at once, so beforeConnect runs only on a real connect.
    if (m_attachment)
        return;
    // The hook runs before isServerString reads m_database, so it can still change the target.
    if (beforeConnect)
        beforeConnect(*this);
    fb::Status st;
    const bool server = isServerString(m_database);
    IXpbBuilder* dpb = makeDpb(st, m_accountFixed ? m_account : ServerAccount::fromInstallation(), server);
    IAttachment* att = fb::provider()->attachDatabase(&st, fileNameBytes(m_database).constData(),
                                                       dpb->getBufferLength(&st), dpb->getBuffer(&st));
    // The builder is disposed before st.check, so it is freed even when the attach failed.
    dpb->dispose();
    ReinstallTerminationHandlers();
    st.check();
    // m_attachment is set only after a successful attach, so a failed open leaves the connection
    // closed and the next open tries again.
    m_attachment = att;
}

void Connection::close()
{
    if (!m_attachment)
        return;
    fb::Status st;
    // A failed rollback still releases the handle, and the end handlers run with false.
    if (m_transaction) {
        m_transaction->rollback(&st);
        if (st.failed())
            m_transaction->release();
        m_transaction = nullptr;
        transactionEnded(false);
    }
    // The set is copied because invalidate may unregister the statement, which would change
    // m_statements while it is iterated.
    const auto statements = m_statements;
    for (Statement* s : statements)
        s->invalidate();
    fb::Status st2;
    m_attachment->detach(&st2);
    if (st2.failed())
        m_attachment->release(); // the handle goes; the server drops the attachment with it
    m_attachment = nullptr;
    // The count is reset, so Use objects that outlive the close release into zero, which the check
    // in release keeps from going negative.
    m_users = 0;
}

void Connection::acquire()
{
    open();
    ++m_users;
}

void Connection::release()
{
    if (m_users > 0)
        --m_users;
    // An open explicit transaction keeps the attachment even with no users left.
    if (m_users == 0 && !m_transaction && !m_keep)
        close();
}

Connection::Use::Use(Connection& c)
    : m_c(c)
{
    m_c.acquire();
}

Connection::Use::~Use()
{
    try {
        m_c.release();
    } catch (...) {
    }
}

ITransaction* Connection::beginTransaction(bool readOnly)
{
    // nowait makes a lock conflict fail at once instead of blocking; the error then carries the
    // lock-conflict codes.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_nowait};
    // A read-only read-committed transaction ends without writing its state to the database,
    // which a committed writing one must do (and wait for the disk): every plain read outside an
    // explicit transaction runs in one.
    static const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_nowait};
    fb::Status st;
    // This dereferences m_attachment, so the connection must already be open.
    ITransaction* tra = readOnly ? m_attachment->startTransaction(&st, sizeof readTpb, readTpb)
                                 : m_attachment->startTransaction(&st, sizeof tpb, tpb);
    st.check();
    return tra;
}

ITransaction* Connection::startAutoTransaction(bool readOnly)
{
    return beginTransaction(readOnly);
}

void Connection::startTransaction()
{
    // Transactions do not nest: a second start is an error.
    if (m_transaction)
        throw TsubomiError(m_name + QStringLiteral(" のトランザクションは既に開始されています。"));
    // The reference taken here opens the connection and keeps it open for the whole transaction;
    // it is given back if starting fails, so the count stays balanced.
    acquire();
    try {
        m_transaction = beginTransaction();
    } catch (...) {
        release();
        throw;
    }
}

void Connection::commit()
{
    if (!m_transaction)
        return;
    fb::Status st;
    m_transaction->commit(&st);
    // raise throws before m_transaction is cleared, so the transaction, its user reference and its
    // end handlers remain for a later rollback.
    if (st.failed()) {
        // The transaction stays open so that the caller can roll it back.
        st.raise();
    }
    m_transaction = nullptr;
    release();
    transactionEnded(true);
}

void Connection::rollback()
{
    if (!m_transaction)
        return;
    fb::Status st;
    m_transaction->rollback(&st);
    if (st.failed())
        m_transaction->release();
    m_transaction = nullptr;
    release();
    transactionEnded(false);
}

void Connection::atTransactionEnd(std::function<void(bool committed)> fn)
{
    if (!m_transaction)
        throw TsubomiError(m_name + QStringLiteral(" のトランザクションが開始されていません。"));
    m_transactionEnd.push_back(std::move(fn));
}

void Connection::transactionEnded(bool committed)
{
    // The handlers are taken out before any runs, so one that registers new handlers on a new
    // transaction does not have them run in this batch; clear leaves the moved-from vector in a
    // known empty state.
    auto handlers = std::move(m_transactionEnd);
    m_transactionEnd.clear();
    for (auto& fn : handlers)
        fn(committed);
}

qint64 Connection::execute(const QString& sql)
{
    Statement s(*this, sql);
    return s.execute();
}

QStringList Connection::userTables()
{
    Statement s(*this, QStringLiteral("select rdb$relation_name from rdb$relations\n"
                                      "where rdb$system_flag = 0 and rdb$view_blr is null\n"
                                      "order by rdb$relation_name"));
    QStringList names;
    // rdb$relation_name is a fixed-width CHAR padded with blanks, hence the trim.
    for (const auto& row : s.query().rows)
        names << row.value(0).toString().trimmed();
    return names;
}

void Connection::createDatabase(const QString& path, const ServerAccount& account)
{
    fb::Status st;
    IXpbBuilder* dpb = makeDpb(st, account, false);
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    dpb->insertString(&st, isc_dpb_set_db_charset, "UNICODE_FSS");
    dpb->insertInt(&st, isc_dpb_page_size, 8192);
    st.check();
    // The file is created through a fresh attachment that is detached at once; the database stays
    // on disk.
    IAttachment* att = fb::provider()->createDatabase(&st, fileNameBytes(path).constData(),
                                                       dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    ReinstallTerminationHandlers();
    st.check();
    att->detach(&st);
    st.check();
}

TransactionGuard::~TransactionGuard()
{
    // m_done is set only after commit returns, so a commit that throws still leaves the destructor
    // to roll back.
    if (!m_done) {
        try {
            m_c.rollback();
        } catch (...) {
        }
    }
}

void TransactionGuard::commit()
{
    m_c.commit();
    m_done = true;
}

} // namespace tsubomi
