/*
 * Drives the item maintenance window (TKamokuMaintForm) with Qt Test against a temporary
 * organization database, and checks the rows that end up in the KAMOKU table. Before each test
 * function, init builds a fresh program folder, scripted dialogs and data module, then copies a
 * database from the template and adds two special accounts and transfer item 3001. cleanup tears
 * these down in reverse order. It fails the test if m_dialogs reports unexpected dialogs. Tests
 * type into cells through GridDriver and move to another row to make the window post. They then
 * compare what stored() reads from the file and the messages that ScriptedDialogs recorded.
 */
#include "GridDriver.h"

#include "foundation/db/DataModule.h"
#include "foundation/settings/KyotsuUnit.h"
#include "masters/KamokuMaintForm.h"
#include "masters/MasterWindows.h"
#include "organizations/MenuForm.h"
#include "support/TestSupport.h"
#include "workbooks/ExlTourokuYousiModule.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QtTest>

using namespace tsubomi;
using test::GridDriver;

class TestKamokuMaint : public QObject
{
    Q_OBJECT

private:
    // Reset last in cleanup, because the database file lives under this folder.
    std::unique_ptr<test::TempProgramFolder> m_program;
    // Records each dialog the window shows. Tests read shown(), texts() and openedFiles from it,
    // and cleanup checks unexpected().
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    // Created in init before the organization database is selected, and kept for the whole test.
    std::unique_ptr<TDataModule1> m_module;
    // Path of the current organization database. stored() and itemCount() query it directly, not
    // through the window, so they see only what was actually posted.
    QString m_file;

    // Shown at once so the grid can be driven. The caller owns the window, and it is destroyed
    // when the returned pointer goes out of scope.
    std::unique_ptr<TKamokuMaintForm> openWindow()
    {
        auto w = std::make_unique<TKamokuMaintForm>();
        w->show();
        return w;
    }

    void useDatabase(const QString& name, const QString& source)
    {
        // Copies the source database into the DB directory of the program folder. The connection
        // string and the current organization name then point the application at that copy.
        m_file = test::makeOrganizationDatabase(m_program->path() + "DB", name, source);
        WriteConnectionString(name, m_file);
        CurrentOrganizationName = name;
    }

    // One item as stored: code, name, category, years, order, fixed, division.
    QString stored(int code)
    {
        const auto rows = test::query(m_file,
                                      QStringLiteral("select CD, MEISYO, BUNRUI, KAISI_NENDO, SYURYO_NENDO, JUNJYO, "
                                                     "SAKUJYO_FUKA, TOKUBETSU_CD from KAMOKU where CD = %1")
                                          .arg(code));
        // A missing row gives an empty string, which the deletion tests use as proof that the row
        // is gone.
        if (rows.isEmpty())
            return QString();
        QStringList values;
        for (const QVariant& v : rows.first())
            values << (v.isNull() ? QStringLiteral("null") : v.toString());
        return values.join(QLatin1Char('|'));
    }

    // The template plus item 3001 gives 23 rows, the figure checksBeforePosting expects when a
    // refused post wrote nothing.
    int itemCount() { return test::query(m_file, "select count(*) from KAMOKU").first().first().toInt(); }

    // Each entry is "field=text", split at the first '=', so the text may be empty ("BUNRUI="). A
    // failed type ends this helper and marks the test failed, but the caller goes on.
    static void typeAll(GridDriver& g, const QStringList& typed)
    {
        for (const QString& t : typed)
            QVERIFY2(g.type(t.section('=', 0, 0), t.section('=', 1)), qPrintable(t));
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        // The folder must exist first, because useDatabase writes under its path.
        m_program = std::make_unique<test::TempProgramFolder>();
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        m_module = std::make_unique<TDataModule1>();
        useDatabase("北町会", test::templateDatabase());
        CurrentFiscalYear = 2025;
        // Two special accounts; the general account takes money from the first through item 3001.
        test::execute(m_file,
                      {
                          "insert into KAIKEI_KUBUN (CD, MEISYO) values (1, '防災積立特別会計')",
                          "insert into KAIKEI_KUBUN (CD, MEISYO, KAISI_NENDO) values (2, '会館修繕積立特別会計', 2025)",
                          "insert into KAMOKU (CD, MEISYO, BUNRUI, JUNJYO, SAKUJYO_FUKA, TOKUBETSU_CD) "
                          "values (3001, '防災積立繰入金', 30, 2, 0, 1)",
                      });
    }

