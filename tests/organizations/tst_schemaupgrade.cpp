#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/SchemaInfo.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "organizations/SchemaUpgrade.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace tsubomi;

namespace {

QString oldDatabase(const QString& name)
{
    return QStringLiteral(TSUBOMI_TESTDATA_DIR "/olddb/") + name + QStringLiteral(".FDB");
}

// table.column -> type and length, for comparing a database's structure with the template's.
QMap<QString, QString> structure(Connection& c)
{
    Statement s(c, "select r.rdb$relation_name, r.rdb$field_name, f.rdb$field_type, coalesce(f.rdb$character_length, 0),"
                   " coalesce(r.rdb$null_flag, 0) from rdb$relation_fields r"
                   " join rdb$fields f on f.rdb$field_name = r.rdb$field_source"
                   " join rdb$relations t on t.rdb$relation_name = r.rdb$relation_name"
                   " where t.rdb$system_flag = 0");
    QMap<QString, QString> out;
    for (const auto& row : s.query().rows) {
        out.insert(row[0].toString().trimmed() + "." + row[1].toString().trimmed(),
                   QStringLiteral("%1/%2/%3").arg(row[2].toInt()).arg(row[3].toInt()).arg(row[4].toInt()));
    }
    return out;
}

// Every row of every table but the work tables, as text, in a fixed order.
QStringList contents(Connection& c)
{
    // One transaction for all the reads: each commit is a write to the disk.
    TransactionGuard transaction(c);
    QStringList tables = c.userTables();
    tables.sort();
    QStringList out;
    for (const QString& table : tables) {
        if (table.startsWith(QStringLiteral("W_")))
            continue;
        QStringList order;
        for (int i = 1; i <= SchemaInfo::columns(c, table).size(); ++i)
            order << QString::number(i);
        Statement s(c, "select * from " + table + " order by " + order.join(','));
        for (const auto& row : s.query().rows) {
            QStringList values;
            for (const QVariant& v : row)
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << table + ": " + values.join('|');
        }
    }
    transaction.commit();
    return out;
}

QStringList column(Connection& c, const QString& sql)
{
    Statement s(c, sql);
    QStringList out;
    for (const auto& row : s.query().rows)
        out << row.value(0).toString();
    return out;
}

} // namespace

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempProgramFolder> m_program;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDataModule1> m_module;
    QString m_root;
    QMap<QString, QString> m_templateStructure;

    // Installs a copy of a fixture as organization "name" and returns its file.
    QString install(const QString& source, const QString& name = QStringLiteral("北町会"))
    {
        const QString file = test::makeOrganizationDatabase(m_root, name, source);
        WriteConnectionString(name, file);
        CurrentOrganizationName = name;
        return file;
    }

    struct Outcome {
        QStringList log;
        QString error;
        bool silent = false;
        bool closed = false;
        QString backup;
    };

    Outcome upgrade()
    {
        Outcome o;
        Connection& c = SharedConnection();
        QueryDataSet q(QStringLiteral("SQLDataSet1"), c, QStringLiteral("select * from KANRI\r\nwhere (KY = 1)"));
        SchemaUpgrade u(c, q, o.log);
        u.closeLoginWindow = [&o] { o.closed = true; };
        try {
            // As the login does it: an unfinished upgrade is undone before the first read.
            u.restoreUnfinished();
            q.open();
            u.run();
        } catch (const SilentAbort&) {
            o.silent = true;
        } catch (const TsubomiError& e) {
            o.error = e.message();
        }
        o.backup = u.BkupFileName;
        q.close();
        c.close();
        return o;
    }

    // Runs the upgrade of an organization in a process of its own; kills it after killAfter ms
    // unless it ended by then (negative: never). Returns its exit status, -1 when killed.
    int runChild(const QString& name, int killAfter = -1, QString* output = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(UPGRADE_CHILD), {m_program->path(), m_root, name});
        if (!p.waitForStarted())
            return -2;
        if (killAfter >= 0 && !p.waitForFinished(killAfter)) {
            p.kill();
            p.waitForFinished(-1);
            return -1;
        }
        p.waitForFinished(-1);
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The mark an upgrade leaves beside its safety copy until its last step has committed.
    static void writeMark(const QString& copy, const QString& database)
    {
        QFile mark(copy + QStringLiteral(".upgrading"));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write(QFileInfo(database).canonicalFilePath().toUtf8() + "\n");
    }

    static QStringList errorLogs(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral("DbUpdateError*.log")}, QDir::Files);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareProcess();
        // A folder of this run's own: a fixed name under /tmp would belong to whoever ran first.
        QTemporaryDir folder;
        Connection c;
        c.setDatabase(test::makeOrganizationDatabase(folder.path(), "t"));
        m_templateStructure = structure(c);
        c.close();
    }

    void init()
    {
        m_program = std::make_unique<test::TempProgramFolder>();
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        m_module = std::make_unique<TDataModule1>();
        m_root = m_program->path() + QStringLiteral("DB");
        DatabaseRootFolder = m_root;
    }

    void cleanup()
    {
        m_module.reset();
        m_dialogs.reset();
        m_program.reset();
        ClearCurrentLogin();
    }

    void versionsCompareAsNumbers_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("equal") << "1.0.3.0" << "1.0.3.0" << 0;
        QTest::newRow("older") << "1.0.2.8" << "1.0.3.0" << -1;
        QTest::newRow("newer") << "1.0.4.0" << "1.0.3.0" << 1;
        QTest::newRow("ten beats three") << "1.0.10.0" << "1.0.3.0" << 1;
        QTest::newRow("two digits older") << "1.0.2.10" << "1.0.3.0" << -1;
        QTest::newRow("odd one") << "1.0.2.5" << "1.0.2.4" << 1;
    }

    void versionsCompareAsNumbers()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(SchemaUpgrade::compareVersions(a, b), result);
        QCOMPARE(SchemaUpgrade::compareVersions(b, a), -result);
    }

    void everyOlderVersionReachesTheCurrentSchema_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("levels");
        QTest::addColumn<bool>("hyojiFix");
        const QStringList all{"v-1.0.1.0", "v-1.0.2.1", "v-1.0.2.4", "v-1.0.2.6", "v-1.0.2.8", "v-1.0.3.0"};
        QTest::newRow("1.0.0.0") << "v1.0.0.0" << all << true;
        QTest::newRow("1.0.1.0") << "v1.0.1.0" << all << true; // inferred: the first level checks itself
        QTest::newRow("1.0.2.1") << "v1.0.2.1" << all.mid(2) << true;
        QTest::newRow("1.0.2.4") << "v1.0.2.4" << all.mid(3) << false;
        QTest::newRow("1.0.2.6") << "v1.0.2.6" << all.mid(4) << false;
        QTest::newRow("1.0.2.8") << "v1.0.2.8" << all.mid(5) << false;
    }

    void everyOlderVersionReachesTheCurrentSchema()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, levels);
        QFETCH(bool, hyojiFix);
        const QString file = install(oldDatabase(fixture));
        QStringList counterparties;
        {
            Connection c;
            c.setDatabase(file);
            counterparties = column(c, "select distinct AITE from MEISAI where AITE is not null order by AITE");
        }
        const Outcome o = upgrade();
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QVERIFY(!o.silent);

        QStringList started;
        for (const QString& line : o.log) {
            if (line.endsWith(QStringLiteral("レベルへのアップデート 開始")))
                started << line.left(9);
        }
        QCOMPARE(started, levels);
        QCOMPARE(o.log.contains(QStringLiteral("表示区分マスタ修正 開始")), hyojiFix);
        QCOMPARE(o.log.last(), QStringLiteral("管理テーブルDB_VERSIONセット OK"));
        // The safety copy of a successful upgrade stays beside the program.
        QVERIFY(QFileInfo::exists(o.backup));
        QVERIFY(o.backup.startsWith(m_program->path() + QStringLiteral("北町会")));

        Connection c;
        c.setDatabase(file);
        QCOMPARE(column(c, "select DB_VERSION from KANRI"), QStringList{"1.0.3.0"});
        const auto got = structure(c);
        for (auto it = m_templateStructure.cbegin(); it != m_templateStructure.cend(); ++it) {
            if (it.key().startsWith(QStringLiteral("W_")))
                continue; // work tables are the same in every version
            QVERIFY2(got.value(it.key()) == it.value(), qPrintable(it.key() + " " + got.value(it.key()) + " vs " + it.value()));
        }
        // The old statement pads the shorter name to the longer one (a CASE gives CHAR(5)).
        QCOMPARE(column(c, "select trim(MEISYO) from HYOUJI_KUBUN order by CD"), (QStringList{"集計しない", "集計する"}));
        QCOMPARE(column(c, "select count(*) from BUNRUI where SAKUJYO_FUKA is null or TOKUBETSU_KAIKEI is null"), QStringList{"0"});
        QCOMPARE(column(c, "select count(*) from KAMOKU where SAKUJYO_FUKA is null or TOKUBETSU_CD is null"), QStringList{"0"});
        if (fixture == QStringLiteral("v1.0.0.0") || fixture == QStringLiteral("v1.0.1.0")) {
            // The counterparties are rebuilt from the distinct texts of the ledger.
            QCOMPARE(column(c, "select MEISYO from AITE order by MEISYO"), counterparties);
            QVERIFY(!counterparties.isEmpty());
        }
        if (fixture == QStringLiteral("v1.0.0.0"))
            QVERIFY(o.log.contains(QStringLiteral("年度マスタ項目セット OK")));
    }

    void currentDatabaseRunsNothing()
    {
        install(test::templateDatabase());
        const Outcome o = upgrade();
        QVERIFY(o.error.isEmpty());
        QVERIFY(o.log.isEmpty());
        QVERIFY(o.backup.isEmpty());
    }

    // A database of the current version made by an earlier release lacks the tables this release
    // adds beside the version: they are made (under a safety copy) and the version stays, so that
    // the earlier release still opens it.
    void currentDatabaseOfAnEarlierReleaseGetsTheAdditions()
    {
        const QString file = install(test::sampleDatabase());
        QStringList before;
        {
            Connection c;
            c.setDatabase(file);
            c.execute("drop table MEISAI_KOUSIN");
            before = contents(c);
        }
        const Outcome o = upgrade();
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(o.log, QStringList{"追加テーブル作成 OK"});
        QVERIFY(!o.backup.isEmpty());
        Connection c;
        c.setDatabase(file);
        QCOMPARE(column(c, "select DB_VERSION from KANRI"), QStringList{"1.0.3.0"});
        QCOMPARE(structure(c), m_templateStructure);
        QStringList after = contents(c);
        after.removeAll(QString()); // the new table is empty
        QCOMPARE(after, before);
        QVERIFY(upgrade().log.isEmpty()); // once made, nothing more
    }

    void newerDatabaseIsRefused()
    {
        const QString file = install(oldDatabase(QStringLiteral("newer")));
        const Outcome o = upgrade();
        QVERIFY(o.silent);
        QVERIFY(o.closed);
        QCOMPARE(m_dialogs->texts(), QStringList{"データベースのバージョンレベルが現在のプログラムより新しいです。\r\n"
                                                 "プログラムを最新バージョンにアップデートしてください。"});
        QCOMPARE(m_dialogs->shown().first().kind, QStringLiteral("message"));
        QCOMPARE(m_dialogs->beeps(), 1);
        Connection c;
        c.setDatabase(file);
        QCOMPARE(column(c, "select DB_VERSION from KANRI"), QStringList{"1.0.4.0"});
    }

    void failedStepIsLoggedAndTheFileRestored()
    {
        const QString file = install(oldDatabase(QStringLiteral("failing_1021")));
        const Outcome o = upgrade();
        QVERIFY(o.error.startsWith(QStringLiteral("データベースのアップデートを失敗しました (中間決算テーブル作成)\r\n")));
        QVERIFY(o.error.size() > 40); // the database's own text follows

        const QStringList logs = errorLogs(m_program->path());
        QCOMPARE(logs.size(), 1);
        QCOMPARE(test::modeOf(m_program->path() + logs.first()), 0600); // it holds the organization's data
        QFile f(m_program->path() + logs.first());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.mid(0, 4), (QStringList{"表示区分マスタ修正 開始", "表示区分マスタ修正 OK",
                                              "v-1.0.2.4レベルへのアップデート 開始", "中間決算年度テーブル作成 OK"}));
        QVERIFY(lines[4].startsWith(QStringLiteral("データベースのアップデートを失敗しました (中間決算テーブル作成)")));

        // Every line ends with CR LF, the engine's own text inside the failure message too.
        f.seek(0);
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.count("\n") > 5);
        QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
        QCOMPARE(bytes.count("\r"), bytes.count("\r\n"));
        QVERIFY(bytes.endsWith("\r\n"));
        QVERIFY(!bytes.contains("\r\n\r\n"));

        // The file is the safety copy again: nothing of the partial upgrade is left.
        QFile a(file), b(o.backup);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(a.readAll() == b.readAll());
        Connection c;
        c.setDatabase(file);
        QVERIFY(!SchemaInfo::tableExists(c, QStringLiteral("CYUKAN_KESSAN_NENDO")));
        QCOMPARE(column(c, "select DB_VERSION from KANRI"), QStringList{"1.0.2.1"});
    }

    void aFailedLogWriteIsReported()
    {
        const QString file = install(oldDatabase(QStringLiteral("failing_1021")));
        // Whatever second the log is named after, a folder of that name is in the way.
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 300; ++s) {
            QVERIFY(QDir().mkpath(m_program->path() + "DbUpdateError" + now.addSecs(s).toString("yyyyMMddHHmmss")
                                  + ".log"));
        }
        const Outcome o = upgrade();
        QVERIFY(o.error.startsWith(QStringLiteral("データベースのアップデートを失敗しました (中間決算テーブル作成)\r\n")));
        QVERIFY2(o.error.contains(QRegularExpression("\r\nエラーログ［[^］]*DbUpdateError\\d{14}\\.log］を書き込めませんでした。")),
                 qPrintable(o.error));
        // The file is still put back.
        Connection c;
        c.setDatabase(file);
        QVERIFY(!SchemaInfo::tableExists(c, QStringLiteral("CYUKAN_KESSAN_NENDO")));
    }

    void unfinishedUpgradeIsUndoneBeforeTheNextOne()
    {
        // An upgrade killed inside its steps: the mark names the safety copy, the database holds a
        // half-made table that makes the step fail again when the ladder runs over it.
        const QString file = install(oldDatabase(QStringLiteral("v1.0.2.1")));
        const QString copy = m_program->path() + QStringLiteral("北町会20240401093000.FDB");
        QVERIFY(QFile::copy(file, copy));
        writeMark(copy, file);
        {
            Connection c;
            c.setDatabase(file);
            c.execute("CREATE TABLE CYUKAN_KESSAN (NENDO INTEGER NOT NULL, KINGAKU INTEGER, PRIMARY KEY (NENDO))");
            c.execute("update KANRI set PASS_WD = 'half'");
        }
        QCOMPARE(SchemaUpgrade::UnfinishedUpgradeCopy(file), copy);
        const Outcome o = upgrade();
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(o.log.first(), QStringLiteral("中断したアップデートの取り消し OK"));
        QCOMPARE(o.backup, copy);
        // No new safety copy was taken of the half-upgraded file, and the mark is gone.
        QCOMPARE(QDir(m_program->path()).entryList({"*.FDB", "*.upgrading"}, QDir::Files),
                 QStringList{QFileInfo(copy).fileName()});
        QVERIFY(SchemaUpgrade::UnfinishedUpgradeCopy(file).isEmpty());
        Connection c;
        c.setDatabase(file);
        QCOMPARE(column(c, "select DB_VERSION || '/' || coalesce(PASS_WD, '') from KANRI"), QStringList{"1.0.3.0/"});
        QVERIFY(SchemaInfo::columnExists(c, QStringLiteral("CYUKAN_KESSAN"), QStringLiteral("SIMEBI")));
    }

    void missingMarkedCopyStopsTheLogin()
    {
        const QString file = install(oldDatabase(QStringLiteral("v1.0.2.1")));
        const QString copy = m_program->path() + QStringLiteral("北町会20240401093000.FDB");
        writeMark(copy, file);
        QFile before(file);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        const Outcome o = upgrade();
        QCOMPARE(o.error, QStringLiteral("中断したデータベースのアップデートを元に戻せません。\r\nアップデート前のコピー［")
                              + copy + QStringLiteral("］が見つかりません。"));
        // Nothing was copied, neither from the file nor over it.
        QCOMPARE(QDir(m_program->path()).entryList({"*.FDB"}, QDir::Files), QStringList{});
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(after.readAll() == bytes);
    }

    void halfWrittenCopiesOfDeadProcessesAreRemoved()
    {
        const QString file = install(oldDatabase(QStringLiteral("v1.0.2.8")));
        const QString dead = QString::number(std::numeric_limits<int>::max()); // no process has this number
        const QString alive = QString::number(QCoreApplication::applicationPid() == 1 ? 2 : 1);
        const QStringList gone{m_program->path() + "北町会20240401093000.FDB.part" + dead,
                               m_program->path() + "北町会20240401093000.FDB.upgrading.part" + dead, file + ".part" + dead,
                               file + ".new.part" + dead};
        const QStringList kept{m_program->path() + "北町会20240401093000.FDB.part" + alive, file + ".part" + alive,
                               m_program->path() + "Tsubomi.ini.part" + dead};
        for (const QString& path : gone + kept) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const Outcome o = upgrade();
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        for (const QString& path : gone)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString& path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }

    void safetyCopyStaysInItsFolder()
    {
        // A key written by hand ("../../x") named a copy two folders above the program folder.
        const QString file = test::makeOrganizationDatabase(m_root, "x", oldDatabase(QStringLiteral("v1.0.2.8")));
        WriteConnectionString("../../x", file);
        CurrentOrganizationName = "../../x";
        const Outcome o = upgrade();
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(QFileInfo(o.backup).absolutePath() + "/", m_program->path());
        QVERIFY(QFileInfo(o.backup).fileName().startsWith("TSUBOMI"));
        QVERIFY(QFileInfo::exists(o.backup));
    }

    void killedUpgradesStartAgainFromTheSafetyCopy()
    {
        // A power cut or a logout may end the upgrade anywhere: in the safety copy, between two
        // steps, inside one. Whatever the moment, the next login must bring the organization to
        // the current version with all its data.
        const QString reference = install(oldDatabase(QStringLiteral("v1.0.0.0")), QStringLiteral("見本"));
        QElapsedTimer timer;
        timer.start();
        QString output;
        QCOMPARE(runChild(QStringLiteral("見本"), -1, &output), 0);
        const int full = int(timer.elapsed());
        QStringList expected;
        QMap<QString, QString> expectedStructure;
        {
            Connection c;
            c.setDatabase(reference);
            expected = contents(c);
            expectedStructure = structure(c);
        }
        QVERIFY(expected.size() > 100);
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("one upgrade takes %d ms; kill delays drawn with seed %u", full, seed);
        QRandomGenerator random(seed);

        const int trials = 20;
        for (int trial = 0; trial < trials; ++trial) {
            const QString name = QStringLiteral("町会%1").arg(trial);
            const QString file = install(oldDatabase(QStringLiteral("v1.0.0.0")), name);
            // Killed in the first login; every other time once more in the second, which may be
            // putting the copy back.
            for (int kill = 0; kill < 1 + trial % 2; ++kill)
                runChild(name, int(random.bounded(full + full / 4)));
            const int status = runChild(name, -1, &output);
            QVERIFY2(status == 0, qPrintable(QStringLiteral("trial %1: %2").arg(trial).arg(output)));
            Connection c;
            c.setDatabase(file);
            QCOMPARE(column(c, "select DB_VERSION from KANRI"), QStringList{"1.0.3.0"});
            QCOMPARE(structure(c), expectedStructure);
            QCOMPARE(contents(c), expected);
        }
        // No half-written copy and no mark of an unfinished upgrade is left behind.
        QStringList left = QDir(m_program->path()).entryList({QStringLiteral("*.part*"), QStringLiteral("*.upgrading")},
                                                             QDir::Files);
        QDirIterator it(m_root, {QStringLiteral("*.part*")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    void dataStepsRunOnlyWithTheirColumns_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QStringList>("expected");
        // 1.0.1.0 has no DB_VERSION: its version is inferred, and the first level checks itself.
        QTest::newRow("budget signer typed, title left empty")
            << "v1.0.1.0" << "update NENDO set YOSAN_YAKUSYOKU = null, YOSAN_DAIHYOSYA = '予算代表'"
            << "select distinct coalesce(YOSAN_YAKUSYOKU, '-') || '/' || YOSAN_DAIHYOSYA from NENDO"
            << QStringList{"-/予算代表"};
        QTest::newRow("budget names all left empty")
            << "v1.0.1.0" << "update NENDO set YOSAN_YAKUSYOKU = null, YOSAN_DAIHYOSYA = null, YOSAN_KAIKEI_YAKUSYOKU = null,"
                             " YOSAN_KAIKEI1 = null, YOSAN_KAIKEI2 = null"
            << "select count(*) from NENDO where coalesce(YOSAN_YAKUSYOKU, YOSAN_DAIHYOSYA, YOSAN_KAIKEI_YAKUSYOKU,"
               " YOSAN_KAIKEI1, YOSAN_KAIKEI2) is not null"
            << QStringList{"0"};
        QTest::newRow("counterparties all deleted")
            << "v1.0.2.1" << "delete from AITE; update KANRI set DB_VERSION = null"
            << "select count(*) from AITE" << QStringList{"0"};
        QTest::newRow("zero-amount printing columns already there")
            << "v1.0.2.6" << "alter table NENDO add YOSAN_ZERO_PRINT INTEGER, add KESSAN_ZERO_PRINT INTEGER"
            << "select count(*) from NENDO where YOSAN_ZERO_PRINT is not null" << QStringList{"0"};
    }

    void dataStepsRunOnlyWithTheirColumns()
    {
        // A step that copies data into new columns runs in the pass that added them, never over
        // what a user stored in them since.
        QFETCH(QString, fixture);
        QFETCH(QString, before);
        QFETCH(QString, read);
        QFETCH(QStringList, expected);
        const QString file = install(oldDatabase(fixture));
        {
            Connection c;
            c.setDatabase(file);
            for (const QString& sql : before.split("; "))
                c.execute(sql);
        }
        const Outcome o = upgrade();
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        Connection c;
        c.setDatabase(file);
        QCOMPARE(column(c, read), expected);
        QCOMPARE(column(c, "select DB_VERSION from KANRI"), QStringList{"1.0.3.0"});
    }

    void partialUpgradesAreCompletedOnTheNextLogin()
    {
        // A 1.0.0.0 database on another computer stopped right after KURIKOSI was made: it now reads
        // as 1.0.1.0, and must still get every step of the first level.
        const QString file = install(oldDatabase(QStringLiteral("v1.0.0.0")));
        {
            Connection c;
            c.setDatabase(file);
            c.execute("CREATE TABLE KURIKOSI (NENDO INTEGER NOT NULL, KAIKEI_KUBUN INTEGER NOT NULL,"
                      " KAMOKU INTEGER NOT NULL, KURIKOSI INTEGER, PRIMARY KEY (NENDO, KAIKEI_KUBUN, KAMOKU))");
        }
        Outcome o = upgrade();
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QVERIFY(o.log.contains(QStringLiteral("集計対象外科目繰越テーブル作成 適用済み")));
        {
            Connection c;
            c.setDatabase(file);
            QVERIFY(SchemaInfo::tableExists(c, QStringLiteral("GENKIN_ZAN")));
            QCOMPARE(SchemaInfo::columnCharLength(c, QStringLiteral("KAMOKU"), QStringLiteral("MEISYO")), 15);
            // One that stopped later: new AITE with readings typed since, DB_VERSION column still empty.
            c.execute("update AITE set FURIGANA = 'よみ'");
            c.execute("update KANRI set DB_VERSION = null");
        }
        o = upgrade();
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QVERIFY(o.log.contains(QStringLiteral("旧入金先／支払先マスタ削除 適用済み")));
        QVERIFY(o.log.contains(QStringLiteral("管理テーブル項目追加(DB_VERSION) 適用済み")));
        QVERIFY(o.log.contains(QStringLiteral("年度マスタ項目セット 適用済み")));
        Connection c;
        c.setDatabase(file);
        QCOMPARE(column(c, "select DB_VERSION from KANRI"), QStringList{"1.0.3.0"});
        QCOMPARE(column(c, "select distinct FURIGANA from AITE"), QStringList{"よみ"});
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
