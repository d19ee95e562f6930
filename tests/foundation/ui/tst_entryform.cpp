/*
 * Tests the entry-screen base form against a fixture database. A year in Edit1 loads
 * ClientDataSet1 through SQLDataSet1, which switches the form into edit state and enables the
 * entry area and the save, cancel and delete buttons. Each test gets a fresh OrganizationFixture
 * whose database init seeds with two YOSAN lines for 2025, worth 5000 and 1000, and cleanup fails
 * the test if any dialog appeared that was not expected. Saves are checked through a separate
 * connection, including saves that meet rows held by another connection's open transaction.
 */
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/ui/EntryForm.h"
#include "support/TestSupport.h"

#include <QtTest>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tsubomi;

namespace {

// An entry screen over the budget lines of one year, with a grid in its entry area.
class BudgetForm : public TTsubomiBaseForm2
{
public:
    // The default query names its parameters in mixed case (:nendo, :Kaikei_Kubun) and uses CRLF
    // line breaks.
    explicit BudgetForm(const QString& sql = "select * from YOSAN\r\nwhere (NENDO = :nendo) and (KAIKEI_KUBUN = :Kaikei_Kubun)\r\norder by KAMOKU")
    {
        SQLDataSet1->setSql(sql);
        auto* l = new QVBoxLayout(GroupBox1);
        grid = new DBGrid(GroupBox1);
        grid->setObjectName("grid");
        grid->setDataSource(DataSource1);
        grid->setColumns({{"KAMOKU", "科目"}, {"YOSAN", "予算額"}});
        l->addWidget(grid);
    }
    // Returns 0, matching the KAIKEI_KUBUN of the seeded lines.
    int GetKaikeiKubun() override { return 0; }
    DBGrid* grid;
};

// A save of two steps: the lines, then the year's texts.
class TwoStepForm : public BudgetForm
{
public:
    void ApplyChanges() override
    {
        // Runs the base save and then a second statement on the shared connection; the later-step
        // test makes this second statement fail by holding the NENDO row.
        BudgetForm::ApplyChanges();
        SharedConnection().execute("update NENDO set YOSAN_BIKOU = 'saved' where NENDO = 2025");
    }
};

} // namespace

class TestEntryForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // Opens its own connection, so the result reflects what is in the database file rather than
    // the form's cached rows, and returns the first column of the first row.
    int scalar(const QString& sql)
    {
        Connection c;
        c.setDatabase(m_fx->file);
        Statement s(c, sql);
        return s.query().rows.value(0).value(0).toInt();
    }

    void load(BudgetForm& form, int year)
    {
        // Sets the year and calls the Enter handler directly, without key events.
        form.Edit1->setText(QString::number(year));
        form.NyuryokuBtnEnter();
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>("北町会");
        // Set before each test so that every form is built for the same year as the seeded lines.
        CurrentFiscalYear = 2025;
        Connection c;
        c.setDatabase(m_fx->file);
        c.execute("insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, YOSAN) values (2025, 0, 100, 5000)");
        c.execute("insert into YOSAN (NENDO, KAIKEI_KUBUN, KAMOKU, YOSAN) values (2025, 0, 7000, 1000)");
    }

    void cleanup()
    {
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    void enterInTheYearFieldLoads()
    {
        BudgetForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(!form.SaveBtn->isEnabled());
        QVERIFY(!form.GroupBox1->isEnabled());
        QCOMPARE(QApplication::focusWidget(), form.Edit1);
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        QVERIFY(form.isEditState());
        // Return in Edit1 loads the two seeded 2025 lines.
        QCOMPARE(form.ClientDataSet1->recordCount(), 2);
        QVERIFY(form.SaveBtn->isEnabled());
        QVERIFY(form.CancelBtn->isEnabled());
        QVERIFY(form.DeleteBtn->isEnabled());
        QVERIFY(!form.Edit1->isEnabled());
        QVERIFY(!form.CloseBtn->isEnabled());
        QVERIFY(form.GroupBox1->isEnabled());
        // Loading stamps Jikoku with a 14-character value.
        QCOMPARE(form.Jikoku.size(), 14);
        QVERIFY(form.GroupBox1->isAncestorOf(QApplication::focusWidget()));
    }

    void aYearWithoutDataCannotBeDeleted()
    {
        BudgetForm form;
        form.show();
        // 2030 has no lines, so the form opens a new year (SinkiFlag) with nothing to delete.
        load(form, 2030);
        QVERIFY(form.isEditState());
        QVERIFY(form.SinkiFlag);
        QVERIFY(form.SaveBtn->isEnabled());
        QVERIFY(form.CancelBtn->isEnabled());
        QVERIFY(!form.DeleteBtn->isEnabled());
    }

    void clickingTheLoadButtonLoadsOnce()
    {
        BudgetForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Edit1->clear();
        QTest::mouseClick(form.NyuryokuBtn, Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"会計年度を指定してください。"}); // one message, not two
        form.Edit1->setText("2025");
        QTest::mouseClick(form.NyuryokuBtn, Qt::LeftButton);
        QVERIFY(form.isEditState());
        QCOMPARE(form.ClientDataSet1->recordCount(), 2);
    }

    void noYearIsRefused()
    {
        BudgetForm form;
        form.show();
        load(form, 0);
        QVERIFY(!form.isEditState());
        QCOMPARE(m_fx->dialogs.texts(), QStringList{"会計年度を指定してください。"});
        QCOMPARE(m_fx->dialogs.shown().first().kind, QStringLiteral("error"));
    }

    void standardParametersMatchWithoutCase()
    {
        // The parameter names differ in case from the form's; each is filled anyway, including
        // CPU_NAME and JIKOKU, and the casts make the query depend on them being non-empty.
        BudgetForm form("select * from YOSAN\r\nwhere (NENDO = :NENDO) and (KAIKEI_KUBUN = :kaikei_kubun)"
                        " and (cast(:cpu_name as varchar(20)) <> '') and (cast(:Jikoku as varchar(14)) <> '')");
        form.show();
        load(form, 2025);
        QCOMPARE(form.ClientDataSet1->recordCount(), 2);
        QCOMPARE(form.SQLDataSet1->params().value("JIKOKU").toString(), form.Jikoku);
        QVERIFY(!form.SQLDataSet1->params().value("CPU_NAME").toString().isEmpty());
    }

    void saveWritesInOneTransactionAndReturnsToSelect()
    {
        BudgetForm form;
        form.show();
        load(form, 2025);
        ClientDataSet& ds = *form.ClientDataSet1;
        ds.edit();
        ds.setValue("YOSAN", 6000);
        ds.append();
        ds.setValue("NENDO", 2025);
        ds.setValue("KAIKEI_KUBUN", 0);
        ds.setValue("KAMOKU", 8000);
        ds.setValue("YOSAN", 4000);
        form.SaveBtnClick(); // posts the pending row first
        QVERIFY(!form.isEditState());
        QVERIFY(m_fx->dialogs.texts().isEmpty());
        // 6000 from the edited line, 1000 untouched and 4000 new make 11000.
        QCOMPARE(scalar("select sum(YOSAN) from YOSAN where NENDO = 2025"), 11000);
        // The save closes the shared connection when it is done.
        QVERIFY(!SharedConnection().isConnected());
    }

    void aFailedSaveKeepsTheEditsUntilItSucceeds()
    {
        BudgetForm form;
        form.show();
        load(form, 2025);
        ClientDataSet& ds = *form.ClientDataSet1;
        ds.edit();
        ds.setValue("YOSAN", 6000);
        ds.append();
        ds.setValue("NENDO", 2025);
        ds.setValue("KAIKEI_KUBUN", 0);
        ds.setValue("KAMOKU", 8000);
        ds.setValue("YOSAN", 4000);
        ds.post();
        {
            Connection other;
            other.setDatabase(m_fx->file);
            // other's open transaction has written the KAMOKU 100 line, so the form's update of
            // that line fails while lock lives.
            TransactionGuard lock(other);
            other.execute("update YOSAN set YOSAN = YOSAN where KAMOKU = 100");
            form.SaveBtnClick();
            QCOMPARE(m_fx->dialogs.shown().size(), 1);
            QVERIFY(m_fx->dialogs.texts().first().startsWith(QStringLiteral("更新を失敗しました。\r\n\r\n")));
            QVERIFY(m_fx->dialogs.texts().first().size() > 20);
            QVERIFY(form.isEditState());
            // Both the edit and the insert are still pending, so the retry below can write them.
            QCOMPARE(ds.changeCount(), 2);
        }
        // Rolled back completely: the new line did not reach the table either.
        QCOMPARE(scalar("select count(*) from YOSAN where KAMOKU = 8000"), 0);
        // With other's transaction ended at the close of the block, the same save now succeeds.
        form.SaveBtnClick();
        QVERIFY(!form.isEditState());
        QCOMPARE(scalar("select sum(YOSAN) from YOSAN where NENDO = 2025"), 11000);
    }

    void aSaveWhoseLaterStepFailsKeepsEveryEdit()
    {
        TwoStepForm form;
        form.show();
        load(form, 2025);
        ClientDataSet& ds = *form.ClientDataSet1;
        ds.edit();
        ds.setValue("YOSAN", 6000);
        ds.post();
        ds.append();
        ds.setValue("NENDO", 2025);
        ds.setValue("KAIKEI_KUBUN", 0);
        ds.setValue("KAMOKU", 8000);
        ds.setValue("YOSAN", 4000);
        ds.post();
        const QStringList shownBefore = {form.grid->model()->index(0, 1).data().toString(),
                                         form.grid->model()->index(2, 1).data().toString()};
        {
            // Another computer holds the year's row: the lines are written, the second step fails.
            Connection other;
            other.setDatabase(m_fx->file);
            // The year's row must exist before other can hold it with the update below.
            other.execute("insert into NENDO (NENDO) values (2025)");
            TransactionGuard lock(other);
            other.execute("update NENDO set YOSAN_BIKOU = YOSAN_BIKOU where NENDO = 2025");
            form.SaveBtnClick();
            QCOMPARE(m_fx->dialogs.shown().size(), 1);
            QVERIFY(m_fx->dialogs.texts().first().startsWith(QStringLiteral("更新を失敗しました。")));
            QVERIFY(form.isEditState());
            QCOMPARE(ds.changeCount(), 2);
            QCOMPARE(form.grid->model()->rowCount(), 3);
            QCOMPARE((QStringList{form.grid->model()->index(0, 1).data().toString(),
                                  form.grid->model()->index(2, 1).data().toString()}),
                     shownBefore);
        }
        // Still 5000 plus 1000: the first step's successful line writes were rolled back with the
        // failed second step.
        QCOMPARE(scalar("select sum(YOSAN) from YOSAN where NENDO = 2025"), 6000);
        // The next save writes everything.
        form.SaveBtnClick();
        QVERIFY(!form.isEditState());
        // Still the single message from the failed attempt; the retry showed none.
        QCOMPARE(m_fx->dialogs.shown().size(), 1);
        QCOMPARE(scalar("select sum(YOSAN) from YOSAN where NENDO = 2025"), 11000);
        QCOMPARE(scalar("select count(*) from NENDO where YOSAN_BIKOU = 'saved'"), 1);
    }

    void cancelDropsTheEditsAndEscActsAsCancel()
    {
        BudgetForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        load(form, 2025);
        ClientDataSet& ds = *form.ClientDataSet1;
        ds.edit();
        ds.setValue("YOSAN", 1);
        ds.post();
        // Escape on whatever holds focus cancels the edits, so reloading shows the stored 5000.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!form.isEditState());
        load(form, 2025);
        QVERIFY(ds.locate({"KAMOKU"}, {100}));
        QCOMPARE(ds.value("YOSAN").toInt(), 5000);
    }

    void deleteAsksFirst()
    {
        BudgetForm form;
        form.show();
        load(form, 2025);
        // The first confirmation is answered No, and the form stays in edit state.
        m_fx->dialogs.expectDialog(DialogButton::No);
        form.DeleteBtnClick();
        QVERIFY(form.isEditState());
        QCOMPARE(m_fx->dialogs.shown().first().text, QStringLiteral("表示中のデータを削除してもよろしいですか? "));
        QCOMPARE(m_fx->dialogs.shown().first().type, DialogType::Warning);
        m_fx->dialogs.expectDialog(DialogButton::Yes);
        form.DeleteBtnClick();
        QVERIFY(!form.isEditState());
        QCOMPARE(scalar("select count(*) from YOSAN where NENDO = 2025"), 1); // the current row
    }

    void aFailedLoadReturnsToSelect()
    {
        BudgetForm form("select * from NO_SUCH_TABLE where NENDO = :Nendo");
        form.show();
        // Answers Abort to the open's retry box.
        m_fx->dialogs.expectDialog(DialogButton::Abort);
        load(form, 2025);
        QVERIFY(!form.isEditState());
        QCOMPARE(m_fx->dialogs.shown().size(), 1); // the open's retry box only: Abort ends silently
        QVERIFY(m_fx->dialogs.texts().first().startsWith("ClientDataSet1のオープンを失敗しました"));
    }
};

QTEST_MAIN(TestEntryForm)
#include "tst_entryform.moc"
