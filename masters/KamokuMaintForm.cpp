/*
 * Keeps the account items of table KAMOKU in the base grid form. Each item's category and
 * accounting division are chosen through lookup columns fed by BunruiSQL and KaikeiKubunSQL, and
 * OpenData opens those two lists before the items. rememberKeys records code, division and
 * category on scroll, post and cancel. BeforePost compares against them to decide when the
 * duplicate searches must run, and BeforeDelete deletes under the stored code. Rows with
 * SAKUJYO_FUKA = 1 get their key columns locked on scroll and cannot be deleted; a new row unlocks
 * the columns again. specialAccountCategory decides whether a category may carry a division, both
 * when the category changes and before a post.
 */
#include "masters/KamokuMaintForm.h"

#include "masters/MasterCommon.h"
#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/DialogService.h"
#include "workbooks/ExlTourokuYousiModule.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <iterator>

namespace tsubomi {

using masters::blankName;
using masters::intValue;
using masters::lookupField;

namespace {

// Every item is listed, those of the transfer categories too.
const QString kKamokuSql
    = QStringLiteral("select * from KAMOKU\r\n/*\r\nwhere (CD not in (1,3000,6000))\r\n*/\r\norder by BUNRUI, CD");
// Statement categories first, shown as income/expense side, a blank and the name (「収入 会費」).
const QString kBunruiSql = QStringLiteral(
    "select\r\n B. CD,\r\n cast(case when (B.KESSANSYO_KUBUN = 1) then S.MEISYO || ' ' else '' end || B.MEISYO as "
    "varchar(15) character set UNICODE_FSS) as MEISYO,\r\n B.SYUSI_KUBUN,\r\n B.KESSANSYO_KUBUN,\r\n B.JUNJYO,\r\n "
    "B.SAKUJYO_FUKA,\r\n B.TOKUBETSU_KAIKEI\r\nfrom BUNRUI B\r\nleft join SYUSI_KUBUN S\r\n on\r\n (S.CD = "
    "B.SYUSI_KUBUN)\r\n/*\r\nwhere\r\n (B.CD not in (30,60))\r\n*/\r\norder by\r\n B.KESSANSYO_KUBUN desc,\r\n "
    "B.SYUSI_KUBUN,\r\n B.JUNJYO,\r\n B.CD");
// Ordered by code, so a division 0 row, if present, is the first entry of the drop-down.
const QString kKaikeiKubunSql = QStringLiteral(
    "select\r\n CD,\r\n cast(case when (CD = 0) then '' else MEISYO end as varchar(30) character set unicode_FSS) as "
    "MEISYO ,\r\n KAISI_NENDO,\r\n SYURYO_NENDO\r\nfrom KAIKEI_KUBUN\r\norder by CD");

// component becomes the query's object name; sql selects rows whose KAMOKU equals the :Kamoku
// parameter; name is inserted into the refusal message.
struct InUseCheck {
    const char* component;
    const char* sql;
    const char* name; // as the refusal names the data
};

// In the order they run: the first that finds a row refuses the delete.
const InUseCheck kInUseChecks[] = {
    {"MeisaiCkSQL", "select KAMOKU from MEISAI\r\nwhere (KAMOKU = :Kamoku)", "収支明細データ"},
    {"YosanCkSQL", "select KAMOKU from YOSAN\r\nwhere (KAMOKU = :Kamoku)", "予算データ"},
    {"KessanCkSQL", "select KAMOKU from KESSAN\r\nwhere (KAMOKU = :Kamoku)", "決算データ"},
    {"CyukanKessanCkSQL", "select KAMOKU from CYUKAN_KESSAN\r\nwhere (KAMOKU = :Kamoku)", "中間決算データ"},
    {"KurikosiCkSQL", "select KAMOKU from KURIKOSI\r\nwhere (KAMOKU = :Kamoku)", "集計対象外科目繰越データ"},
};

// Length limit handed to masters::trimmedName for item names, which is longer than the division
// form's 10.
constexpr int kNameLength = 15;

// Columns that a fixed row (SAKUJYO_FUKA = 1) keeps read-only (both BUNRUI columns); its name,
// years and order stay editable.
const QStringList kLockedColumns
    = {QStringLiteral("BUNRUI"), QStringLiteral("Bunruimei"), QStringLiteral("CD"), QStringLiteral("KaikeiKubunmei")};

// Index i of kInUseChecks must match the member built from it and position i of the queries array
// in BeforeDelete, or a use is reported under the wrong table.
std::unique_ptr<QueryDataSet> checkQuery(const InUseCheck& check)
{
    return std::make_unique<QueryDataSet>(QString::fromUtf8(check.component), SharedConnection(),
                                          QString::fromUtf8(check.sql));
}


// Limits a numeric field to 0..max; CD accepts up to 9999 here.
void defineNumber(ClientDataSet& ds, const QString& name, const QString& label, int max)
{
    Field& f = ds.defineField(name);
    f.displayLabel = label;
    f.minValue = 0;
    f.maxValue = max;
}

} // namespace

TKamokuMaintForm::TKamokuMaintForm(QWidget* parent)
    : TTsubomiGridBaseForm(parent)
    , BunruiSQL(std::make_unique<QueryDataSet>(QStringLiteral("BunruiSQL"), SharedConnection(), kBunruiSql))
    , KaikeiKubunSQL(
          std::make_unique<QueryDataSet>(QStringLiteral("KaikeiKubunSQL"), SharedConnection(), kKaikeiKubunSql))
    , MeisaiCkSQL(checkQuery(kInUseChecks[0]))
    , YosanCkSQL(checkQuery(kInUseChecks[1]))
    , KessanCkSQL(checkQuery(kInUseChecks[2]))
    , CyukanKessanCkSQL(checkQuery(kInUseChecks[3]))
    , KurikosiCkSQL(checkQuery(kInUseChecks[4]))
{
    setObjectName(QStringLiteral("KamokuMaintForm"));
    setWindowTitle(QStringLiteral("科目(集計項目)設定"));
    SQLDataSet1->setSql(kKamokuSql);

    ClientDataSet& ds = *ClientDataSet1;
    defineNumber(ds, QStringLiteral("BUNRUI"), QStringLiteral("分類CD"), 99);
    // Changing the category may clear the division; see ClientDataSet1BUNRUIChange.
    ds.defineField(QStringLiteral("BUNRUI")).onChange = [this](DataSet& d) { ClientDataSet1BUNRUIChange(d); };
    defineNumber(ds, QStringLiteral("CD"), QStringLiteral("ｺｰﾄﾞ"), 9999);
    Field& meisyo = ds.defineField(QStringLiteral("MEISYO"));
    meisyo.displayLabel = QStringLiteral("科目名");
    meisyo.onSetText = [this](DataSet& d, const QString& text) { ClientDataSet1MEISYOSetText(d, text); };
    defineNumber(ds, QStringLiteral("KAISI_NENDO"), QStringLiteral("適用開始年度"), 9999);
    defineNumber(ds, QStringLiteral("SYURYO_NENDO"), QStringLiteral("適用終了年度"), 9999);
    defineNumber(ds, QStringLiteral("JUNJYO"), QStringLiteral("表示順序"), 99);
    defineNumber(ds, QStringLiteral("TOKUBETSU_CD"), QStringLiteral("特別会計No"), 99);
    ds.defineField(QStringLiteral("TOKUBETSU_CD")).blankZero = true;
    // Both lookup fields read names from the two lists by key, which is why OpenData opens those
    // lists before the items.
    ds.addField(lookupField(QStringLiteral("Bunruimei"), QStringLiteral("科目分類"), QStringLiteral("BUNRUI"),
                            BunruiSQL.get()));
    ds.addField(lookupField(QStringLiteral("KaikeiKubunmei"), QStringLiteral("会計区分"),
                            QStringLiteral("TOKUBETSU_CD"), KaikeiKubunSQL.get()));

    // The defaults set here are the values DataSource1UpdateData takes to mean an untouched new
    // row.
    ds.onNewRecord = [this](ClientDataSet& d) { ClientDataSet1NewRecord(d); };
    ds.afterInsert = [this](ClientDataSet& d) { ClientDataSet1AfterInsert(d); };
    ds.afterScroll = [this](ClientDataSet& d) { ClientDataSet1AfterScroll(d); };
    ds.afterPost = [this](ClientDataSet& d) { ClientDataSet1AfterPost(d); };
    ds.afterCancel = [this](ClientDataSet& d) { ClientDataSet1AfterCancel(d); };
    ds.beforePost = [this](ClientDataSet& d) { ClientDataSet1BeforePost(d); };
    ds.beforeDelete = [this](ClientDataSet& d) { ClientDataSet1BeforeDelete(d); };
    connect(DataSource1, &DataSource::updateData, this, &TKamokuMaintForm::DataSource1UpdateData);

    GridColumn hiddenBunrui{QStringLiteral("BUNRUI"), QStringLiteral("分類CD")};
    hiddenBunrui.visible = false;
    GridColumn bunruimei{QStringLiteral("Bunruimei"), QStringLiteral("科目分類"), 22};
    bunruimei.dropDownRows = 20;
    GridColumn kaikeiKubunmei{QStringLiteral("KaikeiKubunmei"), QStringLiteral("会計区分"), 22};
    kaikeiKubunmei.dropDownRows = 20;
    DBGrid1->setColumns({
        {QStringLiteral("BUNRUI"), QStringLiteral("分類CD"), 7},
        bunruimei,
        {QStringLiteral("CD"), QStringLiteral("ｺｰﾄﾞ"), 6},
        {QStringLiteral("MEISYO"), QStringLiteral("科目名"), 30},
        {QStringLiteral("KAISI_NENDO"), QStringLiteral("適用開始年度"), 14},
        {QStringLiteral("SYURYO_NENDO"), QStringLiteral("適用終了年度"), 14},
        kaikeiKubunmei,
        {QStringLiteral("JUNJYO"), QStringLiteral("表示順序"), 9},
        hiddenBunrui,
    });

    // The button is placed just before CloseBtn in the base form's button row and follows
    // CancelBtn in tab order.
    TourokuYousiBtn = new QPushButton(QStringLiteral("登録用紙"), client());
    TourokuYousiBtn->setObjectName(QStringLiteral("TourokuYousiBtn"));
    TourokuYousiBtn->setAutoDefault(false);
    TourokuYousiBtn->setToolTip(QStringLiteral("科目分類と科目(集計項目)の登録用紙を出力します。"));
    connect(TourokuYousiBtn, &QPushButton::clicked, this, &TKamokuMaintForm::TourokuYousiBtnClick);
    buttonRow()->insertWidget(buttonRow()->indexOf(CloseBtn), TourokuYousiBtn);
    setTabOrder(CancelBtn, TourokuYousiBtn);

    resize(980, 520);
}

// The unique_ptr members, the lists included, are destroyed only after this body runs, so the grid
// is detached first.
TKamokuMaintForm::~TKamokuMaintForm()
{
    // The grid must not look up names in the category and division lists while they go.
    DBGrid1->setDataSource(nullptr);
}

// The lists open first so the lookup columns have names to show when the base opens the items.
void TKamokuMaintForm::OpenData()
{
    DataSetOpen(*BunruiSQL);
    DataSetOpen(*KaikeiKubunSQL);
    TTsubomiGridBaseForm::OpenData();
}

void TKamokuMaintForm::rememberKeys(const DataSet& ds)
{
    OldCode = intValue(ds, QStringLiteral("CD"));
    oldTokubetsuCD = intValue(ds, QStringLiteral("TOKUBETSU_CD"));
    m_oldBunrui = intValue(ds, QStringLiteral("BUNRUI"));
}

// Example: a category missing from BunruiSQL gives false, and one found with TOKUBETSU_KAIKEI 0
// also gives false.
bool TKamokuMaintForm::specialAccountCategory(int bunrui)
{
    return DataSetLocate(*BunruiSQL, QStringLiteral("CD"), {bunrui})
        && intValue(*BunruiSQL, QStringLiteral("TOKUBETSU_KAIKEI")) != 0;
}

// JUNJYO 99 is the default display order, and SAKUJYO_FUKA 0 leaves a new item deletable.
void TKamokuMaintForm::ClientDataSet1NewRecord(ClientDataSet& ds)
{
    ds.setValue(QStringLiteral("JUNJYO"), 99);
    ds.setValue(QStringLiteral("SAKUJYO_FUKA"), 0);
    ds.setValue(QStringLiteral("TOKUBETSU_CD"), 0);
}

// The row left behind may have been fixed and left its key columns locked, so the columns are
// unlocked before the base handler runs.
void TKamokuMaintForm::ClientDataSet1AfterInsert(ClientDataSet& ds)
{
    for (const QString& column : kLockedColumns)
        DBGrid1->setColumnReadOnly(column, false);
    TTsubomiGridBaseForm::ClientDataSet1AfterInsert(ds);
}

void TKamokuMaintForm::ClientDataSet1AfterScroll(ClientDataSet& ds)
{
    rememberKeys(ds);
    // Any SAKUJYO_FUKA other than 1, null included, leaves the key columns editable.
    const bool fixed = intValue(ds, QStringLiteral("SAKUJYO_FUKA")) == 1;
    for (const QString& column : kLockedColumns)
        DBGrid1->setColumnReadOnly(column, fixed);
}

void TKamokuMaintForm::ClientDataSet1AfterPost(ClientDataSet& ds)
{
    // The row now holds these keys, whether or not the database takes them: later checks of the
    // same row compare with them (else a changed code would be reported as a duplicate of itself).
    rememberKeys(ds);
    TTsubomiGridBaseForm::ClientDataSet1AfterPost(ds);
}

void TKamokuMaintForm::ClientDataSet1AfterCancel(ClientDataSet& ds)
{
    TTsubomiGridBaseForm::ClientDataSet1AfterCancel(ds);
    // Cancelling brings back the stored values of a row that failed to be written.
    ClientDataSet1AfterScroll(ds);
    // The locks are reapplied just before this, so selection moves back onto a column that can be
    // edited.
    SelectFirstEditableColumn();
}

void TKamokuMaintForm::DataSource1UpdateData()
{
    ClientDataSet& ds = *ClientDataSet1;
    if (ds.state() != DataSet::State::Insert)
        return;
    // Only a new row still holding every default, JUNJYO 99 included, is dropped. Changing the
    // order alone keeps the row, and BeforePost then asks for a category.
    if (intValue(ds, QStringLiteral("CD")) == 0 && blankName(ds) && intValue(ds, QStringLiteral("BUNRUI")) == 0
        && intValue(ds, QStringLiteral("KAISI_NENDO")) == 0 && intValue(ds, QStringLiteral("SYURYO_NENDO")) == 0
        && intValue(ds, QStringLiteral("JUNJYO")) == 99)
        ds.cancel();
}

// The category is checked first, because the division rules below depend on it. The first failure
// refuses.
void TKamokuMaintForm::ClientDataSet1BeforePost(ClientDataSet& ds)
{
    const bool inserting = ds.state() == DataSet::State::Insert;
    const int bunrui = intValue(ds, QStringLiteral("BUNRUI"));
    if (bunrui == 0)
        refuse(QStringLiteral("BUNRUI"), QStringLiteral("分類CDまたは科目分類を入力してください。"));
    // The typed category must exist in BunruiSQL, because otherwise the category name and the
    // special-account test would have nothing to read.
    if (!DataSetLocate(*BunruiSQL, QStringLiteral("CD"), {bunrui}))
        refuse(QStringLiteral("BUNRUI"), QStringLiteral("入力した分類CDは登録されていません。"));
    const int code = intValue(ds, QStringLiteral("CD"));
    if (code == 0)
        refuse(QStringLiteral("CD"), QStringLiteral("ｺｰﾄﾞ") + QStringLiteral("を入力してください。"));
    if (blankName(ds))
        refuse(QStringLiteral("MEISYO"), QStringLiteral("科目名") + QStringLiteral("を入力してください。"));
    const int from = intValue(ds, QStringLiteral("KAISI_NENDO"));
    const int to = intValue(ds, QStringLiteral("SYURYO_NENDO"));
    if (from != 0 && to != 0 && to < from)
        refuse(QStringLiteral("KAISI_NENDO"), QStringLiteral("開始年度と終了年度の関係が正しくありません。"));
    // An edit that keeps the code skips the search, which would otherwise find the row itself.
    if (inserting || code != OldCode) {
        if (DataSetLocate(*CloneDS, QStringLiteral("CD"), {code}))
            refuse(QStringLiteral("CD"), QStringLiteral("コードが重複しています。"));
    }
    // The division is chosen in the 会計区分 column (TOKUBETSU_CD has no column of its own); the
    // blank entry of its drop-down stands for division 0.
    if (ds.value(QStringLiteral("TOKUBETSU_CD")).isNull())
        ds.setValue(QStringLiteral("TOKUBETSU_CD"), 0);
    const int division = intValue(ds, QStringLiteral("TOKUBETSU_CD"));
    // The refusal names the category, for example the category's name followed by
    // のときは会計区分を入力できません。
    if (division != 0 && !specialAccountCategory(bunrui))
        refuse(QStringLiteral("KaikeiKubunmei"),
               ds.value(QStringLiteral("Bunruimei")).toString() + QStringLiteral("のときは会計区分を入力できません。"));
    // Within one category each accounting division has at most one item. Moving an item to another
    // category is checked as well: its division may already be taken there.
    if (division != 0 && (inserting || division != oldTokubetsuCD || bunrui != m_oldBunrui)) {
        // Example: category 5 with division 2 is refused if another row already has that pair. An
        // edit that keeps both values skips the search, which would otherwise find the row itself.
        if (DataSetLocate(*CloneDS, QStringLiteral("BUNRUI;TOKUBETSU_CD"), {bunrui, division}))
            refuse(QStringLiteral("KaikeiKubunmei"), QStringLiteral("会計区分が重複しています。"));
    }
}

void TKamokuMaintForm::ClientDataSet1BeforeDelete(ClientDataSet& ds)
{
    // Fixed rows are refused before any in-use query runs.
    if (intValue(ds, QStringLiteral("SAKUJYO_FUKA")) == 1)
        throw TsubomiError(QStringLiteral("この項目(科目)は削除できません。"));
    // A row being edited is deleted under its stored code, not a code typed into it meanwhile.
    const int code = ds.state() == DataSet::State::Edit ? OldCode : intValue(ds, QStringLiteral("CD"));
    // Same order as kInUseChecks, so the name at index i belongs to the query at index i.
    QueryDataSet* const queries[]
        = {MeisaiCkSQL.get(), YosanCkSQL.get(), KessanCkSQL.get(), CyukanKessanCkSQL.get(), KurikosiCkSQL.get()};
    for (size_t i = 0; i < std::size(queries); ++i) {
        QueryDataSet& query = *queries[i];
        query.params().setValue(QStringLiteral("Kamoku"), code);
        DataSetOpen(query);
        const bool used = !query.isEmpty();
        // Each query is closed before the next one runs or the error is thrown, so no query stays
        // open with the parameter of one item.
        DataSetClose(query);
        if (used)
            throw TsubomiError(QStringLiteral("この項目(科目)は") + QString::fromUtf8(kInUseChecks[i].name)
                               + QStringLiteral("で使用中のため削除できません"));
    }
}

// Example: an item with division 2 moved to a category that is not a special account drops back to
// 0, so BeforePost does not refuse it for naming a division.
void TKamokuMaintForm::ClientDataSet1BUNRUIChange(DataSet& ds)
{
    // Only the categories of special accounts may name a division.
    if (!specialAccountCategory(intValue(ds, QStringLiteral("BUNRUI"))))
        ds.setValue(QStringLiteral("TOKUBETSU_CD"), 0);
}

void TKamokuMaintForm::ClientDataSet1MEISYOSetText(DataSet& ds, const QString& text)
{
    const QString name = masters::trimmedName(text, kNameLength);
    // An empty name is stored as null rather than as an empty string.
    ds.setValue(QStringLiteral("MEISYO"), name.isEmpty() ? QVariant() : QVariant(name));
}

void TKamokuMaintForm::TourokuYousiBtnClick()
{
    focusFirstControl();
    try {
        // The object is built and destroyed at once, so all of the module's work happens during
        // construction. SilentAbort ends it with no message, and any other std::exception is shown
        // in an error box.
        TExlTourokuYousiModule form;
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs().errorBox(messageOf(e));
    }
}

} // namespace tsubomi
