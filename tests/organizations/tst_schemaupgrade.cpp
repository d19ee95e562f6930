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
        q.open();
        SchemaUpgrade u(c, q, o.log);
        u.closeLoginWindow = [&o] { o.closed = true; };
        try {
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

    static QStringList errorLogs(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral("DbUpdateError*.log")}, QDir::Files);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareProcess();
        Connection c;
        c.setDatabase(test::makeOrganizationDatabase(QDir::tempPath() + "/tsubomi-upgrade-template", "t"));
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
        QFile f(m_program->path() + logs.first());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.mid(0, 4), (QStringList{"表示区分マスタ修正 開始", "表示区分マスタ修正 OK",
                                              "v-1.0.2.4レベルへのアップデート 開始", "中間決算年度テーブル作成 OK"}));
        QVERIFY(lines[4].startsWith(QStringLiteral("データベースのアップデートを失敗しました (中間決算テーブル作成)")));

        // The file is the safety copy again: nothing of the partial upgrade is left.
        QFile a(file), b(o.backup);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(a.readAll() == b.readAll());
        Connection c;
        c.setDatabase(file);
        QVERIFY(!SchemaInfo::tableExists(c, QStringLiteral("CYUKAN_KESSAN_NENDO")));
        QCOMPARE(column(c, "select DB_VERSION from KANRI"), QStringList{"1.0.2.1"});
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
