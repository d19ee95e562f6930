/*
 * Drives the bound data controls and grids through real key clicks, input-method events and focus
 * changes, then checks what each one writes into its dataset. The Form fixture wires three edits,
 * a radio group, a check box and a lookup combo to one DataSource over a table that starts empty.
 * TwoGrids puts two DBGrids over clone cursors of one 200-row table, one sorted by name and one
 * filtered, so that edits made through one cursor must reach the other grid without moving its
 * cell, scroll position or open editor. Tests that install ScriptedDialogs check which message
 * boxes appeared, and grids are unbound from their sources before the datasets go away.
 */
#include "foundation/dataset/ClientDataSet.h"
#include "foundation/platform/Errors.h"
#include "foundation/ui/BaseForms.h"
#include "foundation/ui/DBLookupComboBox.h"
#include "foundation/ui/DataControls.h"
#include "foundation/ui/PageControl.h"
#include "support/TestSupport.h"

#include <QtTest>
#include <QAbstractItemModelTester>
#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tsubomi;

namespace {

// Builds a field definition from a name, type and width; the width defaults to 0 for types that
// are not given one, such as Integer.
Field field(const char* name, FieldType type, int size = 0)
{
    Field f;
    f.name = QLatin1String(name);
    f.type = type;
    f.size = size;
    return f;
}

// A window with one bound control of each kind over a one-row table.
class Form : public TzetBaseForm
{
public:
    Form()
    {
        // MEISYO is only 5 wide, which the first test relies on when it commits six characters at
        // once.
        ds.createDataSet({field("KISYUBI", FieldType::String, 8), field("YUBIN", FieldType::String, 8),
                          field("MEISYO", FieldType::String, 5), field("NENGO_KUBUN", FieldType::Integer),
                          field("FLAG", FieldType::Integer), field("BUNRUI", FieldType::Integer)});
        // The lookup list gets codes 1 and 2, so the combo can turn a stored BUNRUI code into a
        // display name and back.
        list.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        for (auto [cd, name] : {std::pair{1, "会費"}, std::pair{2, "事業費"}}) {
            list.append();
            list.setValue("CD", cd);
            list.setValue("MEISYO", QString::fromUtf8(name));
            list.post();
        }
        // Every control binds through this one source, so disabling the source blanks them all
        // together.
        source.setDataSet(&ds);
        kisyubi = new DBEdit(client());
        // The ';0' mask keeps its slashes out of the stored value (eight digits stored, 2024/04/01
        // shown), while the ';1' mask on the next edit stores its hyphen as well; '_' marks an
        // empty slot in both.
        kisyubi->setEditMask("9999/99/99;0;_");
        kisyubi->bind(&source, "KISYUBI");
        yubin = new DBEdit(client());
        yubin->setEditMask("999\\-9999;1;_");
        yubin->bind(&source, "YUBIN");
        meisyo = new DBEdit(client());
        meisyo->bind(&source, "MEISYO");
        // The captions map by position to the stored values 0 and 1.
        radio = new DBRadioGroup("年表示方法", {"西暦で表示", "和暦で表示"}, {0, 1}, client());
        radio->bind(&source, "NENGO_KUBUN");
        check = new DBCheckBox("出力する", client());
        check->bind(&source, "FLAG");
        combo = new DBLookupComboBox(client());
        combo->bind(&source, "BUNRUI", &list, "CD", "MEISYO");
        last = new QLineEdit(client());
        // The static_casts give the initializer list a single element type, QWidget*.
        for (QWidget* w : {static_cast<QWidget*>(kisyubi), static_cast<QWidget*>(yubin), static_cast<QWidget*>(meisyo),
                           static_cast<QWidget*>(radio), static_cast<QWidget*>(check), static_cast<QWidget*>(combo),
                           static_cast<QWidget*>(last)})
            clientLayout()->addWidget(w);
    }
    ClientDataSet ds{"ClientDataSet1"};
    ClientDataSet list{"BunruiSQL"};
    DataSource source;
    DBEdit *kisyubi, *yubin, *meisyo;
    DBRadioGroup* radio;
    DBCheckBox* check;
    DBLookupComboBox* combo;
    QLineEdit* last;
};

void addItem(ClientDataSet& ds, int cd, const QString& name)
{
    ds.append();
    ds.setValue("CD", cd);
    ds.setValue("MEISYO", name);
    ds.post();
}

// Filter predicate for the right cursor. It reads column 0 of the store by row position rather
// than by field name, so it depends on CD being the first field. Every seeded code (i * 2) is even
// and passes, and so does the 1000 appended later.
bool evenCode(const DataSet& d, int row)
{
    return static_cast<const ClientDataSet&>(d).storeValue(row, 0).toInt() % 2 == 0;
}

// A window with two grids over two cursors of the same rows, and a button beside them.
class TwoGrids : public TzetBaseForm
{
public:
    TwoGrids()
    {
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        // Codes run from 2 to 400 in steps of 2, and names from r001 to r200, padded to three
        // digits so that name order and code order agree.
        for (int i = 1; i <= 200; ++i)
            addItem(ds, i * 2, QString("r%1").arg(i, 3, 10, QChar('0')));
        // Both cursors clone ds and share its rows: left shows them in MEISYO order, right shows
        // only even codes.
        left.cloneCursor(ds);
        left.setIndexFieldNames("MEISYO");
        right.cloneCursor(ds);
        right.setFilter(evenCode);
        leftSource.setDataSet(&left);
        rightSource.setDataSet(&right);
        leftGrid = new DBGrid(client());
        rightGrid = new DBGrid(client());
        for (auto [grid, src] : {std::pair{leftGrid, &leftSource}, std::pair{rightGrid, &rightSource}}) {
            grid->setDataSource(src);
            GridColumn name{"MEISYO", "名称", 10};
            // Names accept the input method and codes do not; the input-method test checks this
            // through selectField.
            name.inputMethod = InputMethod::On;
            GridColumn code{"CD", "コード", 6};
            code.inputMethod = InputMethod::Off;
            grid->setColumns({code, name});
            clientLayout()->addWidget(grid);
        }
        button = new QPushButton("行ｷｬﾝｾﾙ", client());
        clientLayout()->addWidget(button);
        resize(500, 600);
    }
    ~TwoGrids() override
    {
        // The grids are children of the base form's client area and outlive these members, so they
        // are unbound first and never reach destroyed sources or datasets.
        leftGrid->setDataSource(nullptr);
        rightGrid->setDataSource(nullptr);
        leftSource.setDataSet(nullptr);
        rightSource.setDataSet(nullptr);
    }
    ClientDataSet ds{"ClientDataSet1"};
    ClientDataSet left{"SyunyuClone"};
    ClientDataSet right{"SisyutsuClone"};
    DataSource leftSource, rightSource;
    DBGrid *leftGrid, *rightGrid;
    QPushButton* button;
};

} // namespace

class TestDataControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingIntoAnEmptyTableCreatesTheRow()
    {
        // Collects message boxes instead of showing them; the test ends by asserting that none
        // appeared.
        test::ScriptedDialogs dialogs;
        Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.ds.isEmpty());
        form.kisyubi->setFocus();
        // home(false) puts the cursor at the first mask slot without selecting, so the eight
        // digits fill the mask from its start.
        form.kisyubi->home(false);
        QTest::keyClicks(form.kisyubi, "20240401");
        // Typing alone has moved the empty dataset into Insert; no explicit append is made.
        QCOMPARE(form.ds.state(), DataSet::State::Insert);
        QTest::keyClick(form.kisyubi, Qt::Key_Return); // stores and moves on
        QCOMPARE(form.ds.value("KISYUBI").toString(), QStringLiteral("20240401")); // literals not stored
        QCOMPARE(QApplication::focusWidget(), form.yubin);
        form.yubin->home(false);
        QTest::keyClicks(form.yubin, "1234567");
        QTest::keyClick(form.yubin, Qt::Key_Return);
        QCOMPARE(form.ds.value("YUBIN").toString(), QStringLiteral("123-4567")); // hyphen stored
        // The edit takes no more characters than the field holds.
        form.meisyo->setFocus();
        // Commits six characters in a single input-method event, bypassing key clicks; the edit
        // keeps only the first 5.
        QInputMethodEvent typed;
        typed.setCommitString("あいうえおか");
        QApplication::sendEvent(form.meisyo, &typed);
        QCOMPARE(form.meisyo->text().size(), 5);
        form.radio->buttons()->button(1)->click();
        QCOMPARE(form.ds.value("NENGO_KUBUN").toInt(), 1);
        form.check->click();
        QCOMPARE(form.ds.value("FLAG").toInt(), 1);
        form.combo->setFocus();
        QTest::keyClick(form.combo, Qt::Key_Down); // a lookup drop-down keeps the arrows
        QCOMPARE(QApplication::focusWidget(), form.combo);
        // Emits activated directly, as a user's pick would, and the bound field receives code 2.
        form.combo->activated(2);
        QCOMPARE(form.ds.value("BUNRUI").toInt(), 2);
        // Posting the row created by the first keystroke leaves exactly one record.
        form.ds.post();
        QCOMPARE(form.ds.recordCount(), 1);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void controlsFollowTheCursorAndTheSource()
    {
        Form form;
        // Two rows with distinct dates, radio values 0 and 1, and lookup codes 1 and 2, so every
        // control visibly changes on each cursor move.
        for (int i = 0; i < 2; ++i) {
            form.ds.append();
            form.ds.setValue("KISYUBI", i == 0 ? "20230401" : "20240401");
            form.ds.setValue("NENGO_KUBUN", i);
            form.ds.setValue("BUNRUI", i + 1);
            form.ds.post();
        }
        form.show();
        // Each cursor move must refresh every control: the edit through its mask, the radio by
        // stored value, and the combo by the looked-up name.
        form.ds.first();
        QCOMPARE(form.kisyubi->text(), QStringLiteral("2023/04/01"));
        QVERIFY(form.radio->buttons()->button(0)->isChecked());
        QCOMPARE(form.combo->currentText(), QStringLiteral("会費"));
        form.ds.next();
        QCOMPARE(form.kisyubi->text(), QStringLiteral("2024/04/01"));
        QVERIFY(form.radio->buttons()->button(1)->isChecked());
        QCOMPARE(form.combo->currentText(), QStringLiteral("事業費"));
        // An unbound source shows nothing.
        form.source.setEnabled(false);
        // With the source disabled, the masked edit shows only its literals.
        QCOMPARE(form.kisyubi->text(), QStringLiteral("//"));
        QVERIFY(!form.radio->buttons()->button(1)->isChecked());
    }

    void aRefusedValueIsReportedAndTheRowKept()
    {
        test::ScriptedDialogs dialogs;
        Form form;
        // defineField makes KISYUBI's definition reachable so that an onSetText hook can be
        // attached; this hook throws on any text.
        form.ds.defineField("KISYUBI");
        form.ds.fieldDef("KISYUBI").onSetText = [](DataSet&, const QString&) {
            throw TsubomiError("期首日付が正しくありません。");
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.kisyubi->setFocus();
        // Only four digits go in, then Return tries to store them; the thrown message becomes the
        // one dialog, and the row stays in Insert rather than being dropped.
        QTest::keyClicks(form.kisyubi, "2024");
        QTest::keyClick(form.kisyubi, Qt::Key_Return);
        QCOMPARE(dialogs.texts(), QStringList{"期首日付が正しくありません。"});
        QCOMPARE(form.ds.state(), DataSet::State::Insert);
    }

    void theGridDropDownStoresTheKeyOfThePickedRow()
    {
        // Two categories with the same name: each entry of the list carries its own code.
        test::ScriptedDialogs dialogs;
        ClientDataSet list("BunruiSQL");
        list.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        addItem(list, 1, "会費");
        addItem(list, 90, "預り金");
        addItem(list, 96, "預り金");
        ClientDataSet ds("ClientDataSet1");
        // Bunruimei is a lookup field: its value is the MEISYO of the list row whose CD equals
        // this row's BUNRUI.
        Field name;
        name.name = "Bunruimei";
        name.displayLabel = "科目分類";
        name.kind = FieldKind::Lookup;
        name.type = FieldType::String;
        name.keyFields = "BUNRUI";
        name.lookupDataSet = &list;
        name.lookupKeyFields = "CD";
        name.lookupResultField = "MEISYO";
        ds.createDataSet({field("CD", FieldType::Integer), field("BUNRUI", FieldType::Integer)});
        ds.addField(name);
        ds.append();
        ds.setValue("CD", 1);
        ds.setValue("BUNRUI", 1);
        ds.post();
        DataSource source;
        source.setDataSet(&ds);
        TzetBaseForm form;
        auto* grid = new DBGrid(form.client());
        form.clientLayout()->addWidget(grid);
        grid->setDataSource(&source);
        GridColumn column{"Bunruimei", "科目分類", 20};
        column.ellipsis = true; // the "…" button sits beside the drop-down
        grid->setColumns({column});
        // Records each editButtonClicked so the mouse and keyboard routes can be counted
        // separately.
        QSignalSpy searched(grid, &DBGrid::editButtonClicked);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        const QModelIndex cell = grid->model()->index(0, 0);
        // The editor closed by the previous commit is deleted only when deferred deletions run;
        // without flushing them, findChild could return that stale combo.
        auto openEditor = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor
            grid->setFocus();
            grid->setCurrentIndex(cell);
            static_cast<QAbstractItemView*>(grid)->edit(cell);
            return grid->findChild<QComboBox*>();
        };
        QComboBox* combo = openEditor();
        QVERIFY(combo);
        // One entry ahead of the three list rows makes four, so index 3 is the third row, code 96.
        QCOMPARE(combo->count(), 4);
        QVERIFY(combo->isEditable());
        // The tool button and Ctrl+Return below each raise editButtonClicked once.
        grid->findChild<QToolButton*>()->click();
        QCOMPARE(searched.count(), 1);
        QTest::keyClick(combo, Qt::Key_Return, Qt::ControlModifier); // the keyboard's way to "…"
        QCOMPARE(searched.count(), 2);
        combo->setCurrentIndex(3); // the second 預り金
        // Moving focus back to the grid ends the edit and stores the picked row's CD rather than
        // its name, which two rows share.
        grid->setFocus(); // commits
        QCOMPARE(ds.value("BUNRUI").toInt(), 96);
        ds.post();
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("預り金"));

        // Opened again, the editor shows that very entry.
        combo = openEditor();
        QVERIFY(combo);
        QCOMPARE(combo->currentIndex(), 3);
        // Typing searches the names; a typed name that is in the list is taken.
        combo->setEditText("会費");
        grid->setFocus();
        QCOMPARE(ds.value("BUNRUI").toInt(), 1);
        combo = openEditor();
        // A name missing from the list raises one message and leaves BUNRUI at 1.
        combo->setEditText("寄付");
        grid->setFocus();
        QCOMPARE(dialogs.texts(), QStringList{"'寄付' は科目分類に登録されていません。"});
        QCOMPARE(ds.value("BUNRUI").toInt(), 1);
        // Drops the unposted edit, then unbinds before the locals are destroyed.
        ds.cancel();
        grid->setDataSource(nullptr);
        source.setDataSet(nullptr);
    }

    void theGridDropDownKeepsAnEntryItDoesNotOffer()
    {
        // The list offers 1 and 90; the row holds 5, a fixed entry of the full lookup.
        test::ScriptedDialogs dialogs;
        ClientDataSet all("BunruiSQL");
        all.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        addItem(all, 1, "会費");
        addItem(all, 5, "前年度繰越金");
        addItem(all, 90, "預り金");
        ClientDataSet offered("BunruiClone");
        offered.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        addItem(offered, 1, "会費");
        addItem(offered, 90, "預り金");
        ClientDataSet ds("ClientDataSet1");
        Field name;
        name.name = "Bunruimei";
        name.displayLabel = "科目分類";
        name.kind = FieldKind::Lookup;
        name.type = FieldType::String;
        name.keyFields = "BUNRUI";
        name.lookupDataSet = &all;
        // The drop-down lists only the offered rows, while the shown name is resolved through all,
        // so code 5 still displays its name.
        name.lookupListDataSet = &offered;
        name.lookupKeyFields = "CD";
        name.lookupResultField = "MEISYO";
        ds.createDataSet({field("CD", FieldType::Integer), field("BUNRUI", FieldType::Integer)});
        ds.addField(name);
        ds.append();
        ds.setValue("CD", 1);
        ds.setValue("BUNRUI", 5);
        ds.post();
        DataSource source;
        source.setDataSet(&ds);
        TzetBaseForm form;
        auto* grid = new DBGrid(form.client());
        form.clientLayout()->addWidget(grid);
        grid->setDataSource(&source);
        grid->setColumns({GridColumn{"Bunruimei", "科目分類", 20}});
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        const QModelIndex cell = grid->model()->index(0, 0);
        grid->setFocus();
        grid->setCurrentIndex(cell);
        static_cast<QAbstractItemView*>(grid)->edit(cell);
        auto* combo = grid->findChild<QComboBox*>();
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), QStringLiteral("前年度繰越金"));
        // Leaving the editor unchanged must neither refuse nor rewrite 5, even though 5 is not
        // among the offered entries.
        grid->setFocus(); // left unchanged
        ds.post();
        QVERIFY(dialogs.texts().isEmpty());
        QCOMPARE(ds.value("BUNRUI").toInt(), 5);
        grid->setDataSource(nullptr);
        source.setDataSet(nullptr);
    }

    void siblingGridsKeepTheirCellScrollAndEditor()
    {
        test::ScriptedDialogs dialogs;
        TwoGrids form;
        // Each tester checks every signal its model emits while the shared rows change, failing
        // the test on any inconsistency.
        QAbstractItemModelTester leftTester(form.leftGrid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester rightTester(form.rightGrid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        // The left grid: scrolled down, the cell cursor on row 120, text typed into its editor.
        DBGrid& grid = *form.leftGrid;
        // CD 240 is named r120, so it sits mid-list in the left grid's name order and can be
        // scrolled away from the top.
        QVERIFY(form.left.locate({"CD"}, {240}));
        const int row = form.left.recNo();
        grid.scrollTo(grid.model()->index(row, 1), QAbstractItemView::PositionAtCenter);
        grid.setFocus();
        grid.setCurrentIndex(grid.model()->index(row, 1));
        static_cast<QAbstractItemView*>(&grid)->edit(grid.currentIndex());
        auto* editor = grid.findChild<QLineEdit*>("cellEditor");
        QVERIFY(editor);
        editor->setText("typing");
        // Saved so the later compare can show that the edits elsewhere did not move the view.
        const int scroll = grid.verticalScrollBar()->value();
        QVERIFY(scroll > 0);

        // The right grid changes shared rows: one the left grid shows, one that moves in its
        // order, a new one above the cursor, a deleted one.
        ClientDataSet& other = form.right;
        // CD 260 (r130) lies near the cursor and keeps its place after the rename. CD 20 (r010)
        // renamed r999 moves to the end of the name order. The new 1000 named r000 sorts first,
        // above the cursor. CD 40 is deleted. The count stays 200 and the cursor row shifts, but
        // it must still hold 240.
        QVERIFY(other.locate({"CD"}, {260}));
        other.edit();
        other.setValue("MEISYO", "r130x");
        other.post();
        QVERIFY(other.locate({"CD"}, {20}));
        other.edit();
        other.setValue("MEISYO", "r999");
        other.post();
        other.append();
        other.setValue("CD", 1000);
        other.setValue("MEISYO", "r000");
        other.post();
        QVERIFY(other.locate({"CD"}, {40}));
        other.deleteRecord();

        // The open editor must survive all four changes: same widget, still focused, its typed
        // text intact.
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(grid.findChild<QLineEdit*>("cellEditor"), editor);
        QCOMPARE(editor->text(), QStringLiteral("typing"));
        QCOMPARE(grid.verticalScrollBar()->value(), scroll);
        QCOMPARE(form.left.value("CD").toInt(), 240);
        QCOMPARE(grid.currentIndex().row(), form.left.recNo());
        QCOMPARE(grid.model()->index(grid.currentIndex().row(), 0).data().toString(), QStringLiteral("240"));
        QCOMPARE(grid.model()->rowCount(), 200);
        QCOMPARE(grid.model()->index(199, 0).data().toString(), QStringLiteral("20"));
        QCOMPARE(grid.model()->index(0, 1).data().toString(), QStringLiteral("r000"));
        QVERIFY(dialogs.shown().isEmpty());
    }

    void theGridSaysWhereTheFocusWentAndChoosesTheInputMethod()
    {
        TwoGrids form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        DBGrid& grid = *form.leftGrid;
        // exited carries the widget that received focus when it left the grid.
        QSignalSpy exited(&grid, &DBGrid::exited);
        grid.setFocus();
        // Selecting a name column switches the grid's input method on, and the cell editor opened
        // next inherits it.
        grid.selectField("MEISYO");
        QVERIFY(grid.testAttribute(Qt::WA_InputMethodEnabled));
        static_cast<QAbstractItemView*>(&grid)->edit(grid.currentIndex());
        QLineEdit* editor = grid.findChild<QLineEdit*>("cellEditor");
        QVERIFY(editor && editor->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(editor->hasFocus());
        grid.selectField("CD"); // amounts and codes take plain digits
        QVERIFY(!grid.testAttribute(Qt::WA_InputMethodEnabled));
        QCOMPARE(exited.count(), 0); // the editor and the grid are one control
        // Focus going to the button emits exited once, with the button as argument; the move on to
        // the other grid adds nothing because focus had already left.
        form.button->setFocus();
        QCOMPARE(exited.count(), 1);
        QCOMPARE(exited.first().first().value<QWidget*>(), form.button);
        form.rightGrid->setFocus();
        QCOMPARE(exited.count(), 1);
    }

    void tabMovesThroughTheCellsAndCtrlTabLeaves()
    {
        TwoGrids form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        DBGrid& grid = *form.rightGrid;
        grid.setFocus();
        // Starting on the last row's first cell, so two Tabs walk off the end of the table.
        form.right.last();
        grid.selectField("CD");
        const int rows = form.right.recordCount();
        QTest::keyClick(&grid, Qt::Key_Tab);
        QCOMPARE(grid.selectedField(), QStringLiteral("MEISYO"));
        QTest::keyClick(&grid, Qt::Key_Tab); // past the last cell of the last row: a new row
        QCOMPARE(form.right.state(), DataSet::State::Insert);
        QCOMPARE(form.right.recordCount(), rows + 1);
        QCOMPARE(grid.selectedField(), QStringLiteral("CD"));
        QVERIFY(grid.hasFocus());
        // Ctrl+Tab leaves the grid instead of moving between cells.
        QTest::keyClick(&grid, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(!grid.hasFocus()); // what happens to the row is the window's choice (exited)
    }

    void aDetachedWalkShowsOnlyWhereItEnds()
    {
        TwoGrids form;
        form.show();
        QSignalSpy header(form.rightGrid->model(), &QAbstractItemModel::headerDataChanged);
        {
            // While quiet exists the grid follows none of the walk's cursor moves; it catches up
            // only when the scope closes.
            DetachControls quiet(form.right);
            for (form.right.first(); !form.right.eof(); form.right.next()) {
            }
        }
        QCOMPARE(header.count(), 2); // the old cursor row and the new one, once
        // The walk stops at eof, and the grid's row follows the cursor to the last record.
        QCOMPARE(form.rightGrid->currentIndex().row(), form.right.recordCount() - 1);
    }

    void pagesAndChoicesCanBeRefused()
    {
        TzetBaseForm form;
        auto* pages = new PageControl(form.client());
        pages->addTab(new QWidget, "収入の部");
        pages->addTab(new QWidget, "支出の部");
        auto* divisions = new VetoComboBox(form.client());
        divisions->addItems({"一般会計", "防災積立特別会計"});
        form.clientLayout()->addWidget(pages);
        form.clientLayout()->addWidget(divisions);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        bool allow = false;
        QStringList asked;
        // Both hooks record the move they were asked about and allow it only when allow is true.
        pages->onChanging = [&](int from, int to) {
            asked << QString("page %1>%2").arg(from).arg(to);
            return allow;
        };
        divisions->onChanging = [&](int from, int to) {
            asked << QString("division %1>%2").arg(from).arg(to);
            return allow;
        };
        QSignalSpy pageChanged(pages, &QTabWidget::currentChanged);
        QSignalSpy chosen(divisions, &VetoComboBox::chosen);
        QTabBar* tabs = pages->tabBar();
        // With allow false a click, an arrow key and End are each refused, and neither control
        // emits a change.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(pages->currentIndex(), 0);
        tabs->setFocus();
        QTest::keyClick(tabs, Qt::Key_Right);
        QCOMPARE(pages->currentIndex(), 0);
        divisions->setFocus();
        QTest::keyClick(divisions, Qt::Key_End);
        QCOMPARE(divisions->currentIndex(), 0);
        QCOMPARE(pageChanged.count() + chosen.count(), 0);
        allow = true;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(pages->currentIndex(), 1);
        QTest::keyClick(divisions, Qt::Key_End);
        QCOMPARE(divisions->currentIndex(), 1);
        QCOMPARE(chosen.count(), 1);
        divisions->setCurrentIndex(0); // the window's own choice asks nothing
        // Five asks in order: two refused page moves and one refused division move, then the
        // allowed page move and division move.
        QCOMPARE(asked, (QStringList{"page 0>1", "page 0>1", "division 0>1", "page 0>1", "division 0>1"}));
    }

    void gridModelIsAWellBehavedModel()
    {
        ClientDataSet ds("ClientDataSet1");
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        DataSource source;
        source.setDataSet(&ds);
        DataSetModel model;
        // The tester watches every change the model announces from here on, including the appends,
        // the setData call and the delete.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The source is set before the columns; the rows are appended afterward, so the inserts go
        // through the model's change signals.
        model.setSource(&source);
        model.setColumns({{"CD", "コード"}, {"MEISYO", "名称"}});
        for (int i = 0; i < 3; ++i) {
            ds.append();
            ds.setValue("CD", i + 1);
            ds.setValue("MEISYO", QString("名%1").arg(i));
            ds.post();
        }
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("コード"));
        // Writing through the model puts the dataset into Edit on that row, and data reads back
        // the unposted value.
        QVERIFY(model.setData(model.index(1, 1), "変更", Qt::EditRole));
        QCOMPARE(ds.state(), DataSet::State::Edit);
        QCOMPARE(model.data(model.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("変更"));
        ds.post();
        // Deleting the first row must remove it from the model too, leaving 2.
        ds.moveTo(0);
        ds.deleteRecord();
        QCOMPARE(model.rowCount(), 2);
    }
};

QTEST_MAIN(TestDataControls)
#include "tst_datacontrols.moc"
