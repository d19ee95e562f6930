/*
 * Tests the category master window (TBunruiMaintForm) the way its user works it, through
 * GridDriver, and checks what reached the BUNRUI table with queries on a separate connection. Each
 * test gets a fresh OrganizationFixture in init, with fiscal year 2025. cleanup clears the modal
 * hook, undoes menu registrations and fails the test if the fixture's dialog recorder saw a dialog
 * it did not expect. Rows are written when they are left, so most tests type into a row, click
 * another row, and then compare the stored row, the dataset state and the recorded dialog texts.
 */
#include "GridDriver.h"

#include "foundation/db/DataModule.h"
#include "foundation/settings/KyotsuUnit.h"
#include "masters/BunruiMaintForm.h"
#include "masters/MasterWindows.h"
#include "organizations/MenuForm.h"
#include "support/TestSupport.h"
#include "workbooks/ExlTourokuYousiModule.h"

#include <QLineEdit>
#include <QFile>
#include <QPushButton>
#include <QtTest>

using namespace tsubomi;
using test::GridDriver;

namespace {

// Start of the message shown when the database refuses a write. Tests check that a refusal begins
// with it and has more text after it.
const QString kFailed = QStringLiteral("更新を失敗しました。\r\n");

} // namespace

class TestBunruiMaint : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and reset in cleanup, so each test starts from its own database file and
    // its own dialog record.
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // Opens the window directly rather than from the menu. The unique_ptr destroys it when the
    // test function returns.
    std::unique_ptr<TBunruiMaintForm> openWindow()
    {
        auto w = std::make_unique<TBunruiMaintForm>();
        w->show();
        return w;
    }

    // One category as stored: code, name, side, statement class, order, fixed, special.
    QString stored(int code)
    {
        // Reads through test::query's own connection, not the window's, so the result is what was
        // written to the file and not what the grid holds. For example, category 20 written as
        // side 2, class 0 and order 99 gives "20|地域交流費|2|0|99|0|0". Nulls print as "null".
        const auto rows = test::query(m_fx->file,
                                      QStringLiteral("select CD, MEISYO, SYUSI_KUBUN, KESSANSYO_KUBUN, JUNJYO, "
                                                     "SAKUJYO_FUKA, TOKUBETSU_KAIKEI from BUNRUI where CD = %1")
                                          .arg(code));
        // An empty string means no row has this code, so tests compare against QString() for codes
        // that were deleted, moved or never written.
        if (rows.isEmpty())
            return QString();
        QStringList values;
        for (const QVariant& v : rows.first())
            values << (v.isNull() ? QStringLiteral("null") : v.toString());
        return values.join(QLatin1Char('|'));
    }

    // Counts every BUNRUI row, including the two the grid does not list (18 stored against 16
    // shown). An unchanged 18 therefore means nothing was inserted or deleted.
    int categoryCount() { return test::query(m_fx->file, "select count(*) from BUNRUI").first().first().toInt(); }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        // A new organization each time, so a write made by one test never reaches the next. The
        // fiscal year is set before any window opens.
        m_fx = std::make_unique<test::OrganizationFixture>("北町会");
        CurrentFiscalYear = 2025;
    }

    void cleanup()
    {
        // The hook is cleared first because hooks capture a finished test's locals by reference
        // and would otherwise stay installed.
        setModalHook({});
        // Undoes the registrations that RegisterMasterWindows may have made during the test.
        for (int tag : {31, 32, 33})
            TMenuForm::unregisterWindow(tag);
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    // The menu button opens the window modally. The hook reads the window while it is shown,
    // closes it and returns Rejected as the dialog's result.
    void theMenuOpensTheCategoriesWithoutTheTransferCategories()
    {
        RegisterMasterWindows();
        QStringList codes, sides, classes, titles;
        QString caption;
        bool sheetButton = false;
        setModalHook([&](QDialog& d) {
            auto* w = qobject_cast<TBunruiMaintForm*>(&d);
            // Any other dialog passed to the hook is rejected untouched.
            if (!w)
                return int(QDialog::Rejected);
            w->show();
            GridDriver g(*w);
            caption = w->windowTitle();
            codes = g.shown("CD");
            sides = g.shown("SyusiKubunmei");
            classes = g.shown("HyojiKubunmei");
            titles = g.titles();
            // The button must be enabled and have both the expected caption and the expected
            // tooltip.
            sheetButton = w->TourokuYousiBtn->isEnabled() && w->TourokuYousiBtn->text() == "登録用紙"
                && w->TourokuYousiBtn->toolTip() == "科目分類と科目(集計項目)の登録用紙を出力します。";
            w->close();
            return int(QDialog::Rejected);
        });
        TMenuForm menu;
        menu.show();
        menu.buttonForTag(32)->click();

        QCOMPARE(caption, QStringLiteral("科目分類設定"));
        QCOMPARE(titles, (QStringList{"コード", "分類名", "収支区分", "決算書予算書集計区分", "表示順序"}));
        // Codes 30 and 31 are not in the list, although the table holds them.
        QCOMPARE(codes,
                 (QStringList{"1", "10", "11", "12", "13", "19", "40", "41", "42", "44", "45", "46", "70", "80", "90",
                              "95"}));
        // Indexes are rows of the grid: in the codes above, row 1 is category 10, row 6 is 40 and
        // row 14 is 90.
        QCOMPARE(sides.value(1), QStringLiteral("収入"));
        QCOMPARE(sides.value(6), QStringLiteral("支出"));
        QCOMPARE(classes.value(1), QStringLiteral("集計する"));
        QCOMPARE(classes.value(14), QStringLiteral("集計しない"));
        QVERIFY(sheetButton);
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        // Once the window is closed, the shared connection is disconnected.
        QVERIFY(!SharedConnection().isConnected()); // closing the window let go of the database
    }

    void aNewCategoryIsWrittenWhenItsRowIsLeft()
    {
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(41);
        // Adding starts an insert with the code column selected and both Add and Delete disabled
        // until the row is settled. The new row already shows class "集計する" and order 99.
        w->TsuikaBtn->click();
        QCOMPARE(w->ClientDataSet1->state(), DataSet::State::Insert);
        QCOMPARE(w->DBGrid1->selectedField(), QStringLiteral("CD"));
        QVERIFY(!w->TsuikaBtn->isEnabled());
        QVERIFY(!w->SakujyoBtn->isEnabled());
        QCOMPARE(g.shown("HyojiKubunmei").value(g.ds().recNo()), QStringLiteral("集計する")); // default class
        QCOMPARE(g.shown("JUNJYO").value(g.ds().recNo()), QStringLiteral("99"));

        QVERIFY(g.type("CD", "20"));
        // Leading full-width and ASCII blanks and trailing blanks are trimmed before storing, as
        // the stored name "地域交流費" shows.
        QVERIFY(g.type("MEISYO", "\u3000 地域交流費  "));
        QVERIFY(g.type("SyusiKubunmei", "支出"));
        QVERIFY(g.type("HyojiKubunmei", "集計しない"));
        const int row = g.ds().recNo();
        // The check after the click shows that row + 1 held category 41, so leaving the new row
        // posts it and lands on the row it was inserted above. Side "支出" is stored as 2 and class
        // "集計しない" as 0.
        g.click(row + 1);

        QCOMPARE(stored(20), QStringLiteral("20|地域交流費|2|0|99|0|0"));
        QCOMPARE(g.ds().valueAt(g.ds().recNo(), "CD").toInt(), 41); // the row clicked
        QVERIFY(!g.ds().hasChanges());
        QVERIFY(w->TsuikaBtn->isEnabled());
        QVERIFY(w->SakujyoBtn->isEnabled());
        QVERIFY(m_fx->dialogs.shown().isEmpty());
    }

    void typingIntoACellAndMovingDownWritesTheRow()
    {
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(11);
        g.click(g.rowOf(11), "MEISYO");
        // Opens the grid's real cell editor, found by its object name, so text arrives through key
        // presses rather than through setData.
        static_cast<QAbstractItemView*>(w->DBGrid1)->edit(w->DBGrid1->currentIndex());
        auto* editor = w->DBGrid1->findChild<QLineEdit*>("cellEditor");
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "  Grants  ");
        // Tab commits the editor with its text trimmed and moves to the side column. Down then
        // leaves the row, and leaving writes it.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(w->DBGrid1->selectedField(), QStringLiteral("SyusiKubunmei"));
        QCOMPARE(g.ds().value("MEISYO").toString(), QStringLiteral("Grants"));
        QTest::keyClick(w->DBGrid1, Qt::Key_Down);
        QCOMPARE(g.ds().value("CD").toInt(), 12);
        QCOMPARE(stored(11), QStringLiteral("11|Grants|1|1|11|0|0"));
        QVERIFY(m_fx->dialogs.shown().isEmpty());
    }

    void aNewRowHoldingOnlyItsDefaultsIsDroppedSilently()
    {
        auto w = openWindow();
        GridDriver g(*w);
        // Taken before Add, so the count can show that the dropped row left nothing behind.
        const int count = g.ds().recordCount();
        g.goTo(12);
        // Untouched.
        w->TsuikaBtn->click();
        g.click(g.rowOf(40));
        QCOMPARE(g.ds().recordCount(), count);
        // Touched, but holding nothing else again: a code typed and cleared, blanks as the name, the
        // order changed and changed back.
        g.goTo(12);
        w->TsuikaBtn->click();
        // Each value is changed and then set back, so the row is modified but holds only its
        // defaults. That is enough for it to be dropped.
        QVERIFY(g.type("CD", "5"));
        QVERIFY(g.type("CD", ""));
        QVERIFY(g.type("MEISYO", "\u3000  "));
        QVERIFY(g.type("JUNJYO", "1"));
        QVERIFY(g.type("JUNJYO", "99"));
        QVERIFY(g.ds().isModified());
        // The index of 44 is read while the new row still sits above it. After the drop, 44 moves
        // up one row, so the check looks at the code reached, not at the index.
        const int target = g.rowOf(44);
        g.click(target);
        QCOMPARE(g.ds().recordCount(), count);
        QCOMPARE(g.ds().state(), DataSet::State::Browse);
        // The row clicked is reached although the dropped row above it went away.
        QCOMPARE(g.ds().value("CD").toInt(), 44);
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QCOMPARE(categoryCount(), 18);
    }

    void checksBeforePosting_data()
    {
        // 0 means a new row inserted at category 40. Any other value is the code of an existing
        // row, passed to goTo.
        QTest::addColumn<int>("row"); // 0: a new row
        QTest::addColumn<QStringList>("typed"); // field=text, in order
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("column");

        QTest::newRow("no code") << 0 << QStringList{"MEISYO=交流費", "SyusiKubunmei=支出"}
                                 << "コードを入力してください。"
                                 << "CD";
        // An empty name and a name of only a full-width blank give the same message.
        QTest::newRow("no name") << 0 << QStringList{"CD=20", "SyusiKubunmei=支出"} << "分類名を入力してください。"
                                 << "MEISYO";
        QTest::newRow("blank name") << 0 << QStringList{"CD=20", "MEISYO=\u3000", "SyusiKubunmei=支出"}
                                    << "分類名を入力してください。"
                                    << "MEISYO";
        QTest::newRow("no side") << 0 << QStringList{"CD=20", "MEISYO=交流費"} << "収支区分を入力してください。"
                                 << "SyusiKubunmei";
        QTest::newRow("new code taken") << 0 << QStringList{"CD=10", "MEISYO=交流費", "SyusiKubunmei=支出"}
                                        << "コードが重複しています。"
                                        << "CD";
        // Changing the code of row 11 to 10 counts as a duplicate, as a new row with 10 does.
        QTest::newRow("code changed to a taken one") << 11 << QStringList{"CD=10"} << "コードが重複しています。"
                                                     << "CD";
        QTest::newRow("name cleared") << 11 << QStringList{"MEISYO=  "} << "分類名を入力してください。"
                                      << "MEISYO";
    }

    void checksBeforePosting()
    {
        QFETCH(int, row);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QString, column);
        auto w = openWindow();
        GridDriver g(*w);
        const QString before = stored(11);
        // Row 0 is used only as a "new row" flag, and the insert is made at 40.
        g.goTo(row == 0 ? 40 : row);
        if (row == 0)
            w->TsuikaBtn->click();
        for (const QString& t : typed)
            QVERIFY(g.type(t.section('=', 0, 0), t.section('=', 1)));
        const int here = g.ds().recNo();
        // Clicks row 0, or row 1 when the edited row is row 0, so the click always leaves the
        // edited row and triggers the checks.
        g.click(here == 0 ? 1 : 0, "JUNJYO");

        // A failed check shows one message. The row stays in edit, the dataset and the grid both
        // stay on it, and the offending column is selected.
        QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
        QVERIFY(g.editing());
        QCOMPARE(g.ds().recNo(), here);
        QCOMPARE(w->DBGrid1->currentIndex().row(), here);
        QCOMPARE(w->DBGrid1->selectedField(), column);
        // Nothing reached the database, neither an insert nor the change to row 11.
        QCOMPARE(categoryCount(), 18);
        QCOMPARE(stored(11), before);

        // Cancel gives up the insert or the edit, bringing back 16 rows and row 11's stored code
        // and name.
        w->CancelBtn->click();
        QVERIFY(!g.editing());
        QVERIFY(!g.ds().hasChanges());
        QCOMPARE(g.ds().recordCount(), 16);
        QCOMPARE(g.shown("CD").value(g.rowOf(11)), QStringLiteral("11"));
        QCOMPARE(g.shown("MEISYO").value(g.rowOf(11)), QStringLiteral("補助金収入"));
    }

    void valuesOutOfRangeAreRefusedWhileTyping()
    {
        auto w = openWindow();
        GridDriver g(*w);
        g.goTo(11);
        // Values outside the range are refused as they are typed, not when the row is left. Each
        // refusal shows its own message, in order.
        QVERIFY(!g.type("CD", "100"));
        QVERIFY(!g.type("JUNJYO", "-1"));
        QCOMPARE(m_fx->dialogs.texts(),
                 (QStringList{"コードには1から99までの値を入力してください。",
                              "表示順序には0から99までの値を入力してください。"}));
        QCOMPARE(g.ds().value("CD").toInt(), 11);
        QCOMPARE(g.ds().value("JUNJYO").toInt(), 11);
    }

    void existingCategoriesKeepTheirCodeUnlessChangedToAFreeOne()
    {
        auto w = openWindow();
        GridDriver g(*w);
        // Only the name: no duplicate check on the unchanged code.
        g.goTo(11);
        // Changing only the name does not run the duplicate check on the code, which is unchanged.
        QVERIFY(g.type("MEISYO", "補助金"));
        // A free code.
        g.goTo(12);
        // Recoding to a free code moves the stored row. 12 no longer exists, and 14 keeps 12's
        // name and order 12.
        QVERIFY(g.type("CD", "14"));
        g.goTo(13);
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QCOMPARE(stored(11), QStringLiteral("11|補助金|1|1|11|0|0"));
        QCOMPARE(stored(12), QString());
        QCOMPARE(stored(14), QStringLiteral("14|事業収入|1|1|12|0|0"));
    }

    void fixedCategoriesKeepTheirCodeNameAndClass()
    {
        auto w = openWindow();
        GridDriver g(*w);
        const QStringList locked{"CD", "MEISYO", "SyusiKubunmei", "HyojiKubunmei"};
        // Category 1 is stored with its fixed flag at 1, so its code, name, side and class are not
        // editable while its order is. The order typed here is written as 2 when the row is left.
        g.goTo(1);
        for (const QString& f : locked)
            QVERIFY2(!g.editable(f), qPrintable(f));
        QVERIFY(g.editable("JUNJYO"));
        QVERIFY(g.type("JUNJYO", "2"));
        g.goTo(10);
        for (const QString& f : locked)
            QVERIFY2(g.editable(f), qPrintable(f));
        QCOMPARE(stored(1), QStringLiteral("1|前年度繰越金|1|1|2|1|0"));

        // A new row inserted on a fixed one is open in every column, from the code on.
        g.goTo(80);
        // A new row is open in every column even when it was inserted while a fixed row was
        // current.
        w->TsuikaBtn->click();
        for (const QString& f : locked)
            QVERIFY2(g.editable(f), qPrintable(f));
        QCOMPARE(w->DBGrid1->selectedField(), QStringLiteral("CD"));
        // Given up, the fixed row is current and locked again.
        w->CancelBtn->click();
        QCOMPARE(g.ds().value("CD").toInt(), 80);
        QVERIFY(!g.editable("CD"));

        // After a delete the row that takes the place is locked by its own state.
        w->TsuikaBtn->click();
        QVERIFY(g.type("CD", "75"));
        QVERIFY(g.type("MEISYO", "雑費"));
        QVERIFY(g.type("SyusiKubunmei", "支出"));
        g.goTo(10);
        g.goTo(75);
        QVERIFY(g.editable("CD"));
        w->SakujyoBtn->click();
        QCOMPARE(g.ds().value("CD").toInt(), 80);
        QVERIFY(!g.editable("CD"));
        QVERIFY(!g.editable("MEISYO"));
        QCOMPARE(stored(75), QString());
        QVERIFY(m_fx->dialogs.shown().isEmpty());
    }

    void deletingChecksFixedAndUsedCategories()
    {
        auto w = openWindow();
        GridDriver g(*w);
        // Category 1 is refused as undeletable. 10 and 11 are refused because KAMOKU rows use
        // them.
        g.goTo(1);
        w->SakujyoBtn->click();
        g.goTo(10);
        w->SakujyoBtn->click();
        // Deleting while a free code is typed into the row still checks the code it is stored under.
        g.goTo(11);
        // The usage check uses 11, the code the row is stored under, not the 21 typed into it.
        QVERIFY(g.type("CD", "21"));
        w->SakujyoBtn->click();
        QCOMPARE(
            m_fx->dialogs.texts(),
            (QStringList{"この分類は削除できません。", "この科目分類は科目(集計項目)データで使用中のため削除できません",
                         "この科目分類は科目(集計項目)データで使用中のため削除できません"}));
        // The usage query is not left open after the check.
        QVERIFY(!w->KamokuCkSQL->isActive());
        // Cancel drops the typed 21. Nothing was deleted, so 18 rows are stored and 16 listed.
        w->CancelBtn->click();
        QCOMPARE(categoryCount(), 18);
        QCOMPARE(g.ds().recordCount(), 16);

        // An unused category goes at once: by the button without a question, from the keyboard
        // after one.
        m_fx->dialogs.clear();
        // Removes the KAMOKU rows that use 45 and 46, so both can be deleted.
        test::execute(m_fx->file, {"delete from KAMOKU where BUNRUI in (45, 46)"});
        g.goTo(45);
        // The Delete button deletes an unused category at once, without asking.
        w->SakujyoBtn->click();
        QCOMPARE(stored(45), QString());
        g.goTo(46);
        m_fx->dialogs.expectDialog(DialogButton::No);
        // Ctrl+Delete asks first. Answering No keeps 46 stored, and answering Yes on the second
        // try deletes it.
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(stored(46), QStringLiteral("46|施設管理費|2|1|46|0|0"));
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(stored(46), QString());
        QCOMPARE(m_fx->dialogs.texts(), (QStringList{"レコードを削除しますか?", "レコードを削除しますか?"}));
        // 16 listed minus 45 and 46 gives 14.
        QCOMPARE(g.ds().recordCount(), 14);
    }

    void aRowTheDatabaseRejectsStaysPendingUntilItCanBeWritten()
    {
        auto w = openWindow();
        GridDriver g(*w);
        // Another computer holds category 10 in an open transaction.
        Connection other(QStringLiteral("Other"));
        other.setDatabase(m_fx->file);
        // Updating row 10 inside an open transaction on another connection keeps row 10 locked
        // until rollback, so the window's write of that row is refused.
        other.startTransaction();
        other.execute(QStringLiteral("update BUNRUI set JUNJYO = JUNJYO where CD = 10"));

        g.goTo(10);
        QVERIFY(g.type("CD", "20"));
        QVERIFY(g.type("MEISYO", "会費"));
        g.goTo(11);
        // One refusal, made of the failure prefix followed by further text that does not begin
        // with a blank line.
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        const QString refusal = m_fx->dialogs.texts().first();
        QVERIFY2(refusal.startsWith(kFailed) && refusal.size() > kFailed.size(), qPrintable(refusal));
        QVERIFY(!refusal.mid(kFailed.size()).startsWith(QStringLiteral("\r\n")));
        // The row stays current with its change pending.
        QCOMPARE(g.ds().value("CD").toInt(), 20);
        // After the refusal the dataset is back in Browse, but the change is still held as pending
        // and the database still has the old row.
        QCOMPARE(g.ds().state(), DataSet::State::Browse);
        QVERIFY(g.ds().hasChanges());
        QCOMPARE(stored(10), QStringLiteral("10|会費収入|1|1|10|0|0"));

        // Released: editing the same row again writes it. Its new code is its own, not a duplicate.
        other.rollback();
        m_fx->dialogs.clear();
        // Typing again starts a new edit of the same row. Leaving it writes the pending change and
        // this one together, moving 10 to 20 with order 7. The pending code 20 is not reported as
        // a duplicate of itself.
        QVERIFY(g.type("JUNJYO", "7"));
        g.goTo(11);
        QVERIFY2(m_fx->dialogs.shown().isEmpty(), qPrintable(m_fx->dialogs.texts().join("|")));
        QVERIFY(!g.ds().hasChanges());
        QCOMPARE(stored(10), QString());
        QCOMPARE(stored(20), QStringLiteral("20|会費|1|1|7|0|0"));
    }

    void afterARejectedRowOtherRowsWaitForIt()
    {
        auto w = openWindow();
        GridDriver g(*w);
        Connection other(QStringLiteral("Other"));
        other.setDatabase(m_fx->file);
        other.startTransaction();
        other.execute(QStringLiteral("update BUNRUI set JUNJYO = JUNJYO where CD = 11"));
        g.goTo(11);
        QVERIFY(g.type("MEISYO", "補助金"));
        // Row 11's write is refused while the other connection holds it.
        g.goTo(12);
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        QVERIFY(m_fx->dialogs.texts().first().startsWith(kFailed));

        // Posting another row tries the rejected one first: it fails again and nothing is written.
        g.goTo(12);
        QCOMPARE(g.ds().value("CD").toInt(), 12);
        // Posting row 12 first retries the waiting row 11. It fails again, and nothing is written,
        // not even 12.
        QVERIFY(g.type("JUNJYO", "2"));
        g.goTo(13);
        QCOMPARE(m_fx->dialogs.texts().size(), 2);
        QVERIFY(m_fx->dialogs.texts().last().startsWith(kFailed));
        QCOMPARE(stored(12), QStringLiteral("12|事業収入|1|1|12|0|0"));

        // Once the cause is gone, the next post writes every waiting row.
        other.rollback();
        g.goTo(13);
        QVERIFY(g.type("JUNJYO", "3"));
        // After rollback, leaving 13 writes 11, 12 and 13 without a new message, so the count
        // stays at 2.
        g.goTo(19);
        QCOMPARE(m_fx->dialogs.texts().size(), 2);
        QVERIFY(!g.ds().hasChanges());
        QCOMPARE(stored(11), QStringLiteral("11|補助金|1|1|11|0|0"));
        QCOMPARE(stored(12), QStringLiteral("12|事業収入|1|1|2|0|0"));
        QCOMPARE(stored(13), QStringLiteral("13|寄付金収入|1|1|3|0|0"));
    }

    void cancellingAfterARejectedRowRestoresTheStoredRows()
    {
        auto w = openWindow();
        GridDriver g(*w);
        Connection other(QStringLiteral("Other"));
        other.setDatabase(m_fx->file);
        other.startTransaction();
        other.execute(QStringLiteral("update BUNRUI set JUNJYO = JUNJYO where CD = 11"));
        g.goTo(11);
        QVERIFY(g.type("MEISYO", "補助金"));
        g.goTo(12);
        QVERIFY(g.type("JUNJYO", "2"));
        g.goTo(13);
        QCOMPARE(m_fx->dialogs.texts().size(), 2);

        // Starting an edit and cancelling it gives up every change not written.
        g.goTo(11);
        QCOMPARE(g.ds().value("MEISYO").toString(), QStringLiteral("補助金"));
        QVERIFY(g.type("JUNJYO", "3"));
        w->CancelBtn->click();
        QVERIFY(!g.ds().hasChanges());
        QCOMPARE(g.ds().value("MEISYO").toString(), QStringLiteral("補助金収入"));
        QCOMPARE(g.ds().value("JUNJYO").toInt(), 11);
        QCOMPARE(g.ds().valueAt(g.rowOf(12), "JUNJYO").toInt(), 12);
        other.rollback();
        // With nothing pending, leaving 13 after rollback writes nothing and shows nothing.
        g.goTo(13);
        QCOMPARE(m_fx->dialogs.texts().size(), 2);
        QCOMPARE(stored(11), QStringLiteral("11|補助金収入|1|1|11|0|0"));
        QCOMPARE(stored(12), QStringLiteral("12|事業収入|1|1|12|0|0"));
    }

    void theTransferCategoriesAreRefusedByTheDatabase()
    {
        // They are not listed, so no duplicate is found in the window.
        auto w = openWindow();
        GridDriver g(*w);
        // Code 30 is not listed, so the window finds no duplicate and the database refuses the
        // insert. The stored row 30 stays as it was, with its fixed and special flags at 1.
        w->TsuikaBtn->click();
        QVERIFY(g.type("CD", "30"));
        QVERIFY(g.type("MEISYO", "繰入"));
        QVERIFY(g.type("SyusiKubunmei", "収入"));
        const int row = g.ds().recNo();
        g.click(row + 1);
        QCOMPARE(m_fx->dialogs.texts().size(), 1);
        QVERIFY(m_fx->dialogs.texts().first().startsWith(kFailed));
        QCOMPARE(stored(30), QStringLiteral("30|繰入金|1|1|30|1|1"));
        // Typing starts an edit, so Cancel gives up the refused new row and 30 disappears from the
        // grid.
        QVERIFY(g.type("JUNJYO", "1"));
        w->CancelBtn->click();
        QCOMPARE(g.rowOf(30), -1);
        QVERIFY(!g.ds().hasChanges());
    }

    void closingAsksAboutTheRowBeingTyped_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        // The answer is stored as an int and cast back to DialogButton when the expected answer is
        // set.
        QTest::newRow("いいえ drops it") << int(DialogButton::No) << QString();
        QTest::newRow("はい writes it") << int(DialogButton::Yes) << QStringLiteral("20|交流費|2|1|99|0|0");
    }

    void closingAsksAboutTheRowBeingTyped()
    {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        auto w = openWindow();
        GridDriver g(*w);
        w->TsuikaBtn->click();
        QVERIFY(g.type("CD", "20"));
        QVERIFY(g.type("MEISYO", "交流費"));
        QVERIFY(g.type("SyusiKubunmei", "支出"));
        m_fx->dialogs.expectDialog(DialogButton(answer));
        // Closing asks once about the row being typed and then closes with either answer. Yes
        // writes the row with its default class 1 and order 99.
        QVERIFY(w->close());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"入力中の行を保存しますか?"});
        // this-> is needed because the fetched QString named stored hides the member function.
        QCOMPARE(this->stored(20), stored);
    }

    void theRegistrationFormOpensFromItsButton()
    {
        // Puts the book templates in place so that the form file exists.
        m_fx->program.addBookTemplates();
        auto w = openWindow();
        const QString form = TExlTourokuYousiModule::FormPath();
        w->TourokuYousiBtn->setFocus();
        w->TourokuYousiBtn->click();
        // The file is opened through the dialog recorder, and focus leaves the button.
        QCOMPARE(m_fx->dialogs.openedFiles, QStringList{form});
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QVERIFY(w->focusWidget() != w->TourokuYousiBtn); // back on the window's first control

        // Removing the file makes the same click show an error naming the missing path.
        QVERIFY(QFile::remove(form));
        w->TourokuYousiBtn->click();
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"ファイルが見つかりません。\r\n" + form});
        QCOMPARE(m_fx->dialogs.shown().first().kind, QString("error"));
    }
};

// QTEST_MAIN defines main for this test object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestBunruiMaint)
#include "tst_bunruimaint.moc"