    void cleanup()
    {
        // Cleared first, so a hook that captured a finished test's locals by reference can never
        // run again.
        setModalHook({});
        // Unregisters tags 31 to 33 so windows that RegisterMasterWindows added in one test do not
        // carry into the next.
        for (int tag : {31, 32, 33})
            TMenuForm::unregisterWindow(tag);
        // Checked before teardown so the failure message lists the texts of the unexpected
        // dialogs.
        QVERIFY2(m_dialogs->unexpected().isEmpty(), qPrintable(m_dialogs->unexpected().join("|")));
        // Torn down in reverse of creation: module, dialogs, then the folder holding the database,
        // and finally the login state.
        m_module.reset();
        m_dialogs.reset();
        m_program.reset();
        ClearCurrentLogin();
    }

    void theMenuOpensEveryItemWithItsCategoryAndDivision()
    {
        // Registers the master windows so the menu button with tag 33 can open the item window.
        RegisterMasterWindows();
        QStringList codes, categories, divisions, titles, offered;
        QString caption;
        bool sheetButton = false;
        int dropDownRows = 0;
        // The menu opens the window modally. The hook reads the grid while the window is shown,
        // then rejects it so click() returns. Any other dialog is rejected untouched.
        setModalHook([&](QDialog& d) {
            auto* w = qobject_cast<TKamokuMaintForm*>(&d);
            if (!w)
                return int(QDialog::Rejected);
            w->show();
            GridDriver g(*w);
            caption = w->windowTitle();
            codes = g.shown("CD");
            categories = g.shown("Bunruimei");
            divisions = g.shown("KaikeiKubunmei");
            titles = g.titles();
            sheetButton = w->TourokuYousiBtn->isEnabled() && w->TourokuYousiBtn->text() == "登録用紙"
                && w->TourokuYousiBtn->toolTip() == "科目分類と科目(集計項目)の登録用紙を出力します。";
            // The category drop-down of a cell.
            g.goTo(1001);
            // Index row 1 is code 1001, the second entry in the list below. The combo box found
            // next is the category editor of that cell.
            static_cast<QAbstractItemView*>(w->DBGrid1)->edit(g.model().index(1, g.column("Bunruimei")));
            if (auto* combo = w->DBGrid1->findChild<QComboBox*>()) {
                for (int i = 0; i < combo->count(); ++i)
                    offered << combo->itemText(i);
                dropDownRows = combo->maxVisibleItems();
            }
            w->close();
            return int(QDialog::Rejected);
        });
        TMenuForm menu;
        menu.show();
        // click() returns only after the hook has rejected the window, so every captured value is
        // filled in before the checks.
        menu.buttonForTag(33)->click();

        QCOMPARE(caption, QStringLiteral("科目(集計項目)設定"));
        QCOMPARE(titles,
                 (QStringList{"分類CD", "科目分類", "ｺｰﾄﾞ", "科目名", "適用開始年度", "適用終了年度", "会計区分",
                              "表示順序"}));
        // All 23 items in display order, including 3001 from init.
        QCOMPARE(codes, (QStringList{"100",  "1001", "1101", "1201", "1301", "1901", "1902", "3000",
                                     "3001", "4001", "4002", "4003", "4101", "4201", "4401", "4501",
                                     "4601", "4602", "6000", "7000", "8000", "9001", "9501"}));
        QCOMPARE(categories.value(1), QStringLiteral("収入 会費収入"));
        QCOMPARE(categories.value(9), QStringLiteral("支出 事務費"));
        QCOMPARE(categories.value(21), QStringLiteral("預り金")); // outside the statements: the name alone
        // Row 8 is item 3001, whose TOKUBETSU_CD 1 names the first special account. Row 1 (1001)
        // has no division and shows empty.
        QCOMPARE(divisions.value(8), QStringLiteral("防災積立特別会計"));
        QCOMPARE(divisions.value(1), QString());
        // Statement categories first, income before expense, by order; then the others.
        QCOMPARE(offered,
                 (QStringList{"", "収入 前年度繰越金", "収入 会費収入", "収入 補助金収入", "収入 事業収入",
                              "収入 寄付金収入", "収入 雑収入", "収入 繰入金", "支出 事務費", "支出 会議費",
                              "支出 事業費", "支出 負担金", "支出 慶弔費", "支出 施設管理費", "支出 繰出金",
                              "支出 予備費", "支出 次年度繰越金", "預り金", "立替金"}));
        QCOMPARE(dropDownRows, 20);
        QVERIFY(sheetButton);
        QVERIFY(m_dialogs->shown().isEmpty());
    }

