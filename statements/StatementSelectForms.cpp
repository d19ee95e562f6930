/*
 * Builds the budget and settlement statement selection windows. A "kind=description" list file
 * from the program folder is read into a two-column table, and the year's stored default kind and
 * zero-amount choice are restored from NENDO. "実行" creates the statement module of the selected
 * row, hands it the caller's values and runs it. The settlement form reuses all of this; its
 * constructor swaps the list file name and both SQL texts and adds the closing date. Nendo must be
 * set before InitForm, because readDefaults queries with it.
 */
#include "statements/StatementSelectForms.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/settings/IniFile.h"
#include "workbooks/StatementModules.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tsubomi {

namespace {

// Each read query aliases its year-specific columns to SYOKICHI and ZERO_PRINT, and each update
// query takes :SYOKICHI and :ZeroPrint, so the same code serves either form.
const QString kBudgetReadSql = QStringLiteral(
    "select\r\n YOSANSYO_SYOKICHI as SYOKICHI,\r\n YOSAN_ZERO_PRINT as ZERO_PRINT\r\nfrom NENDO\r\nwhere\r\n (NENDO = :NENDO)");
const QString kBudgetUpdateSql = QStringLiteral(
    "update NENDO\r\nset\r\n YOSANSYO_SYOKICHI = :SYOKICHI,\r\n YOSAN_ZERO_PRINT = :ZeroPrint\r\nwhere\r\n (NENDO = :NENDO)");
const QString kSettlementReadSql = QStringLiteral(
    "select\r\n KESSANSYO_SYOKICHI as SYOKICHI,\r\n KESSAN_ZERO_PRINT as ZERO_PRINT\r\nfrom NENDO\r\nwhere\r\n (NENDO = :NENDO)");
const QString kSettlementUpdateSql = QStringLiteral(
    "update NENDO\r\nset\r\n KESSANSYO_SYOKICHI = :SYOKICHI,\r\n KESSAN_ZERO_PRINT = :ZeroPrint\r\nwhere\r\n (NENDO = :NENDO)");

// A file that cannot be opened raises a message naming the full path. A leading byte-order mark is
// dropped so that it does not become part of the first kind name, which is compared with the
// stored default.
QString readListFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TsubomiError(QStringLiteral("ファイル［") + path + QStringLiteral("］を読み込めません。"));
    QString text = IniFile::decode(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

// The trailing '\r' is chopped, so CRLF and LF files read alike. Only the first '=' splits a line,
// so "A=b=c" gives kind "A" and description "b=c". A line holding only blanks is not empty and
// becomes a kind of its own.
QVector<QPair<QString, QString>> ParseStatementList(const QString& text)
{
    QVector<QPair<QString, QString>> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            rows.append({line, QString()});
        else
            rows.append({line.left(eq), line.mid(eq + 1)});
    }
    return rows;
}

// These budget values are overwritten by the settlement subclass's constructor; nothing is read
// until InitForm.
TYosansyoSelectForm::TYosansyoSelectForm(QWidget* parent)
    : TTsubomiBaseForm(parent)
    , ListFile(QStringLiteral("YosansyoList.txt"))
    , SyokichiSQL(std::make_unique<QueryDataSet>(QStringLiteral("SyokichiSQL"), SharedConnection(), kBudgetReadSql))
    , SyokichiUpdateSQL(
          std::make_unique<QueryDataSet>(QStringLiteral("SyokichiUpdateSQL"), SharedConnection(), kBudgetUpdateSql))
{
    setObjectName(QStringLiteral("YosansyoSelectForm"));
    setWindowTitle(QStringLiteral("予算書出力"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Label1 = new QLabel(QStringLiteral("出力する帳票を選択してから「実行」をクリックしてください。"), client());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: blue;"));

    ValueListEditor1 = new QTableWidget(0, 2, client());
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
    ValueListEditor1->setToolTip(QStringLiteral("出力する帳票を選択します。"));
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("帳票種別"), QStringLiteral("出力内容")});
    ValueListEditor1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ValueListEditor1->setSelectionMode(QAbstractItemView::SingleSelection);
    ValueListEditor1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ValueListEditor1->setTabKeyNavigation(false);
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->setColumnWidth(0, 170);
    ValueListEditor1->setColumnWidth(1, 760);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->setAccessibleName(Label1->text());

    // Behind the list: taking the focus first switches the input method off for the window.
    DammyEdit = new QLineEdit(client());
    DammyEdit->setObjectName(QStringLiteral("DammyEdit"));
    DammyEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // ClickFocus keeps it out of the Tab order, and at 1x1 pixels it is practically invisible.
    DammyEdit->setFocusPolicy(Qt::ClickFocus);
    DammyEdit->setFixedSize(1, 1);

    CheckBox1 = new QCheckBox(QStringLiteral("金額が０の科目は出力しない"), client());
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    BitBtn1 = makeButton(QStringLiteral("実行"), QStringLiteral("選択中の帳票をExcel出力します。"), "BitBtn1", client());
    BitBtn2 = makeButton(QStringLiteral("設定値保存"),
                         QStringLiteral("金額０科目出力区分と選択中の帳票の設定を保存して次回から毎回同じ内容で復元します。"),
                         "BitBtn2", client());
    CloseBtn = makeButton(QStringLiteral("閉じる(&C)"), QStringLiteral("ウインドウを閉じます。"), "CloseBtn", client());
    CloseBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    QVBoxLayout* layout = clientLayout();
    layout->addWidget(Label1);
    layout->addWidget(ValueListEditor1, 1);
    layout->addWidget(DammyEdit);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(CloseBtn);
    layout->addLayout(bottom);
    setTabOrder(ValueListEditor1, CheckBox1);
    setTabOrder(CheckBox1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, CloseBtn);

    connect(BitBtn1, &QPushButton::clicked, this, &TYosansyoSelectForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TYosansyoSelectForm::BitBtn2Click);
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    setEscapeButton(CloseBtn);
    resize(1000, 460);
}

TYosansyoSelectForm::~TYosansyoSelectForm() = default;

void TYosansyoSelectForm::InitForm()
{
    setAttribute(Qt::WA_InputMethodEnabled, false);
    TTsubomiBaseForm::InitForm();
    // loadList must run before readDefaults, which selects the stored kind among the rows already
    // loaded.
    loadList();
    readDefaults();
    // DammyEdit takes the focus first so the input method is switched off before the list gets it.
    DammyEdit->setFocus();
    ValueListEditor1->setFocus();
}

void TYosansyoSelectForm::loadList()
{
    const auto rows = ParseStatementList(readListFile(programFolder() + ListFile));
    // Setting the count to 0 first drops the old items before the table is resized to the new row
    // count.
    ValueListEditor1->setRowCount(0);
    ValueListEditor1->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        ValueListEditor1->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        ValueListEditor1->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
    if (!rows.isEmpty())
        ValueListEditor1->selectRow(0);
}

void TYosansyoSelectForm::readDefaults()
{
    // Cleared first: when the year has no NENDO row the box stays clear and the selection stays on
    // the first row set by loadList. A stored kind that matches no row also leaves the selection
    // unchanged.
    CheckBox1->setChecked(false);
    SyokichiSQL->params().setValue(QStringLiteral("NENDO"), Nendo);
    DataSetOpen(*SyokichiSQL);
    if (!SyokichiSQL->isEmpty()) {
        const QString stored = SyokichiSQL->value(QStringLiteral("SYOKICHI")).toString();
        for (int r = 0; r < ValueListEditor1->rowCount(); ++r) {
            if (ValueListEditor1->item(r, 0)->text() == stored) {
                ValueListEditor1->selectRow(r);
                break;
            }
        }
        // A year whose choice was never stored (null) starts with zero amounts left out.
        CheckBox1->setChecked(SyokichiSQL->value(QStringLiteral("ZERO_PRINT")).toInt() != 1);
    }
    DataSetClose(*SyokichiSQL);
}

int TYosansyoSelectForm::selectedRow() const
{
    if (ValueListEditor1->rowCount() == 0)
        return 0;
    const int r = ValueListEditor1->currentRow();
    // Counted from 1: currentRow 2 gives 3. A non-empty list with no current row falls back to 1,
    // the first row.
    return r < 0 ? 1 : r + 1;
}

QString TYosansyoSelectForm::selectedKind() const
{
    const int row = selectedRow();
    // row - 1 turns the 1-based number back into the table's row index.
    return row > 0 ? ValueListEditor1->item(row - 1, 0)->text() : QString();
}

std::unique_ptr<TExlYosansyoModule> TYosansyoSelectForm::CreateModule(int row)
{
    return CreateStatementModule(BudgetStatementClass(row));
}

void TYosansyoSelectForm::PrepareModule(TExlYosansyoModule& module)
{
    module.Nendo = Nendo;
    module.Jikoku = Jikoku;
    // An empty CpuName leaves the module's own value as it is.
    if (!CpuName.isEmpty())
        module.CpuName = CpuName;
    module.NendoDS = NendoDS;
}

void TYosansyoSelectForm::BitBtn1Click()
{
    // The focus goes back to the list after the action so the next kind can be picked at once.
    RunUserAction([this] { runSelected(); });
    ValueListEditor1->setFocus();
}

void TYosansyoSelectForm::runSelected()
{
    const int row = selectedRow();
    // 0 means the list is empty, so nothing is printed.
    if (row == 0)
        return;
    // A fresh module is built on each click and destroyed when runSelected returns.
    std::unique_ptr<TExlYosansyoModule> module = CreateModule(row);
    PrepareModule(*module);
    // Templatemei is set after PrepareModule, so an override of PrepareModule cannot replace the
    // kind name.
    module->Templatemei = selectedKind();
    // The box means "leave zero amounts out", so the module's zero-print flag is its inverse.
    module->setZeroPrint(!CheckBox1->isChecked());
    module->Execute();
}

void TYosansyoSelectForm::BitBtn2Click()
{
    RunUserAction([this] {
        auto& p = SyokichiUpdateSQL->params();
        p.setValue(QStringLiteral("NENDO"), Nendo);
        p.setValue(QStringLiteral("SYOKICHI"), selectedKind());
        // Stored as 0 when zero amounts are left out and 1 otherwise. readDefaults checks the box
        // for any value other than 1, so a null also reads back as checked.
        p.setValue(QStringLiteral("ZeroPrint"), CheckBox1->isChecked() ? 0 : 1);
        DataSetExecSQL(*SyokichiUpdateSQL);
    });
    ValueListEditor1->setFocus();
}

// Runs after the base constructor has set the budget values. Because loading happens only in
// InitForm, the settlement list file and queries are the ones used.
TKessansyoSelectForm::TKessansyoSelectForm(QWidget* parent)
    : TYosansyoSelectForm(parent)
{
    setObjectName(QStringLiteral("KessansyoSelectForm"));
    ListFile = QStringLiteral("KessansyoList.txt");
    SyokichiSQL->setSql(kSettlementReadSql);
    SyokichiUpdateSQL->setSql(kSettlementUpdateSql);
    setWindowTitle(QStringLiteral("決算書出力"));
}

std::unique_ptr<TExlYosansyoModule> TKessansyoSelectForm::CreateModule(int row)
{
    return CreateStatementModule(SettlementStatementClass(row));
}

void TKessansyoSelectForm::PrepareModule(TExlYosansyoModule& module)
{
    TYosansyoSelectForm::PrepareModule(module);
    // The closing date is passed on top of the base values; it is empty for the year's settlement.
    module.CyukanSimebi = CyukanSimebi;
}

} // namespace tsubomi
