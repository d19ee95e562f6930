/*
 * Reaches the client library through process-wide master, util and provider objects, each fetched
 * once on first use. Status owns an IStatus behind a CheckStatusWrapper; raise formats the
 * engine's message, collects the gds codes and throws a DbError whose text comes from
 * DescribeDatabaseFailure.
 */
#include "foundation/db/FbApi.h"

#include <ibase.h>

namespace tsubomi {

DbError::DbError(QString message, QVector<long> codes)
    : TsubomiError(std::move(message))
    , m_codes(std::move(codes))
{
}

bool DbError::isLockConflict() const
{
    return hasCode(isc_deadlock) || hasCode(isc_update_conflict) || hasCode(isc_lock_conflict);
}

QString DescribeDatabaseFailure(const QString& engineText, const QVector<long>& codes)
{
    QString sentence;
    // The cases are tried in order, and the write-access case also needs the engine's text to
    // match, because the privilege code alone covers other failures.
    if (codes.contains(isc_deadlock) || codes.contains(isc_update_conflict) || codes.contains(isc_lock_conflict)) {
        sentence = QStringLiteral("他の利用者が同じデータを更新中のため、処理できませんでした。"
                                  "しばらく待ってからやり直してください。");
    } else if (codes.contains(isc_no_priv) && engineText.contains(QStringLiteral("read-write access to database"))) {
        sentence = QStringLiteral("データベースファイルに書き込めません。"
                                  "ファイルが読み取り専用か、書き込みが許可されていません。");
    } else if (codes.contains(isc_network_error)) {
        sentence = QStringLiteral("データベースサーバーに接続できません。"
                                  "サーバーが動いているか、接続先を確かめてください。");
    }
    if (sentence.isEmpty())
        return engineText;
    return sentence + QStringLiteral("\r\n") + engineText;
}

namespace fb {

Firebird::IMaster* master()
{
    // A function-local static is initialised once, and thread-safely.
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider* provider()
{
    static Firebird::IProvider* p = master()->getDispatcher();
    return p;
}

Status::Status()
    : m_status(master()->getStatus())
    , m_wrapper(m_status)
{
}

Status::~Status()
{
    m_status->dispose();
}

bool Status::failed() const
{
    return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

void Status::check()
{
    if (failed())
        raise();
}

void Status::raise()
{
    char buffer[2048];
    const unsigned len = util()->formatStatus(buffer, sizeof buffer - 1, &m_wrapper);
    // The length is capped to the buffer whatever formatStatus returns.
    QString message = QString::fromUtf8(buffer, static_cast<int>(qMin<unsigned>(len, sizeof buffer - 1))).trimmed();
    QVector<long> codes;
    const intptr_t* v = m_wrapper.getErrors();
    // The vector holds pairs of kind and value ending at isc_arg_end; a cstring entry carries a
    // length and a pointer, so it takes three slots. Only gds entries are kept, in their order.
    while (v && *v != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == isc_arg_gds)
            codes << static_cast<long>(v[1]);
        if (kind == isc_arg_cstring)
            v += 3;
        else
            v += 2;
    }
    // The wrapper is reset so the same Status can be used again after the exception is caught.
    m_wrapper.init();
    throw DbError(DescribeDatabaseFailure(message, codes), codes);
}

} // namespace fb
} // namespace tsubomi
