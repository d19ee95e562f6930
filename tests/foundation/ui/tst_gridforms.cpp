/*
 * Tests a grid window over the TEKIYO table, where each posted or deleted row is written to the
 * database at once. Each test gets a fresh fixture database with TEKIYO emptied. It drives the
 * form through its dataset, buttons and keys, then reads the table back through a separate
 * Connection, so the checks see what reached the database file rather than what the dataset holds.
 * A rejected row stays pending until a later post writes it or a cancel drops it. cleanup fails
 * any test that raised a dialog it did not queue an answer for.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/ui/GridForms.h"
#include "support/TestSupport.h"

#include <QtTest>
#include <QLineEdit>
#include <QPushButton>

using namespace tsubomi;

namespace {

// A grid window over the registered descriptions.
class TekiyoForm : public TTsubomiGridBaseForm
{
public:
    // The order by MEISYO sets the grid's row order, and the two columns bind the only fields the
    // tests type into.
    TekiyoForm()
    {
        SQLDataSet1->setSql("select * from TEKIYO\r\norder by MEISYO");
        DBGrid1->setColumns({{"MEISYO", "摘要", 30}, {"KENSAKU_MOJI", "ふりがな", 10}});
    }
};

} // namespace

class TestGridForms : public QObject
{
    Q_OBJECT

private:
    // Built in init and released in cleanup, so no test sees another's database or queued dialog
    // answers.
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // Each call opens its own Connection, so it sees only what the form has written. The coalesce
    // turns a NULL reading into an empty string: a row posted with only MEISYO = 会費 reads back as
    // "会費/". The order by MEISYO fixes the order of the expected lists.
    QStringList stored()
    {
        Connection c;
        c.setDatabase(m_fx->file);
        Statement s(c, "select MEISYO || '/' || coalesce(KENSAKU_MOJI, '') from TEKIYO order by MEISYO");
        QStringList out;
        for (const auto& row : s.query().rows)
            out << row.value(0).toString();
        return out;
    }

    // Setup goes around the form, on a connection of its own, before the form loads.
    void exec(const QString& sql)
    {
        Connection c;
        c.setDatabase(m_fx->file);
        c.execute(sql);
    }

    // TsuikaBtnClick must come first because it moves the dataset onto a new row. The row is left
    // unposted so the caller chooses between post, cancel or moving away.
    static void typeRow(TekiyoForm& form, const QString& name, const QString& kana)
    {
        form.TsuikaBtnClick();
        ClientDataSet& ds = *form.ClientDataSet1;
        ds.setText("MEISYO", name);
        ds.setText("KENSAKU_MOJI", kana);
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    // Every test starts from an empty TEKIYO, whatever rows the fixture's database holds.
    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>("北町会");
        exec("delete from TEKIYO");
    }

    // The unexpected dialogs' texts are joined into the failure message so a failing test shows
    // what was asked.
    void cleanup()
    {
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    // With no rows, both buttons are disabled. Appending from the dataset keeps TsuikaBtn off
    // while the row is being inserted. Posting it enables both buttons and writes the row with a
    // NULL reading.
    void emptyTableDisablesTheButtons()
    {
        TekiyoForm form;
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("登録・変更・削除"));
        QVERIFY(!form.TsuikaBtn->isEnabled());
        QVERIFY(!form.SakujyoBtn->isEnabled());
        // The first row comes from the grid itself.
        form.ClientDataSet1->append();
        QVERIFY(!form.TsuikaBtn->isEnabled()); // inserting
        form.ClientDataSet1->setText("MEISYO", "会費");
        form.ClientDataSet1->post();
        QVERIFY(form.TsuikaBtn->isEnabled());
        QVERIFY(form.SakujyoBtn->isEnabled());
        QCOMPARE(stored(), QStringList{"会費/"});
    }

    // The form writes each post or delete at once, with no save step. It raises no dialog, and
    // afterwards the test requires SharedConnection to be disconnected.
    void eachPostedOrDeletedRowIsWrittenAtOnce()
    {
        exec("insert into TEKIYO values ('会費', 'かいひ')");
        TekiyoForm form;
        form.show();
        typeRow(form, "寄付", "きふ");
        form.ClientDataSet1->post();
        QCOMPARE(stored(), (QStringList{"会費/かいひ", "寄付/きふ"}));
        // SakujyoBtnClick deletes the row under the cursor, so the cursor is moved onto 会費 first.
        QVERIFY(form.ClientDataSet1->locate({"MEISYO"}, {"会費"}));
        form.SakujyoBtnClick();
        QCOMPARE(stored(), QStringList{"寄付/きふ"});
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QVERIFY(!SharedConnection().isConnected());
    }

    // Renaming 寄付 to 会費 collides with the other row's key, so the post throws and the change stays
    // pending. The second post may throw again. If it does, its message must begin with the
    // failure line followed by a single line break. Either way, changeCount stays 1 because the
    // later edit joins the same pending row, and the table is unchanged.
    void aRejectedRowIsRetriedAndCancelRestoresIt()
    {
        exec("insert into TEKIYO values ('会費', 'かいひ')");
        exec("insert into TEKIYO values ('寄付', 'きふ')");
        TekiyoForm form;
        form.show();
        ClientDataSet& ds = *form.ClientDataSet1;
        QVERIFY(ds.locate({"MEISYO"}, {"寄付"}));
        ds.edit();
        ds.setText("MEISYO", "会費"); // the key of the other row
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.post());
        try {
            ds.edit();
            ds.setText("KENSAKU_MOJI", "きふ２");
            ds.post();
        } catch (const TsubomiError& e) {
            QVERIFY(e.message().startsWith(QStringLiteral("更新を失敗しました。\r\n")));
            QVERIFY(!e.message().startsWith(QStringLiteral("更新を失敗しました。\r\n\r\n")));
        }
        QCOMPARE(ds.changeCount(), 1); // still pending, with its second change
        QCOMPARE(stored(), (QStringList{"会費/かいひ", "寄付/きふ"}));

        // Another row posted meanwhile is written together with the rejected one, which fails again.
        ds.append();
        ds.setText("MEISYO", "雑収入");
        // The new row and the still-rejected one go out together. The failure keeps both pending,
        // so changeCount becomes 2.
        QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.post());
        QCOMPARE(ds.changeCount(), 2);

        // Starting an edit and cancelling it drops every unwritten change.
        ds.edit();
        // Cancel drops all unwritten changes, not only the current edit. 寄付 gets back its stored
        // reading, and the appended row disappears.
        ds.cancel();
        QCOMPARE(ds.changeCount(), 0);
        QVERIFY(ds.locate({"MEISYO"}, {"寄付"}));
        QCOMPARE(ds.value("KENSAKU_MOJI").toString(), QStringLiteral("きふ"));
        QVERIFY(!ds.locate({"MEISYO"}, {"雑収入"}));
    }

    // While another connection holds an open transaction that has updated every TEKIYO row, the
    // post fails immediately instead of waiting. Once that block ends, the next post writes both
    // pending changes together, which is why the stored row has the new name and the new reading.
    void aLockedRowFailsAtOnceAndIsWrittenOnceFree()
    {
        exec("insert into TEKIYO values ('会費', 'かいひ')");
        TekiyoForm form;
        form.show();
        ClientDataSet& ds = *form.ClientDataSet1;
        {
            Connection other;
            other.setDatabase(m_fx->file);
            // The guard keeps the transaction, and so the row locks taken by the update below,
            // open until the closing brace.
            TransactionGuard lock(other);
            other.execute("update TEKIYO set KENSAKU_MOJI = KENSAKU_MOJI");
            ds.edit();
            ds.setText("KENSAKU_MOJI", "ねんかいひ");
            QVERIFY_THROWS_EXCEPTION(TsubomiError, ds.post());
            QCOMPARE(ds.changeCount(), 1);
        }
        ds.edit();
        ds.setText("MEISYO", "年会費");
        ds.post();
        QCOMPARE(stored(), QStringList{"年会費/ねんかいひ"});
    }

    // Yes writes the appended row with its NULL reading; No leaves the table empty.
    void closingWithAnEditedRowAsks_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("yes") << true << QStringList{"会費/"};
        QTest::newRow("no") << false << QStringList{};
    }

    // The queued answer is consumed by the single question that close asks about the unposted row.
    // close succeeds for both answers.
    void closingWithAnEditedRowAsks()
    {
        QFETCH(bool, save);
        QFETCH(QStringList, expected);
        TekiyoForm form;
        form.show();
        form.ClientDataSet1->append();
        form.ClientDataSet1->setText("MEISYO", "会費");
        m_fx->dialogs.expectDialog(save ? DialogButton::Yes : DialogButton::No);
        QVERIFY(form.close());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"入力中の行を保存しますか?"});
        QCOMPARE(stored(), expected);
    }

    // The answer Yes tries to post a row whose key already exists. The post's retry box is
    // answered Abort, so close returns false and the window stays shown.
    void closingWithARefusedRowStaysOpen()
    {
        exec("insert into TEKIYO values ('会費', 'かいひ')");
        TekiyoForm form;
        form.show();
        form.ClientDataSet1->append();
        form.ClientDataSet1->setText("MEISYO", "会費");
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        m_fx->dialogs.expectDialog(DialogButton::Abort); // the post's retry box
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
    }

    // TsuikaBtnClick adds a third row. Moving down with the key leaves it untouched, so it is
    // dropped without a question and the dataset returns to Browse with two records. A second
    // untouched new row is likewise dropped silently on close, and nothing is written.
    void anUntouchedNewRowIsDroppedWhenTheCursorLeaves()
    {
        exec("insert into TEKIYO values ('会費', 'かいひ')");
        exec("insert into TEKIYO values ('寄付', 'きふ')");
        TekiyoForm form;
        form.show();
        // Key events only reach the grid once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.TsuikaBtnClick();
        QCOMPARE(form.ClientDataSet1->recordCount(), 3);
        QTest::keyClick(form.DBGrid1, Qt::Key_Down);
        QCOMPARE(form.ClientDataSet1->state(), DataSet::State::Browse);
        QCOMPARE(form.ClientDataSet1->recordCount(), 2);
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        // Closing with an untouched new row asks nothing either.
        form.TsuikaBtnClick();
        QVERIFY(form.close());
        QCOMPARE(stored().size(), 2);
    }

    // Keyboard path only. On an empty grid, Down appends the first row. Selecting MEISYO opens the
    // editor named cellEditor. Tab moves the selection to KENSAKU_MOJI, and Tab past that last
    // cell posts the row. The QTRY macros retry until their condition holds, because focus and the
    // write follow the key events with a delay.
    void typingInTheGridWritesTheRow()
    {
        TekiyoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.DBGrid1->setFocus();
        QTest::keyClick(form.DBGrid1, Qt::Key_Down); // append the first row
        QCOMPARE(form.ClientDataSet1->state(), DataSet::State::Insert);
        form.DBGrid1->selectField("MEISYO");
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "cellEditor");
        QTest::keyClicks(QApplication::focusWidget(), "dues");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(form.DBGrid1->selectedField(), QStringLiteral("KENSAKU_MOJI"));
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "cellEditor");
        QTest::keyClicks(QApplication::focusWidget(), "kaihi");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // past the last cell: the row is posted
        QTRY_COMPARE(stored(), QStringList{"dues/kaihi"});
    }
};

QTEST_MAIN(TestGridForms)
#include "tst_gridforms.moc"
