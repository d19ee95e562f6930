#include "foundation/dataset/ClientDataSet.h"
#include "foundation/platform/Errors.h"
#include "foundation/ui/BaseForms.h"
#include "foundation/ui/DBLookupComboBox.h"
#include "foundation/ui/DataControls.h"
#include "support/TestSupport.h"

#include <QtTest>
#include <QAbstractItemModelTester>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace tsubomi;

namespace {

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
        ds.createDataSet({field("KISYUBI", FieldType::String, 8), field("YUBIN", FieldType::String, 8),
                          field("MEISYO", FieldType::String, 5), field("NENGO_KUBUN", FieldType::Integer),
                          field("FLAG", FieldType::Integer), field("BUNRUI", FieldType::Integer)});
        list.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        for (auto [cd, name] : {std::pair{1, "会費"}, std::pair{2, "事業費"}}) {
            list.append();
            list.setValue("CD", cd);
            list.setValue("MEISYO", QString::fromUtf8(name));
            list.post();
        }
        source.setDataSet(&ds);
        kisyubi = new DBEdit(client());
        kisyubi->setEditMask("9999/99/99;0;_");
        kisyubi->bind(&source, "KISYUBI");
        yubin = new DBEdit(client());
        yubin->setEditMask("999\\-9999;1;_");
        yubin->bind(&source, "YUBIN");
        meisyo = new DBEdit(client());
        meisyo->bind(&source, "MEISYO");
        radio = new DBRadioGroup("年表示方法", {"西暦で表示", "和暦で表示"}, {0, 1}, client());
        radio->bind(&source, "NENGO_KUBUN");
        check = new DBCheckBox("出力する", client());
        check->bind(&source, "FLAG");
        combo = new DBLookupComboBox(client());
        combo->bind(&source, "BUNRUI", &list, "CD", "MEISYO");
        last = new QLineEdit(client());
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

} // namespace

class TestDataControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingIntoAnEmptyTableCreatesTheRow()
    {
        test::ScriptedDialogs dialogs;
        Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.ds.isEmpty());
        form.kisyubi->setFocus();
        form.kisyubi->home(false);
        QTest::keyClicks(form.kisyubi, "20240401");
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
        form.combo->activated(2);
        QCOMPARE(form.ds.value("BUNRUI").toInt(), 2);
        form.ds.post();
        QCOMPARE(form.ds.recordCount(), 1);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void controlsFollowTheCursorAndTheSource()
    {
        Form form;
        for (int i = 0; i < 2; ++i) {
            form.ds.append();
            form.ds.setValue("KISYUBI", i == 0 ? "20230401" : "20240401");
            form.ds.setValue("NENGO_KUBUN", i);
            form.ds.setValue("BUNRUI", i + 1);
            form.ds.post();
        }
        form.show();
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
        QCOMPARE(form.kisyubi->text(), QStringLiteral("//"));
        QVERIFY(!form.radio->buttons()->button(1)->isChecked());
    }

    void aRefusedValueIsReportedAndTheRowKept()
    {
        test::ScriptedDialogs dialogs;
        Form form;
        form.ds.defineField("KISYUBI");
        form.ds.fieldDef("KISYUBI").onSetText = [](DataSet&, const QString&) {
            throw TsubomiError("期首日付が正しくありません。");
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.kisyubi->setFocus();
        QTest::keyClicks(form.kisyubi, "2024");
        QTest::keyClick(form.kisyubi, Qt::Key_Return);
        QCOMPARE(dialogs.texts(), QStringList{"期首日付が正しくありません。"});
        QCOMPARE(form.ds.state(), DataSet::State::Insert);
    }

    void gridModelIsAWellBehavedModel()
    {
        ClientDataSet ds("ClientDataSet1");
        ds.createDataSet({field("CD", FieldType::Integer), field("MEISYO", FieldType::String, 10)});
        DataSource source;
        source.setDataSet(&ds);
        DataSetModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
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
        QVERIFY(model.setData(model.index(1, 1), "変更", Qt::EditRole));
        QCOMPARE(ds.state(), DataSet::State::Edit);
        QCOMPARE(model.data(model.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("変更"));
        ds.post();
        ds.moveTo(0);
        ds.deleteRecord();
        QCOMPARE(model.rowCount(), 2);
    }
};

QTEST_MAIN(TestDataControls)
#include "tst_datacontrols.moc"