    void aNewItemIsWrittenWithItsCategoryPickedByNameOrCode()
    {
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(4003);
        // A new row starts with focus on the category code.
        w->TsuikaBtn->click();
        QCOMPARE(w->DBGrid1->selectedField(), QStringLiteral("BUNRUI"));
        // Picking the category by its shown name fills BUNRUI with that category's code, 40 here.
        QVERIFY(g.type("Bunruimei", "支出 事務費"));
        QCOMPARE(g.ds().value("BUNRUI").toInt(), 40);
        // Both the ASCII spaces and the trailing full-width space are trimmed on posting.
        // SYURYO_NENDO 0 is stored as 0, not null.
        typeAll(g, {"CD=4004", "MEISYO=  コピー用紙費\u3000", "KAISI_NENDO=2024", "SYURYO_NENDO=0"});
        // Leaving the new row posts 4004. The edit to 1001 is then posted when the add button is
        // clicked, before the next new row is made.
        g.goTo(1001);
        QVERIFY(g.type("MEISYO", "町内会費"));
        w->TsuikaBtn->click();
        // Typing code 41 directly fills the shown category name checked on the next line.
        typeAll(g, {"BUNRUI=41", "CD=4102", "MEISYO=役員会費"});
        QCOMPARE(g.shown("Bunruimei").value(g.ds().recNo()), QStringLiteral("支出 会議費"));
        g.goTo(100);

        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));
        // New rows get order 99 and 0 for fixed and division. Years that were never typed stay
        // null, as for 4102.
        QCOMPARE(stored(4004), QStringLiteral("4004|コピー用紙費|40|2024|0|99|0|0"));
        QCOMPARE(stored(1001), QStringLiteral("1001|町内会費|10|null|null|1|0|0"));
        QCOMPARE(stored(4102), QStringLiteral("4102|役員会費|41|null|null|99|0|0"));
        QVERIFY(!g.ds().hasChanges());
    }

    void aNewRowHoldingOnlyItsDefaultsIsDroppedSilently()
    {
        auto w = openWindow();
        GridDriver g(*w);
        const int count = g.ds().recordCount();
        g.goTo(4001);
        w->TsuikaBtn->click();
        // The category is typed and then cleared, the name is left blank and the years are 0. The
        // row counts as modified but holds nothing else, so leaving it drops it with no message
        // and the record count is unchanged.
        typeAll(g, {"BUNRUI=40", "BUNRUI=", "MEISYO= ", "KAISI_NENDO=0", "SYURYO_NENDO=0"});
        QVERIFY(g.ds().isModified());
        g.goTo(4602);
        QCOMPARE(g.ds().recordCount(), count);
        QCOMPARE(g.ds().value("CD").toInt(), 4602);
        QVERIFY(m_dialogs->shown().isEmpty());
    }

    void namesAreTrimmedAndCutToFifteenCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Twenty characters keep the first fifteen.
        QTest::newRow("twenty characters") << "あいうえおかきくけこさしすせそたちつてと"
                                           << "あいうえおかきくけこさしすせそ";
        QTest::newRow("blanks around") << "\u3000 町内会費 \u3000"
                                       << "町内会費";
        // Fourteen characters, then a blank at position fifteen. Cutting to fifteen leaves a
        // trailing blank that trimming removes, so fourteen are stored. This shows that trimming
        // also applies after the cut.
        QTest::newRow("a blank where it is cut") << "あいうえおかきくけこさしすせ そたち"
                                                 << "あいうえおかきくけこさしすせ";
        QTest::newRow("fifteen") << "ABCDEFGHIJKLMNO"
                                 << "ABCDEFGHIJKLMNO";
    }

    void namesAreTrimmedAndCutToFifteenCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(4003);
        QVERIFY(g.type("MEISYO", typed));
        g.goTo(4001);
        QVERIFY(m_dialogs->shown().isEmpty());
        // Only the name changes. Category 40 and order 3 of item 4003 stay as they were.
        QCOMPARE(this->stored(4003), "4003|" + stored + "|40|null|null|3|0|0");
    }

    void checksBeforePosting_data()
    {
        QTest::addColumn<int>("row"); // 0: a new row
        QTest::addColumn<QStringList>("typed"); // field=text, in order
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("column");

        // The last column holds the grid field that must have focus after the message.
        QTest::newRow("no category") << 0 << QStringList{"CD=4004", "MEISYO=予備品費"}
                                     << "分類CDまたは科目分類を入力してください。"
                                     << "BUNRUI";
        QTest::newRow("category 0") << 0 << QStringList{"BUNRUI=0", "CD=4004", "MEISYO=予備品費"}
                                    << "分類CDまたは科目分類を入力してください。"
                                    << "BUNRUI";
        // 99 is not a registered category code.
        QTest::newRow("category not registered")
            << 0 << QStringList{"BUNRUI=99", "CD=4004", "MEISYO=予備品費"} << "入力した分類CDは登録されていません。"
            << "BUNRUI";
        QTest::newRow("no code") << 0 << QStringList{"BUNRUI=40", "MEISYO=予備品費"} << "ｺｰﾄﾞを入力してください。"
                                 << "CD";
        QTest::newRow("no name") << 0 << QStringList{"BUNRUI=40", "CD=4004", "MEISYO=\u3000"}
                                 << "科目名を入力してください。"
                                 << "MEISYO";
        QTest::newRow("end before start")
            << 0 << QStringList{"BUNRUI=40", "CD=4004", "MEISYO=予備品費", "KAISI_NENDO=2024", "SYURYO_NENDO=2023"}
            << "開始年度と終了年度の関係が正しくありません。"
            << "KAISI_NENDO";
        QTest::newRow("end before start, existing") << 4001 << QStringList{"KAISI_NENDO=2024", "SYURYO_NENDO=2023"}
                                                    << "開始年度と終了年度の関係が正しくありません。"
                                                    << "KAISI_NENDO";
        // 4001 already exists in the template.
        QTest::newRow("code taken") << 0 << QStringList{"BUNRUI=40", "CD=4001", "MEISYO=予備品費"}
                                    << "コードが重複しています。"
                                    << "CD";
        QTest::newRow("code changed to a taken one") << 4002 << QStringList{"CD=4001"} << "コードが重複しています。"
                                                     << "CD";
        // Category 10 is ordinary, so it refuses a division. The message quotes the category's
        // shown name.
        QTest::newRow("division in an ordinary category")
            << 0 << QStringList{"BUNRUI=10", "CD=1002", "MEISYO=入会金", "KaikeiKubunmei=防災積立特別会計"}
            << "収入 会費収入のときは会計区分を入力できません。"
            << "KaikeiKubunmei";
        QTest::newRow("division outside the statements")
            << 9001 << QStringList{"KaikeiKubunmei=会館修繕積立特別会計"} << "預り金のときは会計区分を入力できません。"
            << "KaikeiKubunmei";
        // Category 30 already holds item 3001 with division 1 from init, so a second item there
        // with the same division is refused.
        QTest::newRow("division taken in the category")
            << 0 << QStringList{"BUNRUI=30", "CD=3002", "MEISYO=防災繰入金", "KaikeiKubunmei=防災積立特別会計"}
            << "会計区分が重複しています。"
            << "KaikeiKubunmei";
    }

    void checksBeforePosting()
    {
        QFETCH(int, row);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QString, column);
        auto w = openWindow();
        GridDriver g(*w);
        const QString before = row ? stored(row) : QString();
        const int count = g.ds().recordCount();
        // New rows are added from item 4003, and existing rows are edited in place.
        g.goTo(row == 0 ? 4003 : row);
        if (row == 0)
            w->TsuikaBtn->click();
        typeAll(g, typed);
        const int here = g.ds().recNo();
        // Clicks the order cell of another row (row 1, or row 0 when not at the top), which makes
        // the grid try to post.
        g.click(here == 0 ? 1 : 0, "JUNJYO");

        // A refused post shows exactly one message and leaves the row in edit on the same record,
        // with focus on the faulty column and nothing written to the file.
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QVERIFY(g.editing());
        QCOMPARE(g.ds().recNo(), here);
        QCOMPARE(w->DBGrid1->selectedField(), column);
        QCOMPARE(itemCount(), 23);
        if (row)
            QCOMPARE(stored(row), before);

        // Cancel discards the pending edit, including a new row, leaving the dataset as it was
        // opened.
        w->CancelBtn->click();
        QVERIFY(!g.editing());
        QVERIFY(!g.ds().hasChanges());
        QCOMPARE(g.ds().recordCount(), count);
    }

    void acceptedRows_data()
    {
        QTest::addColumn<int>("row"); // 0: a new row
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stored");

        // An end year of 0 is accepted as "no end" even when a start year is set.
        QTest::newRow("start year without an end")
            << 0 << QStringList{"BUNRUI=40", "CD=4004", "MEISYO=予備品費", "KAISI_NENDO=2024", "SYURYO_NENDO=0"} << 4004
            << "4004|予備品費|40|2024|0|99|0|0";
        QTest::newRow("one year") << 0
                                  << QStringList{"BUNRUI=40", "CD=4004", "MEISYO=予備品費", "KAISI_NENDO=2024",
                                                 "SYURYO_NENDO=2024"}
                                  << 4004 << "4004|予備品費|40|2024|2024|99|0|0";
        // Category 30 holds division 1 through 3001. Division 2 differs, so it is accepted and
        // stored as TOKUBETSU_CD 2.
        QTest::newRow("another division in the category")
            << 0 << QStringList{"BUNRUI=30", "CD=3002", "MEISYO=会館修繕繰入金", "KaikeiKubunmei=会館修繕積立特別会計"}
            << 3002 << "3002|会館修繕繰入金|30|null|null|99|0|2";
        // Division 1 is free in category 60, so the same division may appear in another category.
        QTest::newRow("the division in another category")
            << 0 << QStringList{"BUNRUI=60", "CD=6001", "MEISYO=防災積立繰出金", "KaikeiKubunmei=防災積立特別会計"}
            << 6001 << "6001|防災積立繰出金|60|null|null|99|0|1";
        QTest::newRow("the name only") << 4001 << QStringList{"MEISYO=文具費"} << 4001
                                       << "4001|文具費|40|null|null|1|0|0";
        // Changing to the free code 4009 moves the item, keeping its name and order 3.
        QTest::newRow("a free code") << 4003 << QStringList{"CD=4009"} << 4009 << "4009|印刷費|40|null|null|3|0|0";
        // Editing another field keeps division 1, which is not counted as a duplicate of itself.
        QTest::newRow("its own division kept")
            << 3001 << QStringList{"MEISYO=防災繰入金"} << 3001 << "3001|防災繰入金|30|null|null|2|0|1";
        // A blank division is stored as 0.
        QTest::newRow("blank division") << 3001 << QStringList{"KaikeiKubunmei="} << 3001
                                        << "3001|防災積立繰入金|30|null|null|2|0|0";
        // Moving to the ordinary category 40 clears the division to 0.
        QTest::newRow("moved to an ordinary category")
            << 3001 << QStringList{"Bunruimei=支出 事務費"} << 3001 << "3001|防災積立繰入金|40|null|null|2|0|0";
    }

    void acceptedRows()
    {
        QFETCH(int, row);
        QFETCH(QStringList, typed);
        QFETCH(int, code);
        QFETCH(QString, stored);
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(row == 0 ? 4003 : row);
        if (row == 0)
            w->TsuikaBtn->click();
        typeAll(g, typed);
        const int here = g.ds().recNo();
        g.click(here == 0 ? 1 : 0, "JUNJYO");
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join("|")));
        // No pending changes after the click means the post went through.
        QVERIFY(!g.ds().hasChanges());
        QCOMPARE(this->stored(code), stored);
    }

    void movingAnItemKeepsOneItemPerDivisionInACategory()
    {
        // A second transfer item, 6001 in category 60, already holds division 1.
        test::execute(m_file,
                      {"insert into KAMOKU (CD, MEISYO, BUNRUI, JUNJYO, SAKUJYO_FUKA, TOKUBETSU_CD) "
                       "values (6001, '防災積立繰出金', 60, 2, 0, 1)"});
        auto w = openWindow();
        GridDriver g(*w);
        // Into another transfer category the division goes along, and there it is taken.
        g.goTo(3001);
        // The division moves with 3001 into category 60, where it clashes with 6001, so leaving
        // the row gives the duplicate message.
        QVERIFY(g.type("BUNRUI", "60"));
        QCOMPARE(g.ds().value("TOKUBETSU_CD").toInt(), 1);
        g.goTo(100);
        QCOMPARE(m_dialogs->texts(), QStringList{"会計区分が重複しています。"});
        // Into an ordinary category it is cleared at once.
        QVERIFY(g.type("BUNRUI", "19"));
        QCOMPARE(g.ds().value("TOKUBETSU_CD").toInt(), 0);
        QCOMPARE(g.shown("KaikeiKubunmei").value(g.ds().recNo()), QString());
        g.goTo(100);
        // Still one message, so this post succeeded.
        QCOMPARE(m_dialogs->texts().size(), 1);
        QCOMPARE(stored(3001), QStringLiteral("3001|防災積立繰入金|19|null|null|2|0|0"));
        // Another division for the item that keeps its category.
        g.goTo(6001);
        QVERIFY(g.type("KaikeiKubunmei", "会館修繕積立特別会計"));
        g.goTo(100);
        QCOMPARE(stored(6001), QStringLiteral("6001|防災積立繰出金|60|null|null|2|0|2"));
        QCOMPARE(m_dialogs->texts().size(), 1);
    }

    void fixedItemsKeepCategoryCodeAndDivision()
    {
        auto w = openWindow();
        GridDriver g(*w);
        const QStringList locked{"BUNRUI", "Bunruimei", "CD", "KaikeiKubunmei"};
        const QStringList open{"MEISYO", "KAISI_NENDO", "SYURYO_NENDO", "JUNJYO"};
        // The last model column is hidden. It is read-only on fixed items and editable on ordinary
        // ones.
        const int hiddenBunrui = g.model().columnCount() - 1;
        QVERIFY(w->DBGrid1->isColumnHidden(hiddenBunrui));
        // Items 100, 3000, 6000, 7000 and 8000 are fixed. Their category, code and division are
        // locked, but name, years and order stay open.
        for (int code : {100, 3000, 6000, 7000, 8000}) {
            g.goTo(code);
            for (const QString& f : locked)
                QVERIFY2(!g.editable(f), qPrintable(QStringLiteral("%1 %2").arg(code).arg(f)));
            QVERIFY(w->DBGrid1->dataModel()->columnReadOnly(hiddenBunrui));
            for (const QString& f : open)
                QVERIFY2(g.editable(f), qPrintable(QStringLiteral("%1 %2").arg(code).arg(f)));
        }
        g.goTo(1001);
        for (const QString& f : locked + open)
            QVERIFY2(g.editable(f), qPrintable(f));
        QVERIFY(!w->DBGrid1->dataModel()->columnReadOnly(hiddenBunrui));

        g.goTo(100);
        typeAll(g, {"MEISYO=前期繰越金", "KAISI_NENDO=2020", "SYURYO_NENDO=2030", "JUNJYO=0"});
        g.goTo(1001);
        QVERIFY(m_dialogs->shown().isEmpty());
        // The name, years and order 0 are written, while category 1 and the fixed flag 1 remain.
        QCOMPARE(stored(100), QStringLiteral("100|前期繰越金|1|2020|2030|0|1|0"));
    }

    void deletingChecksFixedAndUsedItems_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("rows"); // what uses the item
        QTest::addColumn<QString>("message"); // empty: deleted

        // One ledger line for item 4003. The placeholder sets KAIKEI_KUBUN to 0 or to special
        // account 1.
        const QString ledger = "insert into MEISAI (SEQ_NO, KAIKEI_KUBUN, NENDO, HIZUKE, KAMOKU, SISYUTSU) "
                               "values (1, %1, 2020, '20200501', 4003, 1000)";
        const QString budget
            = "insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO, YOSAN) values (2020, 0, 4003, 1, 5000)";
        // Messages about use are built as head, table name and tail, with no final period, unlike
        // the message for a fixed item.
        const QString head = "この項目(科目)は";
        const QString tail = "で使用中のため削除できません";
        QTest::newRow("unused") << 4003 << QStringList{} << "";
        QTest::newRow("fixed") << 100 << QStringList{} << "この項目(科目)は削除できません。";
        QTest::newRow("ledger line") << 4003 << QStringList{ledger.arg(0)} << head + "収支明細データ" + tail;
        QTest::newRow("ledger line of a special account")
            << 4003 << QStringList{ledger.arg(1)} << head + "収支明細データ" + tail;
        QTest::newRow("budget") << 4003 << QStringList{budget} << head + "予算データ" + tail;
        // With both a budget and a ledger line, the ledger message is the one shown.
        QTest::newRow("ledger before budget")
            << 4003 << QStringList{budget, ledger.arg(0)} << head + "収支明細データ" + tail;
        // A settlement from 2019, before the 2025 fiscal year, still blocks deletion.
        QTest::newRow("settlement of an earlier year")
            << 4003 << QStringList{"insert into KESSAN (NENDO, KAIKEI_KUBUN, KAMOKU, JUNJYO) values (2019, 0, 4003, 1)"}
            << head + "決算データ" + tail;
        QTest::newRow("intermediate settlement")
            << 4003
            << QStringList{"insert into CYUKAN_KESSAN (NENDO, SIMEBI, KAIKEI_KUBUN, KAMOKU, JUNJYO) "
                           "values (2020, '20200930', 0, 4003, 1)"}
            << head + "中間決算データ" + tail;
        QTest::newRow("carry-over outside the statements")
            << 4003
            << QStringList{"insert into KURIKOSI (NENDO, KAIKEI_KUBUN, KAMOKU, KURIKOSI) values (2020, 0, 4003, "
                           "500)"}
            << head + "集計対象外科目繰越データ" + tail;
    }

    void deletingChecksFixedAndUsedItems()
    {
        QFETCH(int, item);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        // The rows that use the item are inserted before the window opens.
        test::execute(m_file, rows);
        auto w = openWindow();
        GridDriver g(*w);
        const int count = g.ds().recordCount();
        g.goTo(item);
        w->SakujyoBtn->click();
        // Every check query is closed after the delete attempt, whether the item was deleted or
        // not.
        for (QueryDataSet* q : {w->MeisaiCkSQL.get(), w->YosanCkSQL.get(), w->KessanCkSQL.get(),
                                w->CyukanKessanCkSQL.get(), w->KurikosiCkSQL.get()})
            QVERIFY2(!q->isActive(), qPrintable(q->name()));
        if (message.isEmpty()) {
            QVERIFY(m_dialogs->shown().isEmpty());
            QCOMPARE(stored(item), QString());
            QCOMPARE(g.ds().recordCount(), count - 1);
            return;
        }
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QVERIFY(!stored(item).isEmpty());
        QCOMPARE(g.ds().recordCount(), count);
        QCOMPARE(g.ds().value("CD").toInt(), item);
    }

    void anItemOfTheSampleLedgerIsKeptUntilNothingUsesIt()
    {
        // Switches to the sample database, so m_file now names that copy.
        useDatabase("○○○○自治会", test::sampleDatabase());
        // 複写機リース料 ended in 2024: take away its ledger lines and budgets, its settlement is left.
        test::execute(m_file, {"delete from MEISAI where KAMOKU = 4005", "delete from YOSAN where KAMOKU = 4005"});
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(4005);
        // The key typed into the row meanwhile does not matter: the stored item is checked.
        QVERIFY(g.type("CD", "4009"));
        w->SakujyoBtn->click();
        QCOMPARE(m_dialogs->texts(), QStringList{"この項目(科目)は決算データで使用中のため削除できません"});
        QVERIFY(!stored(4005).isEmpty());
        // Cancel drops the typed code, so the row is 4005 again.
        w->CancelBtn->click();

        test::execute(m_file, {"delete from KESSAN where KAMOKU = 4005"});
        // Cleared so shown() sees only the second attempt.
        m_dialogs->clear();
        w->SakujyoBtn->click();
        QVERIFY(m_dialogs->shown().isEmpty());
        QCOMPARE(stored(4005), QString());
        // rowOf gives -1 because the item is gone from the grid as well as from the table.
        QCOMPARE(g.rowOf(4005), -1);
    }

    void theRegistrationFormOpensFromItsButton()
    {
        // Places the book templates so the registration form file exists.
        m_program->addBookTemplates();
        auto w = openWindow();
        const QString form = TExlTourokuYousiModule::FormPath();
        w->TourokuYousiBtn->setFocus();
        w->TourokuYousiBtn->click();
        // The click opens the form file, which ScriptedDialogs records in openedFiles.
        QCOMPARE((*m_dialogs).openedFiles, QStringList{form});
        QVERIFY((*m_dialogs).shown().isEmpty());
        QVERIFY(w->focusWidget() != w->TourokuYousiBtn); // back on the window's first control

        // With the file removed, the next click shows an error dialog with the path after a CRLF.
        QVERIFY(QFile::remove(form));
        w->TourokuYousiBtn->click();
        QCOMPARE((*m_dialogs).texts(), QStringList{"ファイルが見つかりません。\r\n" + form});
        QCOMPARE((*m_dialogs).shown().first().kind, QString("error"));
    }
};

// QTEST_MAIN supplies main and runs every private slot. The moc include is needed because this
// Q_OBJECT class is defined in the .cpp file.
QTEST_MAIN(TestKamokuMaint)
#include "tst_kamokumaint.moc"
