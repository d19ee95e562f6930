/*
 * Keeps the accounting divisions of table KAIKEI_KUBUN in the base grid form. The constructor sets
 * the SQL, field rules and columns, and hooks the dataset events to the handlers below. OldCode is
 * refreshed on scroll, post and cancel, and the CD text handler, BeforePost and BeforeDelete all
 * compare against it, so a row keeps its stored identity while a new code is typed over it. Before
 * a code change is posted or a row is deleted, refuseWhileUsed runs the six in-use queries in
 * table order and refuses with the first data still naming the division.
 */
#include "masters/KaikeiKubunMaintForm.h"

#include "masters/MasterCommon.h"
#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/text/KanaUtil.h"

#include <iterator>

namespace tsubomi {

using masters::blankName;
using masters::intValue;

namespace {

// Rows come ordered by code, and this is the set that BeforePost searches through CloneDS for
// duplicate codes.
const QString kKaikeiKubunSql = QStringLiteral("select * from KAIKEI_KUBUN\r\norder by CD");

// component becomes the query's object name, and sql selects rows whose column equals the
// :KaikeiKubun parameter; items name their division in TOKUBETSU_CD, the other tables in
// KAIKEI_KUBUN.
struct InUseCheck {
    const char* component;
    const char* sql;
    const char* name; // as the refusal names the data
};

// In the order they run: the first that finds a row refuses the delete.
const InUseCheck kInUseChecks[] = {
    {"KamokuCkSQL", "select TOKUBETSU_CD from KAMOKU\r\nwhere (TOKUBETSU_CD = :KaikeiKubun)", "科目(集計項目)データ"},
    {"MeisaiCkSQL", "select  KAIKEI_KUBUN from MEISAI\r\nwhere (KAIKEI_KUBUN = :KaikeiKubun)", "収支明細データ"},
    {"KurikosiCkSQL", "select  KAIKEI_KUBUN from KURIKOSI\r\nwhere (KAIKEI_KUBUN = :KaikeiKubun)",
     "集計対象外科目繰越データ"},
    {"KessanCkSQL", "select  KAIKEI_KUBUN from KESSAN\r\nwhere (KAIKEI_KUBUN = :KaikeiKubun)", "決算データ"},
    {"CyukanKessanCkSQL", "select  KAIKEI_KUBUN from CYUKAN_KESSAN\r\nwhere (KAIKEI_KUBUN = :KaikeiKubun)",
     "中間決算データ"},
    {"YosanCkSQL", "select  KAIKEI_KUBUN from YOSAN\r\nwhere (KAIKEI_KUBUN = :KaikeiKubun)", "予算データ"},
};

// Length limit handed to masters::trimmedName for typed division names.
constexpr int kNameLength = 10;

// Index i of kInUseChecks must match the member built from it and position i of the queries array
// in refuseWhileUsed, or a query is reported under another table's name.
std::unique_ptr<QueryDataSet> checkQuery(const InUseCheck& check)
{
    return std::make_unique<QueryDataSet>(QString::fromUtf8(check.component), SharedConnection(),
                                          QString::fromUtf8(check.sql));
}

// Limits a numeric field to 0..max, for example 0..99 for CD and 0..9999 for the years.
void defineNumber(ClientDataSet& ds, const QString& name, const QString& label, int max)
{
    Field& f = ds.defineField(name);
    f.displayLabel = label;
    f.minValue = 0;
    f.maxValue = max;
}

} // namespace

TKaikeiKubunMaintForm::TKaikeiKubunMaintForm(QWidget* parent)
    : TTsubomiGridBaseForm(parent)
    , KamokuCkSQL(checkQuery(kInUseChecks[0]))
    , MeisaiCkSQL(checkQuery(kInUseChecks[1]))
    , KurikosiCkSQL(checkQuery(kInUseChecks[2]))
    , KessanCkSQL(checkQuery(kInUseChecks[3]))
    , CyukanKessanCkSQL(checkQuery(kInUseChecks[4]))
    , YosanCkSQL(checkQuery(kInUseChecks[5]))
{
    setObjectName(QStringLiteral("KaikeiKubunMaintForm"));
    setWindowTitle(QStringLiteral("会計区分設定"));
    SQLDataSet1->setSql(kKaikeiKubunSql);

    ClientDataSet& ds = *ClientDataSet1;
    defineNumber(ds, QStringLiteral("CD"), QStringLiteral("コード"), 99);
    // A new row with no code is refused on post unless DataSource1UpdateData has already dropped
    // it as untouched.
    ds.defineField(QStringLiteral("CD")).required = true;
    // Typed codes go through ClientDataSet1CDSetText, so full-width digits and the guard on
    // division 0 apply before any value is stored.
    ds.defineField(QStringLiteral("CD")).onSetText = [this](DataSet& d, const QString& text) {
        ClientDataSet1CDSetText(d, text);
    };
    Field& meisyo = ds.defineField(QStringLiteral("MEISYO"));
    meisyo.displayLabel = QStringLiteral("会計区分");
    meisyo.onSetText = [this](DataSet& d, const QString& text) { ClientDataSet1MEISYOSetText(d, text); };
    defineNumber(ds, QStringLiteral("KAISI_NENDO"), QStringLiteral("適用開始年度"), 9999);
    defineNumber(ds, QStringLiteral("SYURYO_NENDO"), QStringLiteral("適用終了年度"), 9999);
    ds.defineField(QStringLiteral("SYURYO_NENDO")).onSetText = [](DataSet& d, const QString& text) {
        masters::setEndYearText(d, QStringLiteral("SYURYO_NENDO"), text);
    };

    ds.afterScroll = [this](ClientDataSet& d) { ClientDataSet1AfterScroll(d); };
    ds.afterPost = [this](ClientDataSet& d) { ClientDataSet1AfterPost(d); };
    ds.afterCancel = [this](ClientDataSet& d) { ClientDataSet1AfterCancel(d); };
    ds.beforePost = [this](ClientDataSet& d) { ClientDataSet1BeforePost(d); };
    ds.beforeDelete = [this](ClientDataSet& d) { ClientDataSet1BeforeDelete(d); };
    // Lets DataSource1UpdateData throw away an untouched new row before it is posted.
    connect(DataSource1, &DataSource::updateData, this, &TKaikeiKubunMaintForm::DataSource1UpdateData);

    GridColumn name{QStringLiteral("MEISYO"), QStringLiteral("会計区分"), 24};
    // The input method stays on only in the name column, but CDSetText still converts full-width
    // digits typed into the code.
    name.inputMethod = InputMethod::On;
    DBGrid1->setColumns({
        {QStringLiteral("CD"), QStringLiteral("コード"), 6},
        name,
        {QStringLiteral("KAISI_NENDO"), QStringLiteral("適用開始年度"), 14},
        {QStringLiteral("SYURYO_NENDO"), QStringLiteral("適用終了年度"), 14},
    });

    resize(640, 420);
}

TKaikeiKubunMaintForm::~TKaikeiKubunMaintForm() = default;

void TKaikeiKubunMaintForm::ClientDataSet1AfterScroll(ClientDataSet& ds)
{
    // Taken on arrival at a row, before any edit, so it holds the code stored in the database.
    OldCode = intValue(ds, QStringLiteral("CD"));
}

void TKaikeiKubunMaintForm::ClientDataSet1AfterPost(ClientDataSet& ds)
{
    // The row now holds this code, whether or not the database takes it: later checks of the same
    // row compare with it (else a changed code would be reported as a duplicate of itself).
    OldCode = intValue(ds, QStringLiteral("CD"));
    TTsubomiGridBaseForm::ClientDataSet1AfterPost(ds);
}

void TKaikeiKubunMaintForm::ClientDataSet1AfterCancel(ClientDataSet& ds)
{
    TTsubomiGridBaseForm::ClientDataSet1AfterCancel(ds);
    // Cancelling brings back the stored values of a row that failed to be written.
    ClientDataSet1AfterScroll(ds);
}

// A new row still at code 0 with a blank name and both years 0 is cancelled rather than posted, so
// leaving an untouched new line does not run into BeforePost's "enter a code" refusal.
void TKaikeiKubunMaintForm::DataSource1UpdateData()
{
    ClientDataSet& ds = *ClientDataSet1;
    if (ds.state() != DataSet::State::Insert)
        return;
    if (intValue(ds, QStringLiteral("CD")) == 0 && blankName(ds) && intValue(ds, QStringLiteral("KAISI_NENDO")) == 0
        && intValue(ds, QStringLiteral("SYURYO_NENDO")) == 0)
        ds.cancel();
}

// Example: "１２" becomes "12" and is stored as 12, while "abc" stores 0. On a row reached with code
// 0 (the general account), any nonzero code throws before the value is set.
void TKaikeiKubunMaintForm::ClientDataSet1CDSetText(DataSet& ds, const QString& text)
{
    const int field = ds.requireField(QStringLiteral("CD"));
    // Digits typed with the input method on read as plain ones; anything that is no number is 0.
    const QString typed = ToHalfWidth(TrimAllBlanks(text));
    bool number = false;
    typed.toInt(&number);
    const QVariant code = number ? ds.textToValue(field, typed) : QVariant(0);
    if (ds.state() != DataSet::State::Insert && OldCode == 0 && code.toInt() != 0)
        throw TsubomiError(QStringLiteral("一般会計のコードは変更できません。"));
    ds.setValue(field, code);
}

void TKaikeiKubunMaintForm::ClientDataSet1MEISYOSetText(DataSet& ds, const QString& text)
{
    const QString name = masters::trimmedName(text, kNameLength);
    ds.setValue(QStringLiteral("MEISYO"), name.isEmpty() ? QVariant() : QVariant(name));
}

// Checks run in order: code, name, year order, duplicate code, then use under the old code. The
// first failure refuses.
void TKaikeiKubunMaintForm::ClientDataSet1BeforePost(ClientDataSet& ds)
{
    const bool inserting = ds.state() == DataSet::State::Insert;
    const int code = intValue(ds, QStringLiteral("CD"));
    // The general account's own row (reached with code 0) keeps its code 0.
    if (code == 0 && (inserting || OldCode != 0))
        refuse(QStringLiteral("CD"), QStringLiteral("コード") + QStringLiteral("を入力してください。"));
    if (blankName(ds))
        refuse(QStringLiteral("MEISYO"), QStringLiteral("会計区分") + QStringLiteral("を入力してください。"));
    const int from = intValue(ds, QStringLiteral("KAISI_NENDO"));
    const int to = intValue(ds, QStringLiteral("SYURYO_NENDO"));
    // A year of 0 leaves that end open and skips the check; for example 2020 to 2019 is refused.
    if (from != 0 && to != 0 && to < from)
        refuse(QStringLiteral("KAISI_NENDO"), QStringLiteral("開始年度と終了年度の関係が正しくありません。"));
    // An edit that keeps the code skips the search, which would otherwise find the row itself.
    if (inserting || code != OldCode) {
        if (DataSetLocate(*CloneDS, QStringLiteral("CD"), {code}))
            refuse(QStringLiteral("CD"), QStringLiteral("コードが重複しています。"));
    }
    // Ledger, budget, settlement and carry-over rows and transfer items name the division by its
    // code: a new code would leave them belonging to no division.
    if (!inserting && code != OldCode) {
        // Puts the grid on CD before a possible refusal, so the user lands on the field that
        // caused it.
        DBGrid1->selectField(QStringLiteral("CD"));
        // Checked under OldCode, because the stored references still carry the old code.
        refuseWhileUsed(OldCode, QStringLiteral("コードを変更できません"));
    }
}

void TKaikeiKubunMaintForm::ClientDataSet1BeforeDelete(ClientDataSet& ds)
{
    // A row being edited is deleted under its stored code, not a code typed into it meanwhile.
    const int code = ds.state() == DataSet::State::Edit ? OldCode : intValue(ds, QStringLiteral("CD"));
    // Division 0 is refused before any in-use query runs.
    if (code == 0)
        throw TsubomiError(QStringLiteral("一般会計は削除できません。"));
    refuseWhileUsed(code, QStringLiteral("削除できません"));
}

void TKaikeiKubunMaintForm::refuseWhileUsed(int code, const QString& refused)
{
    QVector<masters::UseCheck> checks;
    QueryDataSet* const queries[] = {KamokuCkSQL.get(), MeisaiCkSQL.get(), KurikosiCkSQL.get(),
                                     KessanCkSQL.get(), CyukanKessanCkSQL.get(), YosanCkSQL.get()};
    for (size_t i = 0; i < std::size(queries); ++i)
        checks.append({queries[i], QString::fromUtf8(kInUseChecks[i].name)});
    // Example: if only KESSAN still uses the code, the refusal reads この会計区分は決算データで使用中のため followed
    // by refused.
    const QString use = masters::firstUse(checks, QStringLiteral("KaikeiKubun"), code);
    if (!use.isEmpty())
        throw TsubomiError(QStringLiteral("この会計区分は") + use + QStringLiteral("で使用中のため") + refused);
}

} // namespace tsubomi
