#pragma once

#include "foundation/db/Connection.h"
#include "foundation/db/Statement.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sys/stat.h>

namespace tsubomi::test {

/// Runs statements on a database file with a connection of its own, closed afterwards.
inline void runOn(const QString& file, const QStringList& statements)
{
    Connection c;
    c.setDatabase(file);
    for (const QString& sql : statements)
        Statement(c, sql).execute();
}

/// The first column of every row of a query on a database file, as text.
inline QStringList readFrom(const QString& file, const QString& sql)
{
    Connection c;
    c.setDatabase(file);
    Statement s(c, sql);
    QStringList out;
    for (const auto& row : s.query().rows)
        out << (row.value(0).isNull() ? QStringLiteral("<null>") : row.value(0).toString());
    return out;
}

/// Names the organization in the database's management row and stamps it with a year, so that two
/// copies of one organization can be told apart.
inline void labelDatabase(const QString& file, const QString& organization, int year)
{
    runOn(file, {QStringLiteral("update KANRI set DANTAIMEI = '%1', NENDO = %2 where KY = 1").arg(organization).arg(year)});
}

/// Adds ledger lines numbered from first.
inline void addLedgerLines(const QString& file, int first, int count)
{
    QStringList sql;
    for (int i = first; i < first + count; ++i) {
        sql << QStringLiteral("insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, TEKIYO, KAMOKU, SYUNYU) "
                              "values (%1, 0, 2026, '20260501', '会費', 1001, 1000)")
                   .arg(i);
    }
    runOn(file, sql);
}

/// Adds count ledger lines numbered from first in one statement (count up to 10,000), each with a
/// long description, to make a database of some size.
inline void addManyLedgerLines(const QString& file, int first, int count)
{
    runOn(file, {QStringLiteral("insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, TEKIYO, KAMOKU, SYUNYU)\n"
                                "with recursive n(i) as (select 0 from rdb$database union all select i + 1 from n where i < 99)\n"
                                "select %1 + a.i * 100 + b.i, 0, 2026, '20260501', '会費　' || (a.i * 100 + b.i) || '　%3', 1001, 1000\n"
                                "from n a cross join n b where a.i * 100 + b.i < %2")
                     .arg(first)
                     .arg(count)
                     .arg(QString(20, QChar(0x3042)))});
}

inline QByteArray fileDigest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

/// Zeroes the first data page of a table, as a failing disk may: the page's header says which table
/// it belongs to (page type 5 at byte 0, the table's number at byte 20; the page size is in the
/// database header at byte 16). False when no such page was found.
inline bool zeroFirstDataPage(const QString& file, const QString& table)
{
    const int relation = readFrom(file, QStringLiteral("select RDB$RELATION_ID from RDB$RELATIONS where RDB$RELATION_NAME = '%1'")
                                            .arg(table))
                             .value(0)
                             .toInt();
    QFile f(file);
    if (relation <= 0 || !f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = f.read(18);
    const int pageSize = quint8(header.at(16)) | (quint8(header.at(17)) << 8);
    if (pageSize < 1024)
        return false;
    for (qint64 page = 1; page * pageSize < f.size(); ++page) {
        f.seek(page * pageSize);
        const QByteArray head = f.read(22);
        if (head.size() == 22 && head.at(0) == 5 && (quint8(head.at(20)) | (quint8(head.at(21)) << 8)) == relation) {
            f.seek(page * pageSize);
            return f.write(QByteArray(pageSize, '\0')) == pageSize && f.flush();
        }
    }
    return false;
}

} // namespace tsubomi::test
