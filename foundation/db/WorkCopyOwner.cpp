/*
 * Makes and reads the owner names that key the rows of a work-table copy, and deletes the copies
 * whose owner is proven gone. make asks the engine for the current attachment id and appends it,
 * with a load number counted up in this process, after the computer's name, cut so that the whole
 * name fits the column. removeAbandoned first lists a table's distinct owners, then reads the live
 * attachments through readAttachments. It deletes only the rows whose attachment, as attachmentOf
 * reads it, is no longer live, and the rows without an attachment only when no other program is
 * attached.
 */
#include "foundation/db/WorkCopyOwner.h"

#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/SystemUtil.h"

#include <QSet>

#include <atomic>

namespace tsubomi {

namespace {

const QChar kSeparator = QLatin1Char('~');
// The width of the owner column; make cuts the computer's name so that name plus suffix never
// exceed it.
const int kOwnerLength = 20; // W_MEISAI.CPU_NAME and its siblings

// One row giving this attachment's id, its user, its role and the database's owner; the user, role
// and owner decide whether the full attachment list is visible.
const QString kSelfSql = QStringLiteral(
    "select current_connection, current_user, current_role, (select MON$OWNER from MON$DATABASE) from RDB$DATABASE");
const QString kAttachmentsSql
    = QStringLiteral("select MON$ATTACHMENT_ID, MON$SYSTEM_FLAG from MON$ATTACHMENTS");

// Shared by every connection of the process; make pre-increments it, so the first load is numbered
// 1, and being atomic, two loads at once never get the same number.
std::atomic<qint64> g_loads{0};

// Only these three names are ever spliced into the SQL text built by removeAbandoned.
bool isWorkTable(const QString& table)
{
    return table == QLatin1String("W_MEISAI") || table == QLatin1String("W_YOSAN") || table == QLatin1String("W_KESSAN");
}

struct Attachments {
    // -1 until readAttachments stores the current connection's id.
    qint64 self = -1;
    QSet<qint64> live;
    bool seeAll = false; ///< the engine shows this user every attachment
    bool alone = false;  ///< no other program is attached
};

Attachments readAttachments(Connection& c)
{
    Attachments a;
    Statement self(c, kSelfSql);
    const Row me = self.query().rows.value(0);
    a.self = me.value(0).toLongLong();
    const QString user = me.value(1).toString().trimmed().toUpper();
    const QString role = me.value(2).toString().trimmed().toUpper();
    const QString owner = me.value(3).toString().trimmed().toUpper();
    // Names are compared trimmed and upper-cased, so padding or letter case does not hide SYSDBA,
    // the owner or the administrator role.
    a.seeAll = user == QLatin1String("SYSDBA") || user == owner || role == QLatin1String("RDB$ADMIN");
    Statement list(c, kAttachmentsSql);
    // Starts true and is cleared by any attachment that is not this one and has a system flag of
    // 0.
    a.alone = true;
    for (const Row& r : list.query().rows) {
        const qint64 id = r.value(0).toLongLong();
        a.live.insert(id);
        // The engine's own workers (garbage collector, cache writer) are no program.
        if (id != a.self && r.value(1).toInt() == 0)
            a.alone = false;
    }
    // An incomplete list proves nothing: a user who sees only their own attachment would otherwise
    // always look alone.
    a.alone = a.alone && a.seeAll;
    return a;
}

} // namespace

QString WorkCopyOwner::make(Connection& connection)
{
    Connection::Use hold(connection);
    Statement s(connection, QStringLiteral("select current_connection from RDB$DATABASE"));
    const qint64 attachment = s.query().rows.value(0).value(0).toLongLong();
    // Example: attachment 1000 is "rs" in base 36 and the first load is "1", giving "~rs.1", five
    // characters, so 15 of the computer's name are kept.
    const QString suffix = kSeparator + QString::number(attachment, 36) + QLatin1Char('.') + QString::number(++g_loads, 36);
    // qMax keeps the count for left() from going negative should the suffix alone fill the width;
    // the name is then the suffix only.
    return GetComputerNameText().left(qMax(0, kOwnerLength - int(suffix.size()))) + suffix;
}

qint64 WorkCopyOwner::attachmentOf(const QString& ownerName)
{
    // The last "~" is taken, so a computer name that holds one still parses.
    const int at = ownerName.lastIndexOf(kSeparator);
    if (at < 0)
        return -1;
    // Keeps the text between "~" and the ".", dropping the load number: "PC~rs.1" gives "rs",
    // which parses to 1000.
    const QString id = ownerName.mid(at + 1).section(QLatin1Char('.'), 0, 0);
    bool ok = false;
    const qint64 attachment = id.toLongLong(&ok, 36);
    // Text that does not parse in base 36, or a negative id, is treated like a name without an
    // attachment.
    return ok && attachment >= 0 ? attachment : -1;
}

QString WorkCopyOwner::lostRowsMessage()
{
    return QStringLiteral("入力中のデータの一部がデータベースから失われているため、保存できません。\r\n"
                          "「入力(表示)」から入力し直してください。");
}

qint64 WorkCopyOwner::removeAbandoned(Connection& connection, const QString& table)
{
    if (!isWorkTable(table))
        return 0;
    qint64 removed = 0;
    try {
        Connection::Use hold(connection);
        // The owners first: an owner listed then had attached before the attachments are read,
        // so a copy made in between by a program that has just attached is neither listed nor
        // taken for gone.
        Statement owners(connection, QStringLiteral("select distinct CPU_NAME from ") + table);
        const QVector<Row> listed = owners.query().rows;
        // With no copies in the table, the attachments are never read.
        if (listed.isEmpty())
            return 0;
        const Attachments a = readAttachments(connection);
        // Without the whole list, no copy can be proven gone.
        if (!a.seeAll)
            return 0;
        Statement remove(connection, QStringLiteral("delete from ") + table + QStringLiteral(" where (CPU_NAME = :CPU_NAME)"));
        for (const Row& r : listed) {
            const QString owner = r.value(0).toString();
            const qint64 attachment = attachmentOf(owner);
            // A copy with an attachment is gone when that id is not live; a copy without one is
            // gone only when this program is alone.
            const bool gone = attachment >= 0 ? !a.live.contains(attachment) : a.alone;
            if (!gone)
                continue;
            // One prepared delete is reused, with the owner bound anew for each listed name.
            remove.params().setValue(QStringLiteral("CPU_NAME"), owner);
            try {
                removed += remove.execute();
            } catch (const std::exception&) {
                // Someone else is removing the same copy: it goes either way.
            }
        }
    } catch (const std::exception&) {
    }
    // Any failure ends the sweep, and the count still includes the rows removed before it.
    return removed;
}

} // namespace tsubomi
