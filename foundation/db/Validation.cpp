#include "foundation/db/Validation.h"

#include "foundation/db/Connection.h"
#include "foundation/db/FbApi.h"

#include <ibase.h>

#include <QByteArray>
#include <QRegularExpression>

using namespace Firebird;

namespace tsubomi {

namespace {

/// The engine's code for the summary of a validation that found something.
constexpr long kValidationSummary = 335740952;

/// Releases a service handle (detaching it when the call sequence got that far).
struct ServiceHandle {
    IService* service = nullptr;
    ~ServiceHandle()
    {
        if (!service)
            return;
        fb::Status st;
        service->detach(&st);
        if (st.failed())
            service->release();
    }
};

struct XpbHandle {
    IXpbBuilder* xpb = nullptr;
    ~XpbHandle()
    {
        if (xpb)
            xpb->dispose();
    }
};

} // namespace

QStringList ValidateDatabaseFile(const QString& connectionString, const ServerAccount& account)
{
    if (!account.refusal.isEmpty())
        throw TsubomiError(account.refusal);
    // "server:path" and "server/port:path" go to that server's service manager; a bare path to
    // the embedded engine's.
    const bool server = Connection::isServerString(connectionString);
    const int colon = server ? int(connectionString.indexOf(QLatin1Char(':'))) : -1;
    const QString manager = server ? connectionString.left(colon + 1) + QStringLiteral("service_mgr") : QStringLiteral("service_mgr");
    const QString file = server ? connectionString.mid(colon + 1) : connectionString;

    fb::Status st;
    XpbHandle attach{fb::util()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0)};
    st.check();
    attach.xpb->insertTag(&st, isc_spb_utf8_filename);
    attach.xpb->insertString(&st, isc_spb_user_name, account.user.toUtf8().constData());
    if (!account.password.isEmpty())
        attach.xpb->insertString(&st, isc_spb_password, account.password.toUtf8().constData());
    // Never fall back silently from the embedded engine to a server, or the other way round.
    attach.xpb->insertString(&st, isc_spb_config, server ? "Providers=Remote" : "Providers=Engine12");
    st.check();
    ServiceHandle handle;
    handle.service = fb::provider()->attachServiceManager(&st, manager.toUtf8().constData(), attach.xpb->getBufferLength(&st),
                                                          attach.xpb->getBuffer(&st));
    st.check();

    XpbHandle start{fb::util()->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0)};
    st.check();
    start.xpb->insertTag(&st, isc_action_svc_repair);
    start.xpb->insertString(&st, isc_spb_dbname, file.toUtf8().constData());
    // Validate every page and record (full), read only (check): nothing is mended or swept.
    start.xpb->insertInt(&st, isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full | isc_spb_rpr_check_db);
    st.check();
    // The service says nothing for a sound file. What it found comes as its output or as the
    // failure of the run (at its start or at a later question, as the engine pleases): the
    // summary ("Summary of validation errors" and a count per kind of error and warning).
    QStringList found;
    auto summary = [&found](const DbError& e) {
        if (!e.hasCode(kValidationSummary))
            throw e;
        for (const QString& line : e.message().split(QLatin1Char('\n'))) {
            const QString text = line.simplified(); // the engine aligns its counts with tabs
            if (!text.isEmpty())
                found << text;
        }
    };
    handle.service->start(&st, start.xpb->getBufferLength(&st), start.xpb->getBuffer(&st));
    try {
        st.check();
    } catch (const DbError& e) {
        summary(e);
        return found;
    }
    const unsigned char wanted[] = {isc_info_svc_line};
    QByteArray buffer(16 * 1024, Qt::Uninitialized);
    for (;;) {
        handle.service->query(&st, 0, nullptr, sizeof wanted, wanted, static_cast<unsigned>(buffer.size()),
                              reinterpret_cast<unsigned char*>(buffer.data()));
        try {
            st.check();
        } catch (const DbError& e) {
            summary(e);
            break;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(buffer.constData());
        if (*p != isc_info_svc_line)
            break;
        const int length = p[1] | (p[2] << 8);
        if (length == 0)
            break;
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(p + 3), length).simplified();
        if (!line.isEmpty())
            found << line;
    }
    return found;
}

bool ValidationFoundErrors(const QStringList& findings)
{
    static const QRegularExpression count(QStringLiteral("(errors|warnings)\\s*:\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    bool counted = false;
    for (const QString& line : findings) {
        const QRegularExpressionMatch m = count.match(line);
        if (!m.hasMatch())
            continue;
        counted = true;
        if (m.captured(1).compare(QLatin1String("errors"), Qt::CaseInsensitive) == 0 && m.captured(2).toLongLong() > 0)
            return true;
    }
    return !counted && !findings.isEmpty();
}

} // namespace tsubomi
