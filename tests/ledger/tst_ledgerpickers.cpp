/*
 * Tests the ledger's pickers and registration windows against the sample database: the item
 * selector with its four lists per year, the counterparty and description searches narrowed by
 * kana buttons, and the forms that register a description or counterparty with a normalised
 * reading. Each test opens the window, acts through its click handlers, and checks either the
 * dataset rows it shows or the table rows it writes. Reads and setup each use a connection of
 * their own, apart from the windows'.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/settings/KyotsuUnit.h"
#include "ledger/AiteKensakuForm.h"
#include "ledger/KamokuSelectForm.h"
#include "ledger/TekiyoTourokuForm.h"
#include "support/TestSupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace tsubomi;

namespace {

// Reads one field from every record in the dataset's current order, counting only records its
// filter lets through. The tests use the result as the list the window shows.
QStringList names(const DataSet& ds, const QString& field = QStringLiteral("MEISYO"))
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, field).toString();
    return out;
}

} // namespace

class TestLedgerPickers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // A fresh connection per call, so results reflect committed data only.
    QVector<Row> rows(const QString& sql)
    {
        Connection c(QStringLiteral("Check"));
        c.setDatabase(m_fx->file);
        Statement s(c, sql);
        return s.query().rows;
    }
    // Runs the statements in order on one connection.
    void exec(const QStringList& statements)
    {
        Connection c(QStringLiteral("Setup"));
        c.setDatabase(m_fx->file);
        for (const QString& sql : statements)
            c.execute(sql);
    }

    // Matches the caption exactly and returns nullptr when no button has it.
    QPushButton* key(TAiteKensakuForm& f, const QString& caption)
    {
        for (QPushButton* b : f.SpeedButtons) {
            if (b->text() == caption)
                return b;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>(QStringLiteral("○○○○自治会"), test::sampleDatabase());
    }

    void cleanup()
    {
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    // Ends year 0 on item 1002, which means the item never ends, and makes item 1202 start in
    // 2025. For 2024, 1202 is therefore missing from list 0 until CheckBox1 is checked. Each
    // KamokuClone index holds one of the four lists checked below.
    void theItemSelectorListsTheYearsItems()
    {
        exec({"update KAMOKU set SYURYO_NENDO = 0 where CD = 1002", // 0 is no end
              "update KAMOKU set KAISI_NENDO = 2025 where CD = 1202"});
        TKamokuSelectForm f(nullptr, 2024);
        f.show();
        const QStringList receipts = names(*f.KamokuClone[0]);
        QVERIFY(receipts.contains(QStringLiteral("入会金")));
        QVERIFY(!receipts.contains(QStringLiteral("資源回収奨励金"))); // valid from 2025
        QVERIFY(receipts.contains(QStringLiteral("一般会計繰入金"))); // transfer items are listed
        QVERIFY(!names(*f.KamokuClone[1]).contains(QStringLiteral("会館修繕積立特別会計繰出金"))); // from 2025
        QVERIFY(names(*f.KamokuClone[2]).contains(QStringLiteral("共同募金預り金")));
        QVERIFY(names(*f.KamokuClone[3]).contains(QStringLiteral("立替金")));
        f.CheckBox1->setChecked(true);
        QVERIFY(names(*f.KamokuClone[0]).contains(QStringLiteral("資源回収奨励金")));

        // A click on an empty list or a title does nothing; a click on an item chooses it.
        f.KamokuClone[3]->setFilter([](const DataSet&, int) { return false; });
        // List 3 is filtered to nothing, so a click on it leaves the window open. The click on
        // list 0 at the row of 資源回収奨励金 accepts the window with that item's code, 1202, as
        // KensakuKekka.
        f.DBGrid1CellClick(3, 0);
        QVERIFY(f.isVisible());
        const int row = names(*f.KamokuClone[0]).indexOf(QStringLiteral("資源回収奨励金"));
        f.DBGrid1CellClick(0, row);
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(f.KensakuKekka.toInt(), 1202);
    }

    // BitBtn2Click accepts the dialog with a null result, so choosing no item differs from closing
    // the window.
    void noItemIsAChoiceToo()
    {
        TKamokuSelectForm f(nullptr, 2024);
        f.show();
        f.BitBtn2Click();
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QVERIFY(f.KensakuKekka.isNull());
    }

    // The seven counterparties start on different kana. か matches both か and が, は matches は and ぱ,
    // ふ matches ぶ, a full-width letter matches itself, and ん matches nothing. The selected button
    // alone carries the "FF00FF" style. The window starts on NoPrefixButton with all seven rows,
    // and a row click returns the name itself, not a code.
    void theSearchWindowNarrowsByTheFirstKana()
    {
        exec({"delete from AITE",
              "insert into AITE (MEISYO, FURIGANA) values ('加藤商店', 'かとうしょうてん')",
              "insert into AITE (MEISYO, FURIGANA) values ('学習塾', 'がくしゅうじゅく')",
              "insert into AITE (MEISYO, FURIGANA) values ('春野園', 'はるのえん')",
              "insert into AITE (MEISYO, FURIGANA) values ('文具館', 'ぶんぐかん')",
              "insert into AITE (MEISYO, FURIGANA) values ('パン工房', 'ぱんこうぼう')",
              "insert into AITE (MEISYO, FURIGANA) values ('ＳＳ石油', 'ＳＳせきゆ')",
              "insert into AITE (MEISYO, FURIGANA) values ('さくら薬局', 'さくらやっきょく')"});
        TAiteKensakuForm f;
        f.show();
        QCOMPARE(f.SpeedButtons.size(), 73);
        QCOMPARE(f.selectedButton(), f.NoPrefixButton);
        QCOMPARE(f.ClientDataSet1->recordCount(), 7);
        f.SpeedButton1Click(key(f, "か"));
        QCOMPARE(names(*f.ClientDataSet1), (QStringList{"加藤商店", "学習塾"}));
        QCOMPARE(f.selectedButton()->text(), QStringLiteral("か"));
        QVERIFY(f.selectedButton()->styleSheet().contains("FF00FF"));
        QVERIFY(!f.NoPrefixButton->styleSheet().contains("FF00FF"));
        f.SpeedButton1Click(key(f, "は"));
        QCOMPARE(names(*f.ClientDataSet1), (QStringList{"春野園", "パン工房"}));
        f.SpeedButton1Click(key(f, "ふ"));
        QCOMPARE(names(*f.ClientDataSet1), QStringList{"文具館"});
        f.SpeedButton1Click(key(f, "Ｓ"));
        QCOMPARE(names(*f.ClientDataSet1), QStringList{"ＳＳ石油"});
        f.SpeedButton1Click(key(f, "ん"));
        f.DBGrid1CellClick(0); // an empty list chooses nothing
        QVERIFY(f.isVisible());
        f.SpeedButton1Click(f.NoPrefixButton);
        QCOMPARE(f.ClientDataSet1->recordCount(), 7);
        f.DBGrid1CellClick(names(*f.ClientDataSet1).indexOf("さくら薬局"));
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(f.KensakuKekka, QStringLiteral("さくら薬局"));
    }

    // The description search matches on KENSAKU_MOJI rather than FURIGANA. key() accepts it
    // because TTekiyoKensakuForm derives from TAiteKensakuForm.
    void theDescriptionSearchReadsItsReadings()
    {
        exec({"delete from TEKIYO", "insert into TEKIYO (MEISYO, KENSAKU_MOJI) values ('会費', 'かいひ')"});
        TTekiyoKensakuForm f;
        f.show();
        QCOMPARE(f.windowTitle(), QStringLiteral("摘要 検索"));
        f.SpeedButton1Click(key(f, "か"));
        QCOMPARE(names(*f.ClientDataSet1), QStringList{"会費"});
    }

    // counterparty selects TAiteTourokuForm, writing AITE.FURIGANA, and otherwise
    // TTekiyoTourokuForm, writing TEKIYO.KENSAKU_MOJI. Half-width katakana is stored as hiragana.
    // " abc " is trimmed and stored as full-width uppercase. A description's reading of more than
    // 20 characters is stored as 10. An empty reading stays empty.
    void registrationNormalisesTheReading_data()
    {
        QTest::addColumn<bool>("counterparty");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("stored");
        QTest::newRow("half-width katakana") << true << "学校" << "ｶﾞｯｺｳ" << "がっこう";
        QTest::newRow("letters") << true << "ABC商会" << " abc " << "ＡＢＣ";
        QTest::newRow("a description's reading is cut to 10") << false << "長い摘要" << QString(20, QChar(0x30AB)) + "ｶﾞ"
                                                                << QString(10, QChar(0x304B));
        QTest::newRow("no reading") << false << "読みなし" << "" << "";
    }

    void registrationNormalisesTheReading()
    {
        QFETCH(bool, counterparty);
        QFETCH(QString, text);
        QFETCH(QString, reading);
        QFETCH(QString, stored);
        // The unique_ptr to the base type can hold TAiteTourokuForm because it derives from
        // TTekiyoTourokuForm.
        std::unique_ptr<TTekiyoTourokuForm> f = counterparty ? std::make_unique<TAiteTourokuForm>()
                                                             : std::make_unique<TTekiyoTourokuForm>();
        f->show();
        // Both the leading ASCII spaces and the trailing full-width space must be removed by the
        // time Tekiyo() returns.
        f->setTekiyo("  " + text + "　");
        QCOMPARE(f->Tekiyo(), text);
        f->Edit2->setText(reading); // typed, still in the box when 登録 is pressed
        f->BitBtn2Click();
        QCOMPARE(f->result(), int(QDialog::Accepted));
        const QString table = counterparty ? "AITE" : "TEKIYO";
        const QString column = counterparty ? "FURIGANA" : "KENSAKU_MOJI";
        // value(0) yields an empty Row when nothing was written, so the comparisons below fail
        // rather than crash.
        const Row row = rows(QString("select MEISYO, %1 from %2 where MEISYO = '%3'").arg(column, table, text)).value(0);
        QCOMPARE(row.value(0).toString(), text);
        QCOMPARE(row.value(1).toString(), stored);
        QVERIFY(m_fx->dialogs.texts().isEmpty());
    }

    // Text made only of a full-width and an ASCII space counts as empty and is refused with its
    // message, without accepting. A name already in AITE is refused, and the row count taken
    // before shows nothing was inserted. An empty description form gives its own message.
    void registrationRefusesEmptyAndKnownTexts()
    {
        TAiteTourokuForm f;
        f.show();
        f.setTekiyo("　 ");
        f.BitBtn2Click();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"登録する入金先／支払先を入力してください。"});
        QVERIFY(f.result() != QDialog::Accepted);
        const qint64 before = rows("select count(*) from AITE").value(0).value(0).toLongLong();
        f.setTekiyo(rows("select first 1 MEISYO from AITE").value(0).value(0).toString());
        f.BitBtn2Click();
        QCOMPARE(m_fx->dialogs.texts().last(), QStringLiteral("このデータは登録済みです。"));
        QCOMPARE(rows("select count(*) from AITE").value(0).value(0).toLongLong(), before);
        TTekiyoTourokuForm d;
        d.show();
        d.BitBtn2Click();
        QCOMPARE(m_fx->dialogs.texts().last(), QStringLiteral("登録する摘要を入力してください。"));
    }
};

QTEST_MAIN(TestLedgerPickers)
#include "tst_ledgerpickers.moc"
