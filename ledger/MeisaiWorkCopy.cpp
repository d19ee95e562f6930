/*
 * Keeps a working copy of one fiscal year's MEISAI lines in W_MEISAI, filed under the key of one
 * load (computer name and load time), and puts it back in place of the year's lines on save. Each
 * SQL text below is bound to one QueryDataSet in the constructor. setKey must come first, because
 * setKeyParams fills CPU_NAME, JIKOKU and Nendo from the stored key before each statement runs.
 * load notes the year's save count and row count. writeLine and deleteLine keep m_rows in step
 * through countRows, and save checks both counts before replacing MEISAI and moving the save count
 * on.
 */
#include "ledger/MeisaiWorkCopy.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/FbApi.h"
#include "foundation/db/WorkCopyOwner.h"
#include "foundation/platform/Errors.h"

#include <QThread>

namespace tsubomi {

namespace {

// Copies every division's lines of the year under this load's key, with MMDD taken as characters 5
// to 8 of HIZUKE; KOUSIN_FLAG is left out, so loaded rows get the column's default.
const QString kLoadSql = QStringLiteral(
    "insert into W_MEISAI\r\n(\r\n CPU_NAME,\r\n JIKOKU,\r\n SEQ_NO,\r\n KAIKEI_KUBUN,\r\n NENDO,\r\n HIZUKE,\r\n "
    "MMDD,\r\n AITE,\r\n TEKIYO,\r\n KAMOKU,\r\n SYUNYU,\r\n SISYUTSU\r\n)\r\n\r\nselect\r\n :CPU_NAME,\r\n :JIKOKU,\r\n "
    "SEQ_NO,\r\n KAIKEI_KUBUN,\r\n NENDO,\r\n HIZUKE,\r\n substring(HIZUKE from 5 for 4),\r\n AITE,\r\n TEKIYO,\r\n "
    "KAMOKU,\r\n SYUNYU,\r\n SISYUTSU\r\nfrom MEISAI\r\nwhere\r\n (NENDO = :Nendo)");
// Deletes by line number within this copy; a mirror line shares its line's SEQ_NO, so this removes
// the line and its mirror together.
const QString kLineDeleteSql = QStringLiteral(
    "delete from W_MEISAI\r\nwhere\r\n (CPU_NAME= :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n (SEQ_NO = :SEQ_NO)");
// The parameter names match kLineColumns one for one, which writeLine relies on when it fills them
// by name.
const QString kLineInsertSql = QStringLiteral(
    "insert into W_MEISAI\r\n(\r\n CPU_NAME,\r\n JIKOKU,\r\n SEQ_NO,\r\n KAIKEI_KUBUN,\r\n NENDO,\r\n HIZUKE,\r\n "
    "MMDD,\r\n AITE,\r\n TEKIYO,\r\n KAMOKU,\r\n SYUNYU,\r\n SISYUTSU,\r\n KOUSIN_FLAG\r\n)\r\nvalues\r\n(\r\n "
    ":CPU_NAME,\r\n :JIKOKU,\r\n :SEQ_NO,\r\n :KAIKEI_KUBUN,\r\n :NENDO,\r\n :HIZUKE,\r\n :MMDD,\r\n :AITE,\r\n "
    ":TEKIYO,\r\n :KAMOKU,\r\n :SYUNYU,\r\n :SISYUTSU,\r\n :KOUSIN_FLAG\r\n)");
// Removes every row of this load's copy, whatever its division.
const QString kCopyDeleteSql
    = QStringLiteral("delete from W_MEISAI\r\nwhere\r\n (CPU_NAME= :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)");
// Removes all of the year's stored lines; save runs it just before kSaveInsertSql, in the same
// transaction.
const QString kSaveDeleteSql = QStringLiteral("delete from MEISAI\r\nwhere\r\n (NENDO= :Nendo)");
// Only the ledger columns go back to MEISAI; the copy's key columns, MMDD and KOUSIN_FLAG stay
// behind.
const QString kSaveInsertSql = QStringLiteral(
    "insert into MEISAI\r\n(\r\n SEQ_NO,\r\n KAIKEI_KUBUN,\r\n NENDO,\r\n HIZUKE,\r\n AITE,\r\n TEKIYO,\r\n KAMOKU,\r\n "
    "SYUNYU,\r\n SISYUTSU\r\n)\r\n\r\nselect\r\n SEQ_NO,\r\n KAIKEI_KUBUN,\r\n NENDO,\r\n HIZUKE,\r\n AITE,\r\n TEKIYO,\r\n "
    "KAMOKU,\r\n SYUNYU,\r\n SISYUTSU\r\nfrom W_MEISAI\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)");
const QString kMaxSeq1Sql = QStringLiteral("select\r\n max(SEQ_NO) as SEQ_NO\r\nfrom MEISAI");
// No key filter, so numbers already drawn by any open copy on any computer count towards the
// maximum.
const QString kMaxSeq2Sql = QStringLiteral("select\r\n max(SEQ_NO) as SEQ_NO\r\nfrom W_MEISAI");
// Sums are 64-bit: a year may move more than 2,147,483,647 yen.
const QString kCarryOverSql = QStringLiteral(
    "select\r\n KU.KAIKEI_KUBUN,\r\n cast(sum(case when (BU.SYUSI_KUBUN = 1) then KU.KURIKOSI else KU.KURIKOSI * -1 end) "
    "as bigint) as KURIKOSI\r\n\r\nfrom\r\n (\r\n select\r\n  KAIKEI_KUBUN,\r\n  KAMOKU,\r\n  YOSAN as KURIKOSI \r\n "
    "from YOSAN\r\n where\r\n  (NENDO = :NENDO1)\r\n  and\r\n  (KAMOKU = 100)\r\n union\r\n select\r\n  KAIKEI_KUBUN,\r\n  "
    "KAMOKU,\r\n  KURIKOSI\r\n from KURIKOSI\r\n where\r\n  (NENDO = :NENDO2)\r\n ) as KU\r\n\r\ninner join KAMOKU KA\r\n "
    "on (KA.CD = KU.KAMOKU)\r\n\r\ninner join BUNRUI BU\r\n on (BU.CD = KA.BUNRUI)\r\n\r\nwhere\r\n (KU.KAIKEI_KUBUN = "
    ":KAIKEI_KUBUN)\r\n\r\ngroup by\r\n KU.KAIKEI_KUBUN\r\n \r\norder by\r\n KU.KAIKEI_KUBUN");
// Sums over every line of one division in this copy; with no lines the sums are null, which
// number() reads as 0.
const QString kTotalsSql = QStringLiteral(
    "select\r\n cast(sum(SYUNYU) as bigint) as SYUNYU,\r\n cast(sum(SISYUTSU) as bigint) as SISYUTSU\r\nfrom W_MEISAI W\r\n"
    "where\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n (KAIKEI_KUBUN = :KAIKEI_KUBUN)");
// Taking this row's lock in the transaction that draws a line number makes a second computer
// drawing at the same moment wait for the first number to be written.
const QString kSeqLockSql = QStringLiteral("select KY from KANRI where (KY = 1) with lock");
// Mirrors share their line's number, so a count above 0 means the number also exists in another
// division.
const QString kMirrorCheckSql = QStringLiteral(
    "select count(*) from W_MEISAI\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n "
    "(SEQ_NO = :SEQ_NO)\r\n and\r\n (KAIKEI_KUBUN <> :KAIKEI_KUBUN)");
// The year's save count: read at the load, locked and moved on by every save.
const QString kKousinSql = QStringLiteral("select KOUSIN_NO from MEISAI_KOUSIN\r\nwhere\r\n (NENDO = :Nendo)");
// The row lock lasts until the save's transaction ends, so a second save of the same year waits
// here.
const QString kKousinLockSql
    = QStringLiteral("select KOUSIN_NO from MEISAI_KOUSIN\r\nwhere\r\n (NENDO = :Nendo)\r\nwith lock");
// A year's count row starts at 0, the same value readSaves reports for a year that has no row.
const QString kKousinInsertSql
    = QStringLiteral("insert into MEISAI_KOUSIN\r\n(\r\n NENDO,\r\n KOUSIN_NO\r\n)\r\nvalues\r\n(\r\n :Nendo,\r\n 0\r\n)");
const QString kKousinUpdateSql
    = QStringLiteral("update MEISAI_KOUSIN\r\nset\r\n KOUSIN_NO = :KOUSIN_NO\r\nwhere\r\n (NENDO = :Nendo)");
// Only rows written with KOUSIN_FLAG above 0 qualify; rows copied in by load leave that column
// unset.
const QString kPostedLinesSql = QStringLiteral(
    "select SEQ_NO, KAIKEI_KUBUN, HIZUKE, KAMOKU, SYUNYU, SISYUTSU from W_MEISAI\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n"
    " and\r\n (JIKOKU = :JIKOKU)\r\n and\r\n (KAIKEI_KUBUN <> :KAIKEI_KUBUN)\r\n and\r\n (KOUSIN_FLAG > 0)\r\n"
    "order by KAIKEI_KUBUN, HIZUKE, SEQ_NO");

// Each name is both a field read from the line's DataSet and a parameter of kLineInsertSql.
const QStringList kLineColumns = {
    QStringLiteral("CPU_NAME"), QStringLiteral("JIKOKU"), QStringLiteral("SEQ_NO"), QStringLiteral("KAIKEI_KUBUN"),
    QStringLiteral("NENDO"), QStringLiteral("HIZUKE"), QStringLiteral("MMDD"), QStringLiteral("AITE"),
    QStringLiteral("TEKIYO"), QStringLiteral("KAMOKU"), QStringLiteral("SYUNYU"), QStringLiteral("SISYUTSU"),
    QStringLiteral("KOUSIN_FLAG"),
};

// Null reads as 0; for example, max(SEQ_NO) over an empty table gives 1 as the first line number.
qint64 number(const QVariant& v)
{
    return v.isNull() ? 0 : v.toLongLong();
}

} // namespace

// The connection is held by reference and shared by all of the statements, so it must outlive this
// object.
MeisaiWorkCopy::MeisaiWorkCopy(Connection& connection)
    : m_connection(connection)
{
    auto make = [&connection](const char* name, const QString& sql) {
        return std::make_unique<QueryDataSet>(QLatin1String(name), connection, sql);
    };
    SQLDataSet0 = make("SQLDataSet0", kLoadSql);
    wMeisaiDeleteSQL = make("wMeisaiDeleteSQL", kLineDeleteSql);
    wMeisaiInsertSQL = make("wMeisaiInsertSQL", kLineInsertSql);
    WkDeleteSQL = make("WkDeleteSQL", kCopyDeleteSql);
    MeisaiDelteSQL = make("MeisaiDelteSQL", kSaveDeleteSql);
    MeisaiInsertSQL = make("MeisaiInsertSQL", kSaveInsertSql);
    MaxSeqSQL1 = make("MaxSeqSQL1", kMaxSeq1Sql);
    MaxSeqSQL2 = make("MaxSeqSQL2", kMaxSeq2Sql);
    KurikosiSQL = make("KurikosiSQL", kCarryOverSql);
    ZandakaSQL = make("ZandakaSQL", kTotalsSql);
    SeqLockSQL = make("SeqLockSQL", kSeqLockSql);
    MirrorCheckSQL = make("MirrorCheckSQL", kMirrorCheckSql);
    KousinSQL = make("KousinSQL", kKousinSql);
    KousinLockSQL = make("KousinLockSQL", kKousinLockSql);
    KousinInsertSQL = make("KousinInsertSQL", kKousinInsertSql);
    KousinUpdateSQL = make("KousinUpdateSQL", kKousinUpdateSql);
    PostedLinesSQL = make("PostedLinesSQL", kPostedLinesSql);
}

MeisaiWorkCopy::~MeisaiWorkCopy() = default;

// Must be called before any statement runs; drop treats an empty jikoku as "no copy".
void MeisaiWorkCopy::setKey(const QString& cpuName, const QString& jikoku, int nendo)
{
    m_cpuName = cpuName;
    m_jikoku = jikoku;
    m_nendo = nendo;
}

// Sets only those key parameters that the statement declares, so one helper serves every
// statement; callers set SEQ_NO or KAIKEI_KUBUN afterwards.
void MeisaiWorkCopy::setKeyParams(QueryDataSet& q)
{
    Params& p = q.params();
    if (p.contains(QStringLiteral("CPU_NAME")))
        p.setValue(QStringLiteral("CPU_NAME"), m_cpuName);
    if (p.contains(QStringLiteral("JIKOKU")))
        p.setValue(QStringLiteral("JIKOKU"), m_jikoku);
    if (p.contains(QStringLiteral("Nendo")))
        p.setValue(QStringLiteral("Nendo"), m_nendo);
}

void MeisaiWorkCopy::load()
{
    // The count before the lines: a save that comes in between makes the copy look older than it
    // is (a needless question at its save), never newer (a save that would pass unasked).
    m_loadedSaves = readSaves();
    setKeyParams(*SQLDataSet0);
    DataSetExecSQL(*SQLDataSet0);
    // This becomes the row count that save expects kSaveInsertSql to copy back.
    m_rows = SQLDataSet0->rowsAffected();
}

void MeisaiWorkCopy::drop()
{
    // Without a key there is no copy to remove.
    if (m_jikoku.isEmpty())
        return;
    setKeyParams(*WkDeleteSQL);
    DataSetExecSQL(*WkDeleteSQL);
    // Set directly rather than through countRows, so the reset is not deferred to a commit.
    m_rows = 0;
}

qint64 MeisaiWorkCopy::removeAbandoned()
{
    return WorkCopyOwner::removeAbandoned(m_connection, QStringLiteral("W_MEISAI"));
}

// A year without a MEISAI_KOUSIN row counts as never saved (0).
qint64 MeisaiWorkCopy::readSaves()
{
    setKeyParams(*KousinSQL);
    DataSetClose(*KousinSQL);
    DataSetOpen(*KousinSQL);
    const qint64 saves = KousinSQL->isEmpty() ? 0 : number(KousinSQL->value(0));
    DataSetClose(*KousinSQL);
    return saves;
}

// Inside a transaction the delta applies only on commit, so a rollback leaves m_rows matching the
// table. For example, a new line with a mirror adds 2 only once committed.
void MeisaiWorkCopy::countRows(qint64 delta)
{
    if (!m_connection.inTransaction()) {
        m_rows += delta;
        return;
    }
    m_connection.atTransactionEnd([this, delta](bool committed) {
        if (committed)
            m_rows += delta;
    });
}

int MeisaiWorkCopy::drawSeqNo()
{
    // The lock is held only for a moment by whoever draws: wait for it briefly rather than
    // troubling the user with a retry question.
    for (int attempt = 0;; ++attempt) {
        try {
            // Opening the query takes the KANRI row lock until the transaction ends; only the lock
            // is wanted, so the result is closed at once.
            SeqLockSQL->close();
            SeqLockSQL->open();
            SeqLockSQL->close();
            break;
        } catch (const DbError& e) {
            // Other errors are rethrown at once; a lock conflict is retried with 20 ms pauses, for
            // 51 tries in all.
            if (!e.isLockConflict() || attempt >= 50)
                throw;
            QThread::msleep(20);
        }
    }
    DataSetClose(*MaxSeqSQL1);
    DataSetOpen(*MaxSeqSQL1);
    const qint64 a = number(MaxSeqSQL1->value(0));
    DataSetClose(*MaxSeqSQL1);
    DataSetClose(*MaxSeqSQL2);
    DataSetOpen(*MaxSeqSQL2);
    const qint64 b = number(MaxSeqSQL2->value(0));
    DataSetClose(*MaxSeqSQL2);
    // For example, MEISAI at 120 and the work copies at 125 give 126; both tables empty give 1.
    return static_cast<int>(std::max(a, b) + 1);
}

void MeisaiWorkCopy::writeLine(const DataSet& line, const MirrorPlan& mirror)
{
    setKeyParams(*wMeisaiDeleteSQL);
    wMeisaiDeleteSQL->params().setValue(QStringLiteral("SEQ_NO"), line.value(QStringLiteral("SEQ_NO")));
    DataSetExecSQL(*wMeisaiDeleteSQL);
    // Starts negative with the rows removed: 2 for a line that had a mirror, 0 for a new line.
    qint64 delta = -wMeisaiDeleteSQL->rowsAffected();
    Params& p = wMeisaiInsertSQL->params();
    // The insert's CPU_NAME and JIKOKU come from the line's own fields here, not from setKey.
    for (const QString& column : kLineColumns)
        p.setValue(column, line.value(column));
    DataSetExecSQL(*wMeisaiInsertSQL);
    delta += wMeisaiInsertSQL->rowsAffected();
    // The mirror insert reuses the parameters already set, so number, dates, texts and KOUSIN_FLAG
    // carry over; only division, item and amounts change.
    if (mirror.need == MirrorPlan::Mirror) {
        // A receipt on one side is a payment on the other.
        p.setValue(QStringLiteral("KAIKEI_KUBUN"), mirror.division);
        p.setValue(QStringLiteral("KAMOKU"), mirror.item);
        // The amounts swap sides: a receipt of 5000 is written as a payment of 5000 in the mirror.
        p.setValue(QStringLiteral("SYUNYU"), line.value(QStringLiteral("SISYUTSU")));
        p.setValue(QStringLiteral("SISYUTSU"), line.value(QStringLiteral("SYUNYU")));
        DataSetExecSQL(*wMeisaiInsertSQL);
        delta += wMeisaiInsertSQL->rowsAffected();
    }
    // For example, editing a mirrored line removes 2 rows and writes 2, giving a delta of 0.
    countRows(delta);
}

// The shared number removes the line and its mirror in one statement.
void MeisaiWorkCopy::deleteLine(int seqNo)
{
    setKeyParams(*wMeisaiDeleteSQL);
    wMeisaiDeleteSQL->params().setValue(QStringLiteral("SEQ_NO"), seqNo);
    DataSetExecSQL(*wMeisaiDeleteSQL);
    countRows(-wMeisaiDeleteSQL->rowsAffected());
}

bool MeisaiWorkCopy::hasMirror(int seqNo, int division)
{
    setKeyParams(*MirrorCheckSQL);
    MirrorCheckSQL->params().setValue(QStringLiteral("SEQ_NO"), seqNo);
    MirrorCheckSQL->params().setValue(QStringLiteral("KAIKEI_KUBUN"), division);
    DataSetClose(*MirrorCheckSQL);
    DataSetOpen(*MirrorCheckSQL);
    const bool found = MirrorCheckSQL->value(0).toInt() > 0;
    DataSetClose(*MirrorCheckSQL);
    return found;
}

// The order matters: the lock and count check come before any write, so a refused save changes
// nothing.
void MeisaiWorkCopy::save(qint64 accepted)
{
    // The year's count row is locked for the rest of the transaction: a second save of the year
    // meets the lock at once and waits for nothing. A year never saved gets its row here, which a
    // second first save meets as well.
    setKeyParams(*KousinLockSQL);
    DataSetClose(*KousinLockSQL);
    DataSetOpen(*KousinLockSQL);
    const bool counted = !KousinLockSQL->isEmpty();
    const qint64 saves = counted ? number(KousinLockSQL->value(0)) : 0;
    DataSetClose(*KousinLockSQL);
    // The new row also carries the lock: a second first save of the same year meets it.
    if (!counted) {
        setKeyParams(*KousinInsertSQL);
        DataSetExecSQL(*KousinInsertSQL);
    }
    // Passes when the count is unchanged since the load or equals `accepted`; the default of -1
    // matches no count. For example, loaded 3 and found 4 raises SavedMeanwhile{4}, and save(4)
    // then passes.
    if (saves != m_loadedSaves && saves != accepted)
        throw SavedMeanwhile{saves};

    setKeyParams(*MeisaiDelteSQL);
    DataSetExecSQL(*MeisaiDelteSQL);
    setKeyParams(*MeisaiInsertSQL);
    DataSetExecSQL(*MeisaiInsertSQL);
    // Rows of the copy removed behind the window's back (by another program taking it for
    // abandoned) would be lines lost from the year.
    if (MeisaiInsertSQL->rowsAffected() != m_rows)
        throw TsubomiError(WorkCopyOwner::lostRowsMessage());

    setKeyParams(*KousinUpdateSQL);
    // For example, a count found at 4 is stored as 5.
    KousinUpdateSQL->params().setValue(QStringLiteral("KOUSIN_NO"), saves + 1);
    DataSetExecSQL(*KousinUpdateSQL);
    // The loaded count moves on only when the save commits, so a rolled-back save is retried
    // against the old count.
    m_connection.atTransactionEnd([this, saves](bool committed) {
        if (committed)
            m_loadedSaves = saves + 1;
    });
}

qint64 MeisaiWorkCopy::carryOver(int division)
{
    Params& p = KurikosiSQL->params();
    // Both halves of the union are read for this copy's year.
    p.setValue(QStringLiteral("NENDO1"), m_nendo);
    p.setValue(QStringLiteral("NENDO2"), m_nendo);
    p.setValue(QStringLiteral("KAIKEI_KUBUN"), division);
    DataSetClose(*KurikosiSQL);
    DataSetOpen(*KurikosiSQL);
    // No rows for the division gives 0.
    const qint64 amount = KurikosiSQL->isEmpty() ? 0 : number(KurikosiSQL->value(QStringLiteral("KURIKOSI")));
    DataSetClose(*KurikosiSQL);
    return amount;
}

// Runs over the work copy, so it includes lines posted but not yet saved.
MeisaiWorkCopy::Totals MeisaiWorkCopy::totals(int division)
{
    setKeyParams(*ZandakaSQL);
    ZandakaSQL->params().setValue(QStringLiteral("KAIKEI_KUBUN"), division);
    DataSetClose(*ZandakaSQL);
    DataSetOpen(*ZandakaSQL);
    Totals t{number(ZandakaSQL->value(QStringLiteral("SYUNYU"))), number(ZandakaSQL->value(QStringLiteral("SISYUTSU")))};
    DataSetClose(*ZandakaSQL);
    return t;
}

QVector<QVector<QVariant>> MeisaiWorkCopy::postedLinesOutside(int shown)
{
    setKeyParams(*PostedLinesSQL);
    PostedLinesSQL->params().setValue(QStringLiteral("KAIKEI_KUBUN"), shown);
    DataSetClose(*PostedLinesSQL);
    DataSetOpen(*PostedLinesSQL);
    QVector<QVector<QVariant>> lines;
    // Each row keeps the select's column order: SEQ_NO, KAIKEI_KUBUN, HIZUKE, KAMOKU, SYUNYU,
    // SISYUTSU.
    for (const auto& row : PostedLinesSQL->rows())
        lines << row;
    DataSetClose(*PostedLinesSQL);
    return lines;
}

} // namespace tsubomi
