/*
 * Brings an organization's database up to kCurrentVersion at login. run() first undoes an upgrade
 * left unfinished, then reads or infers the stored version and refuses a database newer than the
 * program. Otherwise it closes the connection, takes a safety copy and writes a mark for it, then
 * runs each ladder level above the version; a step is skipped when its check finds it already
 * applied. A mark is a "<copy>.upgrading" file in the upgrade folder whose first line is the
 * database's canonical path. On failure the error log is written, the copy is put back and the
 * mark removed; on success the file is flushed and the mark removed.
 */
#include "organizations/SchemaUpgrade.h"

#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/SchemaAdditions.h"
#include "foundation/db/SchemaInfo.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/Leftovers.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tsubomi {

// Written to KANRI.DB_VERSION after a full ladder run. It equals the last level's target in
// ladder(), so an upgraded database reads as current from then on.
const QString SchemaUpgrade::kCurrentVersion = QStringLiteral("1.0.3.0");

namespace {

// The statements of the ladder, as they have always been run.
const QString HyojiKubunSyuseiSQL = QStringLiteral(
    "update HYOUJI_KUBUN\r\n set MEISYO = case when (CD = 0) then '集計しない' else '集計する' end");
const QString SQLDataSet2 = QStringLiteral(
    "alter TABLE NENDO\r\n add YOSAN_YAKUSYOKU        VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    " add YOSAN_DAIHYOSYA        VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    " add YOSAN_KAIKEI_YAKUSYOKU VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    " add YOSAN_KAIKEI1          VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    " add YOSAN_KAIKEI2          VARCHAR(10) CHARACTER SET UNICODE_FSS;");
const QString SQLDataSet3 = QStringLiteral(
    "update NENDO\r\nset\r\n YOSAN_YAKUSYOKU = YAKUSYOKU,\r\n YOSAN_DAIHYOSYA = DAIHYOSYA,\r\n"
    " YOSAN_KAIKEI_YAKUSYOKU = KAIKEI_YAKUSYOKU,\r\n YOSAN_KAIKEI1 = KAIKEI1,\r\n YOSAN_KAIKEI2 = KAIKEI2;");
const QString SQLDataSet4 = QStringLiteral(
    "CREATE TABLE KURIKOSI\r\n(\r\n  NENDO           INTEGER NOT NULL,\r\n  KAIKEI_KUBUN    INTEGER NOT NULL,\r\n"
    "  KAMOKU          INTEGER NOT NULL,\r\n  KURIKOSI        INTEGER,\r\nPRIMARY KEY (NENDO, KAIKEI_KUBUN, KAMOKU)\r\n);");
const QString SQLDataSet5 = QStringLiteral(
    "alter TABLE KAMOKU\r\n alter MEISYO type VARCHAR(15) CHARACTER SET UNICODE_FSS;");
const QString SQLDataSet6 = QStringLiteral(
    "CREATE TABLE GENKIN_ZAN\r\n(\r\n  HIZUKE          VARCHAR(8) CHARACTER SET ASCII NOT NULL,\r\n"
    "  GENKIN          INTEGER,\r\n  YOKIN           INTEGER,\r\n  SYONIN          INTEGER,\r\nPRIMARY KEY (HIZUKE)\r\n);");
// Whether this drop ran in the current upgrade decides whether the new AITE table is created.
const QString SQLDataSet7 = QStringLiteral("drop table AITE");
const QString SQLDataSet8 = QStringLiteral(
    "CREATE TABLE AITE\r\n(\r\n  MEISYO          VARCHAR(10) CHARACTER SET UNICODE_FSS NOT NULL,\r\n"
    "  FURIGANA        VARCHAR(20) CHARACTER SET UNICODE_FSS,\r\nPRIMARY KEY (MEISYO)\r\n)");
// Runs only when AITE was created in this same upgrade; it fills the table with the distinct
// non-null names from MEISAI.
const QString SQLDataSet9 = QStringLiteral(
    "insert into AITE\r\n(\r\n MEISYO\r\n)\r\nselect distinct AITE from MEISAI\r\n where (AITE is not null)\r\n order by AITE");
const QString SQLDataSet10 = QStringLiteral("CREATE INDEX IX_AITE_1\r\n ON AITE(FURIGANA, MEISYO)");
const QString SQLDataSet11 = QStringLiteral("alter table KANRI\r\n add DB_VERSION VARCHAR(20) CHARACTER SET ASCII");
const QString SQLDataSet12 = QStringLiteral(
    "CREATE TABLE CYUKAN_KESSAN_NENDO\r\n(\r\n  NENDO                INTEGER NOT NULL,\r\n"
    "  SIMEBI               VARCHAR(8)  CHARACTER SET ASCII NOT NULL,\r\n  KI                   INTEGER,\r\n"
    "  KISYUBI              VARCHAR(8)  CHARACTER SET ASCII,\r\n  KIMATSUBI            VARCHAR(8)  CHARACTER SET ASCII,\r\n"
    "  DANTAIMEI            VARCHAR(30) CHARACTER SET UNICODE_FSS,\r\n"
    "  YAKUSYOKU            VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  DAIHYOSYA            VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  YUBIN                VARCHAR(8)  CHARACTER SET ASCII,\r\n"
    "  JYUSYO               VARCHAR(30) CHARACTER SET UNICODE_FSS,\r\n"
    "  TEL                  VARCHAR(20) CHARACTER SET UNICODE_FSS,\r\n"
    "  FAX                  VARCHAR(20) CHARACTER SET UNICODE_FSS,\r\n"
    "  KAIKEI_YAKUSYOKU     VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  KAIKEI1              VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  KAIKEI2              VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  KANSA_YAKUSYOKU      VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  KANSA1               VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  KANSA2               VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n  NENGO_KUBUN          INTEGER,\r\n"
    "  YOSAN_COMMENT        VARCHAR(60) CHARACTER SET UNICODE_FSS,\r\n"
    "  YOSAN_HIZUKE         VARCHAR(20) CHARACTER SET UNICODE_FSS,\r\n"
    "  YOSAN_SYOMEI         VARCHAR(30) CHARACTER SET UNICODE_FSS,\r\n  YOSAN_COMMENT_KUBUN  INTEGER,\r\n"
    "  KESSAN_COMMENT       VARCHAR(60) CHARACTER SET UNICODE_FSS,\r\n"
    "  KESSAN_HIZUKE        VARCHAR(20) CHARACTER SET UNICODE_FSS,\r\n"
    "  KESSAN_SYOMEI        VARCHAR(30) CHARACTER SET UNICODE_FSS,\r\n  KESSAN_SYOMEI_KUBUN1 INTEGER,\r\n"
    "  KESSAN_SYOMEI_KUBUN2 INTEGER,\r\n  KESSAN_SYOMEI_KUBUN3 INTEGER,\r\n"
    "  KANSA_COMMENT        VARCHAR(60) CHARACTER SET UNICODE_FSS,\r\n"
    "  KANSA_HIZUKE         VARCHAR(20) CHARACTER SET UNICODE_FSS,\r\n  KANSA_SYOMEI_KUBUN1  INTEGER,\r\n"
    "  KANSA_SYOMEI_KUBUN2  INTEGER,\r\n  YOSAN_BIKOU          VARCHAR(60) CHARACTER SET UNICODE_FSS,\r\n"
    "  KESSAN_BIKOU         VARCHAR(60) CHARACTER SET UNICODE_FSS,\r\n"
    "  YOSANSYO_SYOKICHI    VARCHAR(20) CHARACTER SET UNICODE_FSS,\r\n"
    "  KESSANSYO_SYOKICHI   VARCHAR(20) CHARACTER SET UNICODE_FSS,\r\n"
    "  YOSAN_YAKUSYOKU        VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  YOSAN_DAIHYOSYA        VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  YOSAN_KAIKEI_YAKUSYOKU VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  YOSAN_KAIKEI1          VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\n"
    "  YOSAN_KAIKEI2          VARCHAR(10) CHARACTER SET UNICODE_FSS,\r\nPRIMARY KEY (NENDO, SIMEBI)\r\n);");
const QString SQLDataSet13 = QStringLiteral(
    "CREATE TABLE CYUKAN_KESSAN\r\n(\r\n  NENDO           INTEGER NOT NULL,\r\n"
    "  SIMEBI               VARCHAR(8)  CHARACTER SET ASCII NOT NULL,\r\n  KAIKEI_KUBUN    INTEGER NOT NULL,\r\n"
    "  KAMOKU          INTEGER NOT NULL,\r\n  JUNJYO          INTEGER,\r\n"
    "  TEKIYO          VARCHAR(30) CHARACTER SET UNICODE_FSS,\r\nPRIMARY KEY (NENDO, SIMEBI, KAIKEI_KUBUN, KAMOKU)\r\n);");
const QString SQLDataSet14 = QStringLiteral(
    "update BUNRUI\r\nset\r\n SAKUJYO_FUKA = case when (SAKUJYO_FUKA is null) then 0 else SAKUJYO_FUKA end,\r\n"
    " TOKUBETSU_KAIKEI = case when (TOKUBETSU_KAIKEI is null) then 0 else TOKUBETSU_KAIKEI end");
const QString SQLDataSet15 = QStringLiteral(
    "update KAMOKU\r\nset\r\n SAKUJYO_FUKA = case when (SAKUJYO_FUKA is null) then 0 else SAKUJYO_FUKA end,\r\n"
    " TOKUBETSU_CD = case when (TOKUBETSU_CD is null) then 0 else TOKUBETSU_CD end");
const QString SQLDataSet16 = QStringLiteral(
    "alter table NENDO\r\n add YOSAN_ZERO_PRINT    INTEGER,\r\n add KESSAN_ZERO_PRINT   INTEGER;");
const QString SQLDataSet17 = QStringLiteral(
    "update NENDO\r\n set YOSAN_ZERO_PRINT = 1,\r\n     KESSAN_ZERO_PRINT = 1;");
const QString SQLDataSet18 = QStringLiteral(
    "alter table CYUKAN_KESSAN_NENDO\r\n add YOSAN_ZERO_PRINT    INTEGER,\r\n add KESSAN_ZERO_PRINT   INTEGER;");
const QString SQLDataSet19 = QStringLiteral(
    "update CYUKAN_KESSAN_NENDO\r\n set YOSAN_ZERO_PRINT = 1,\r\n     KESSAN_ZERO_PRINT = 1;");
const QString SQLDataSet20 = QStringLiteral(
    "alter table TEKIYO\r\n alter KENSAKU_MOJI type VARCHAR(10) CHARACTER SET UNICODE_FSS;");
// Runs last in run(), so any earlier failure leaves the stored version unchanged.
const QString SetVersionSQL = QStringLiteral("update KANRI\r\n set DB_VERSION = :DbVersion");
const QString kAdditionsStep = QStringLiteral("追加テーブル作成");

QStringList versionParts(const QString& v)
{
    return v.trimmed().split(QLatin1Char('.'));
}

// The stamp has one-second resolution, so two copies made in the same second get the same base;
// safetyCopyPath counts up to tell them apart.
QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

/// Where the upgrade writes its safety copies and error logs (both go through here): beside the
/// program, or the user's data folder when the program folder cannot be written.
QString upgradeFolder()
{
    return programDataFolder();
}

// Appended to a safety copy's path to name its mark, e.g. "<copy>.FDB.upgrading".
const QString kMarkSuffix = QStringLiteral(".upgrading");

/// Flushes a file or a folder (a rename in it) to the disk, so that a power cut cannot undo it.
void syncToDisk(const QString& path)
{
    // Neither a failure to open nor the fsync result is reported to the caller.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// Removes the "<name>.part<pid>" files that a copy killed half-way left in a folder; names must
/// match the pattern, and a copy whose process still runs is left alone.
void removeHalfWrittenCopies(const QString& folder, const QRegularExpression& names)
{
    // Both callers' patterns capture the process id in a group named pid.
    RemoveFilesOfEndedProcesses(folder, names);
}

/// The marks of unfinished upgrades of a database (by its canonical path), oldest first.
QStringList marksOf(const QString& canonicalSource)
{
    QStringList marks;
    // canonicalFilePath() is empty for a file that does not exist, so a missing database has no
    // marks.
    if (canonicalSource.isEmpty())
        return marks;
    const QDir dir(upgradeFolder());
    // Marks are taken in file-name order; a name starts with the organization key and the
    // timestamp.
    for (const QString& name : dir.entryList({QStringLiteral("*") + kMarkSuffix}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        // A mark that cannot be read is treated as belonging to no database.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Only the first line is compared. writeMark writes exactly the path followed by '\n'.
        QByteArray first = f.readLine();
        if (first.endsWith('\n'))
            first.chop(1);
        if (QString::fromUtf8(first) == canonicalSource)
            marks << dir.filePath(name);
    }
    return marks;
}

/// Writes a mark (the database's canonical path) in full or not at all, and flushes it to the disk.
void writeMark(const QString& mark, const QString& canonicalSource)
{
    const QByteArray path = QFile::encodeName(mark);
    // The temporary name "<mark>.part<pid>" is what makeSafetyCopy's cleanup pattern matches after
    // a crash.
    const QByteArray tmp = path + ".part" + QByteArray::number(::getpid());
    const QByteArray text = canonicalSource.toUtf8() + '\n';
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A short write counts as a failure, just like a failed open or fsync; errno is read at once
    // so that later calls cannot change it.
    bool ok = fd >= 0 && ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size() && ::fsync(fd) == 0;
    int error = errno;
    // A close error replaces the error only when nothing failed before it, so the first failure's
    // errno is the one reported.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename replaces an existing mark in one step, so a reader sees either the old path or the
    // new one. RetargetUnfinishedUpgrade relies on this to rewrite a mark.
    if (ok && ::rename(tmp.constData(), path.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tmp.constData());
        throw TsubomiError(QStringLiteral("ファイル［") + QFileInfo(mark).fileName() + QStringLiteral("］の作成中にエラー(")
                           + QString::number(error) + QStringLiteral(")が発生しました。"));
    }
    // Flushes the folder so that the rename itself survives a power cut.
    syncToDisk(QFileInfo(mark).absolutePath());
}

void removeMark(const QString& mark)
{
    // A mark that is already gone is not an error; the function throws only when the file still
    // exists after the remove failed.
    if (!QFile::remove(mark) && QFileInfo::exists(mark)) {
        throw TsubomiError(QStringLiteral("ファイル［") + QFileInfo(mark).fileName()
                           + QStringLiteral("］を削除できませんでした。"));
    }
}

/// The safety copy's name begins with the organization's key; a key that is no plain name (a
/// settings file written by hand: "../../x") must not steer the copy out of its folder.
QString safetyCopyPath(const QString& organizationName)
{
    // Gives "<folder><key><stamp>"; a key that is not a plain name is replaced by "TSUBOMI".
    const QString base = upgradeFolder()
                       + (IsPlainOrganizationName(organizationName) ? organizationName : QStringLiteral("TSUBOMI")) + stamp();
    QString path = base + QStringLiteral(".FDB");
    // Never over another copy, least of all one that an unfinished upgrade still needs.
    for (int n = 1; QFileInfo::exists(path) || QFileInfo::exists(path + kMarkSuffix); ++n)
        path = base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".FDB");
    return path;
}

} // namespace

QString SchemaUpgrade::UnfinishedUpgradeCopy(const QString& databaseFile)
{
    // Returns the first marked copy of this database, or an empty string when there is no mark or
    // the database file is missing.
    const QStringList marks = marksOf(QFileInfo(databaseFile).canonicalFilePath());
    // Removing ".upgrading" from the mark's path gives the path of the copy.
    return marks.isEmpty() ? QString() : marks.first().chopped(kMarkSuffix.size());
}

void SchemaUpgrade::RetargetUnfinishedUpgrade(const QString& canonicalFrom, const QString& canonicalTo)
{
    // With an empty target every mark of the source is removed, as OrganizationInstall::commit
    // does when a database is replaced. Otherwise each mark is rewritten to name the new path.
    for (const QString& mark : marksOf(canonicalFrom)) {
        if (canonicalTo.isEmpty())
            removeMark(mark);
        else
            writeMark(mark, canonicalTo);
    }
    // The folder is flushed even when no mark matched.
    syncToDisk(upgradeFolder());
}

SchemaUpgrade::SchemaUpgrade(Connection& connection, QueryDataSet& loginQuery, QStringList& log)
    : m_connection(connection)
    , m_query(loginQuery)
    , m_log(log)
{
}

int SchemaUpgrade::compareVersions(const QString& a, const QString& b)
{
    const QStringList pa = versionParts(a);
    const QStringList pb = versionParts(b);
    for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        bool oka = false, okb = false;
        const qlonglong na = pa.value(i).toLongLong(&oka);
        const qlonglong nb = pb.value(i).toLongLong(&okb);
        if (oka && okb) {
            if (na != nb)
                return na < nb ? -1 : 1;
        } else {
            // Not a number: fall back to text, so that nothing unknown ever reads as older.
            const int c = QString::compare(pa.value(i), pb.value(i));
            if (c != 0)
                return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

QString SchemaUpgrade::readDatabaseVersion()
{
    const int field = m_query.fieldIndex(QStringLiteral("DB_VERSION"));
    QString version = field >= 0 ? m_query.value(field).toString().trimmed() : QString();
    // Marked as inferred when the column is missing or holds only blanks.
    m_inferred = version.isEmpty();
    if (m_inferred) {
        version = SchemaInfo::tableExists(m_connection, QStringLiteral("KURIKOSI")) ? QStringLiteral("1.0.1.0")
                                                                                   : QStringLiteral("1.0.0.0");
    }
    return version;
}

// Each Level has a target and its steps. A Step has a name, its SQL, an applied check (true means
// skip) and a wanted check (false means skip). An empty check is ignored.
QVector<SchemaUpgrade::Level> SchemaUpgrade::ladder()
{
    Connection* const cp = &m_connection;
    // The factories return checks that runSteprun evaluates later, when the step is reached, so
    // each check sees the changes made by the earlier steps.
    auto hasTable = [cp](const char* t) { return [cp, t] { return SchemaInfo::tableExists(*cp, QLatin1String(t)); }; };
    // True only when the table exists and has every listed column; a missing table gives an empty
    // column list and so false.
    auto hasColumns = [cp](const char* t, QStringList cols) {
        return [cp, t, cols] {
            const QStringList have = SchemaInfo::columns(*cp, QLatin1String(t));
            for (const QString& col : cols) {
                if (!have.contains(col))
                    return false;
            }
            return !have.isEmpty();
        };
    };
    // Example: if KAMOKU.MEISYO already holds 15 characters, the step that widens it is skipped.
    auto hasLength = [cp](const char* t, const char* col, int n) {
        return [cp, t, col, n] { return SchemaInfo::columnCharLength(*cp, QLatin1String(t), QLatin1String(col)) == n; };
    };
    // A follow-up step such as filling new columns runs only when its partner step ran in this
    // upgrade, so values already present are not set again.
    auto ranNow = [this](const QString& step) { return [this, step] { return m_ranNow.contains(step); }; };
    // Compares the whole column list, so AITE counts as new only with exactly MEISYO and FURIGANA,
    // in that order.
    auto newAite = [cp] {
        return SchemaInfo::columns(*cp, QStringLiteral("AITE")) == QStringList{QStringLiteral("MEISYO"), QStringLiteral("FURIGANA")};
    };
    const QStringList yosanNames{QStringLiteral("YOSAN_YAKUSYOKU"), QStringLiteral("YOSAN_DAIHYOSYA"),
                                 QStringLiteral("YOSAN_KAIKEI_YAKUSYOKU"), QStringLiteral("YOSAN_KAIKEI1"),
                                 QStringLiteral("YOSAN_KAIKEI2")};
    const QStringList zeroPrint{QStringLiteral("YOSAN_ZERO_PRINT"), QStringLiteral("KESSAN_ZERO_PRINT")};
    // Checks the key columns and the last column of SQLDataSet12's table.
    const QStringList cyukanNendo{QStringLiteral("NENDO"), QStringLiteral("SIMEBI"), QStringLiteral("KESSANSYO_SYOKICHI"),
                                  QStringLiteral("YOSAN_KAIKEI2")};
    const QStringList cyukan{QStringLiteral("NENDO"), QStringLiteral("SIMEBI"), QStringLiteral("KAIKEI_KUBUN"),
                             QStringLiteral("KAMOKU"), QStringLiteral("JUNJYO"), QStringLiteral("TEKIYO")};
    const QString addNendo = QStringLiteral("年度マスタ項目追加");
    const QString addZero = QStringLiteral("年度テーブル 金額０科目出力区分追加");
    const QString addCyukanZero = QStringLiteral("中間決算年度テーブル 金額０科目出力区分追加");
    const QString createAite = QStringLiteral("入金先／支払先マスタ作成");

    return {
        {QStringLiteral("1.0.1.0"),
         {{addNendo, SQLDataSet2, hasColumns("NENDO", yosanNames), {}},
          {QStringLiteral("年度マスタ項目セット"), SQLDataSet3, {}, ranNow(addNendo)},
          {QStringLiteral("集計対象外科目繰越テーブル作成"), SQLDataSet4, hasTable("KURIKOSI"), {}},
          {QStringLiteral("科目マスタ桁数変更"), SQLDataSet5, hasLength("KAMOKU", "MEISYO", 15), {}},
          {QStringLiteral("現預金残高テーブル作成"), SQLDataSet6, hasTable("GENKIN_ZAN"), {}}}},
        {QStringLiteral("1.0.2.1"),
         {{QStringLiteral("旧入金先／支払先マスタ削除"), SQLDataSet7,
           [=] { return newAite() || !SchemaInfo::tableExists(*cp, QStringLiteral("AITE")); }, {}},
          {createAite, SQLDataSet8, [=] { return !ranNow(QStringLiteral("旧入金先／支払先マスタ削除"))() && newAite(); }, {}},
          {QStringLiteral("入金先／支払先データ追加"), SQLDataSet9, {}, ranNow(createAite)},
          {QStringLiteral("入金先／支払先マスタインデックス作成"), SQLDataSet10,
           [cp] { return SchemaInfo::indexExists(*cp, QStringLiteral("IX_AITE_1")); }, {}},
          {QStringLiteral("管理テーブル項目追加(DB_VERSION)"), SQLDataSet11, hasColumns("KANRI", {QStringLiteral("DB_VERSION")}), {}}}},
        {QStringLiteral("1.0.2.4"),
         {{QStringLiteral("中間決算年度テーブル作成"), SQLDataSet12, hasColumns("CYUKAN_KESSAN_NENDO", cyukanNendo), {}},
          {QStringLiteral("中間決算テーブル作成"), SQLDataSet13, hasColumns("CYUKAN_KESSAN", cyukan), {}}}},
        {QStringLiteral("1.0.2.6"),
         {{QStringLiteral("科目分類テーブル 削除不可フラグ，特別会計フラグ null--->0"), SQLDataSet14, {}, {}},
          {QStringLiteral("科目テーブル 削除不可フラグ，特別会計コード null--->0"), SQLDataSet15, {}, {}}}},
        {QStringLiteral("1.0.2.8"),
         {{addZero, SQLDataSet16, hasColumns("NENDO", zeroPrint), {}},
          {QStringLiteral("年度テーブル 金額０科目出力区分 1セット"), SQLDataSet17, {}, ranNow(addZero)},
          {addCyukanZero, SQLDataSet18, hasColumns("CYUKAN_KESSAN_NENDO", zeroPrint), {}},
          {QStringLiteral("中間決算年度テーブル 金額０科目出力区分 1セット"), SQLDataSet19, {}, ranNow(addCyukanZero)}}},
        {QStringLiteral("1.0.3.0"),
         {{QStringLiteral("摘要マスタの桁数変更(1K → 10K)"), SQLDataSet20, hasLength("TEKIYO", "KENSAKU_MOJI", 10), {}}}},
    };
}

// m_running is set before the checks, so an exception thrown by a check is also reported under
// this step.
void SchemaUpgrade::runStep(const Step& step)
{
    m_running = step.name;
    if ((step.applied && step.applied()) || (step.wanted && !step.wanted())) {
        log(step.name + QStringLiteral(" 適用済み"));
        return;
    }
    Statement s(m_connection, step.sql);
    s.execute();
    // m_ranNow lists only the steps that actually executed; the ranNow checks read it.
    m_ranNow << step.name;
    log(step.name + QStringLiteral(" OK"));
}

void SchemaUpgrade::restoreUnfinished()
{
    // Set first, so run() attempts the restore only once per object, even when it throws.
    m_restoreChecked = true;
    QString source;
    try {
        // GetLocalDatabaseFile throws when the organization has no entry; the connect then reports
        // the problem.
        source = GetLocalDatabaseFile(CurrentOrganizationName);
    } catch (const TsubomiError&) {
        return; // no entry: the connect reports it
    }
    if (source.isEmpty())
        return;
    // A restore (or a registration's copy) killed half-way leaves its copy beside the database.
    removeHalfWrittenCopies(QFileInfo(source).absolutePath(),
                            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(QFileInfo(source).fileName())
                                               + QStringLiteral("(\\.new)?\\.part(?<pid>\\d+)$")));
    const QString copy = UnfinishedUpgradeCopy(source);
    if (copy.isEmpty())
        return;
    // Both are closed before the copy is written over the database file.
    m_query.close();
    m_connection.close();
    // The mark is left in place here, so every later login stops at this error while the copy is
    // missing.
    if (!QFileInfo(copy).isFile()) {
        throw TsubomiError(QStringLiteral("中断したデータベースのアップデートを元に戻せません。\r\n")
                           + QStringLiteral("アップデート前のコピー［") + copy + QStringLiteral("］が見つかりません。"));
    }
    SourceFileName = source;
    BkupFileName = copy;
    // The mark stays after the restore; makeSafetyCopy then finds it and reuses this copy instead
    // of making a new one.
    restoreSafetyCopy();
    log(QStringLiteral("中断したアップデートの取り消し OK"));
}

void SchemaUpgrade::makeSafetyCopy()
{
    SourceFileName = GetLocalDatabaseFile(CurrentOrganizationName);
    if (SourceFileName.isEmpty())
        return;
    // Removes half-written safety copies (".FDB.part<pid>") and marks (".upgrading.part<pid>")
    // left in the upgrade folder.
    removeHalfWrittenCopies(upgradeFolder(),
                            QRegularExpression(QStringLiteral("\\.(FDB|upgrading)\\.part(?<pid>\\d+)$")));
    // restoreUnfinished() has put the marked copy back: it stays the one to restore.
    BkupFileName = UnfinishedUpgradeCopy(SourceFileName);
    if (!BkupFileName.isEmpty())
        return;
    BkupFileName = safetyCopyPath(CurrentOrganizationName);
    CopyOneFile(SourceFileName, BkupFileName, true, true);
    // The copy comes first and the mark after it. A crash between the two leaves a copy with no
    // mark, which no login restores.
    syncToDisk(upgradeFolder());
    writeMark(BkupFileName + kMarkSuffix, QFileInfo(SourceFileName).canonicalFilePath());
}

void SchemaUpgrade::restoreSafetyCopy()
{
    // Writes the copy over the database, then flushes its folder.
    CopyOneFile(BkupFileName, SourceFileName, true, true);
    syncToDisk(QFileInfo(SourceFileName).absolutePath());
}

QString SchemaUpgrade::writeErrorLog()
{
    // Every line ends with CR LF, the engine's own text (lines ended by LF) included.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QByteArray bytes;
    for (QString entry : m_log) {
        // Trailing line breaks are removed first so an entry adds no empty line: "a\nb\n" becomes
        // "a\r\nb\r\n".
        while (entry.endsWith(QLatin1Char('\n')) || entry.endsWith(QLatin1Char('\r')))
            entry.chop(1);
        for (const QString& line : entry.split(lineBreak))
            bytes += line.toUtf8() + "\r\n";
    }
    const QString path = upgradeFolder() + QStringLiteral("DbUpdateError") + stamp() + QStringLiteral(".log");
    CreateOwnerOnlyFile(path); // the log holds the organization's data: owner-only
    QSaveFile file(path);
    // Open, full write and commit must all succeed. Only then is an empty string returned;
    // otherwise the returned text names the path and Qt's error.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    return QStringLiteral("エラーログ［") + path + QStringLiteral("］を書き込めませんでした。") + QStringLiteral("\r\n")
         + file.errorString();
}

void SchemaUpgrade::run()
{
    // Only on the first call. The restore may close the login query, so it is reopened before the
    // version is read from it.
    if (!m_restoreChecked) {
        restoreUnfinished();
        if (!m_query.isActive())
            m_query.open();
    }
    QString version = readDatabaseVersion();
    if (compareVersions(version, kCurrentVersion) > 0) {
        dialogs().beep();
        dialogs().messageBox(QStringLiteral("データベースのバージョンレベルが現在のプログラムより新しいです。\r\n"
                                            "プログラムを最新バージョンにアップデートしてください。"));
        // The hook is optional; SilentAbort then ends the login.
        if (closeLoginWindow)
            closeLoginWindow();
        throw SilentAbort();
    }
    // What this release adds beside the version is made under the same safety copy as an upgrade:
    // a program killed while the engine creates a table can leave remnants that make the next
    // creation fail, and only the copy put back undoes them.
    const bool current = compareVersions(version, kCurrentVersion) == 0;
    // Returns with the connection still open and without taking a safety copy.
    if (current && SchemaAdditions::complete(m_connection))
        return;

    // The file must not be in use while it is copied.
    m_query.close();
    m_connection.close();
    makeSafetyCopy();

    // A current database missing additions gets only the additions; its version is not rewritten.
    if (current) {
        addAdditions();
        return;
    }
    try {
        Connection::Use use(m_connection);
        if (compareVersions(version, QStringLiteral("1.0.2.4")) < 0) {
            log(QStringLiteral("表示区分マスタ修正 開始"));
            runStep({QStringLiteral("表示区分マスタ修正"), HyojiKubunSyuseiSQL, {}, {}});
        }
        // A version that had to be inferred may be a partial upgrade from 1.0.0.0 that stopped
        // after KURIKOSI was made: the first level then runs too, skipping what is already there.
        const QString from = m_inferred ? QStringLiteral("1.0.0.0") : version;
        for (const Level& level : ladder()) {
            if (compareVersions(from, level.target) >= 0)
                continue;
            log(QStringLiteral("v-") + level.target + QStringLiteral("レベルへのアップデート 開始"));
            for (const Step& step : level.steps)
                runStep(step);
        }
        // The additions always come after the ladder and before the version is set.
        m_running = kAdditionsStep;
        SchemaAdditions::ensure(m_connection);
        log(m_running + QStringLiteral(" OK"));
        m_running = QStringLiteral("管理テーブルDB_VERSIONセット");
        Statement set(m_connection, SetVersionSQL);
        set.params().setValue(QStringLiteral("DbVersion"), kCurrentVersion);
        set.execute();
        log(m_running + QStringLiteral(" OK"));
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("データベースのアップデートを失敗しました (") + m_running + QStringLiteral(")")
                              + QStringLiteral("\r\n") + messageOf(e);
        log(message);
        // The log is written before the restore, and the connection is closed so the database file
        // can be replaced.
        const QString logFailure = writeErrorLog();
        m_connection.close();
        // An empty SourceFileName means no copy was taken, so there is nothing to restore.
        if (!SourceFileName.isEmpty()) {
            restoreSafetyCopy();
            // The mark is removed only after the restore, so a restore cut short keeps its mark
            // for the next login.
            RetargetUnfinishedUpgrade(QFileInfo(SourceFileName).canonicalFilePath(), {});
        }
        // Any failure to write the log is appended to the error text.
        throw TsubomiError(logFailure.isEmpty() ? message : message + QStringLiteral("\r\n") + logFailure);
    }
    finishSafely();
}

void SchemaUpgrade::finishSafely()
{
    // The last step has committed: once the file is on the disk, the copy is no longer needed to
    // finish the upgrade.
    m_connection.close();
    if (!SourceFileName.isEmpty()) {
        // The database file is flushed before its mark is removed, so the mark goes only once the
        // upgraded data is on the disk.
        syncToDisk(SourceFileName);
        RetargetUnfinishedUpgrade(QFileInfo(SourceFileName).canonicalFilePath(), {});
    }
}

void SchemaUpgrade::addAdditions()
{
    m_running = kAdditionsStep;
    try {
        Connection::Use use(m_connection);
        SchemaAdditions::ensure(m_connection);
        log(m_running + QStringLiteral(" OK"));
    } catch (const std::exception& e) {
        // The database is current without them: login goes on with the copy put back, and the
        // window that needs an addition reports there what keeps it from being made.
        log(QStringLiteral("データベースのアップデートを失敗しました (") + m_running + QStringLiteral(")") + QStringLiteral("\r\n")
            + messageOf(e));
        // The same restore as in run(), but nothing is thrown.
        m_connection.close();
        if (!SourceFileName.isEmpty()) {
            restoreSafetyCopy();
            RetargetUnfinishedUpgrade(QFileInfo(SourceFileName).canonicalFilePath(), {});
        }
        // Returns without finishSafely(), since the restore has already removed the mark.
        return;
    }
    finishSafely();
}

} // namespace tsubomi
