/*
 * A grid window for maintaining the BUNRUI categories, apart from the transfer categories 30 and
 * 60. It names each receipt/payment side and statement grouping through lookup fields backed by
 * two code tables. Dataset events keep the old code for duplicate checks, lock the columns of
 * fixed rows, fill the defaults of new rows and refuse to delete fixed or used categories. A
 * button produces the registration sheets.
 */
#include "masters/BunruiMaintForm.h"

#include "masters/MasterCommon.h"
#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/platform/DialogService.h"
#include "workbooks/ExlTourokuYousiModule.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tsubomi {

using masters::blankName;
using masters::intValue;
using masters::lookupField;

namespace {

// The transfer categories 30 and 60 belong to the ledger's special-account handling and are kept
// out of this window.
const QString kBunruiSql = QStringLiteral("select * from BUNRUI\r\nwhere (CD not in (30,60))\r\norder by CD");
const QString kSyusiKubunSql = QStringLiteral("select * from SYUSI_KUBUN");
const QString kHyojiKubunSql = QStringLiteral("select * from HYOUJI_KUBUN");
// Used only to see whether any KAMOKU row still points to a category.
const QString kKamokuCkSql = QStringLiteral("select BUNRUI from KAMOKU\r\nwhere ( BUNRUI = :Bunrui)");

// The length that a category name is cut to when typed.
constexpr int kNameLength = 10;

// Columns that a fixed row (SAKUJYO_FUKA = 1) keeps read-only; its order stays editable.
const QStringList kLockedColumns = {QStringLiteral("CD"), QStringLiteral("MEISYO"), QStringLiteral("SyusiKubunmei"),
                                    QStringLiteral("HyojiKubunmei")};


} // namespace

TBunruiMaintForm::TBunruiMaintForm(QWidget* parent)
    : TTsubomiGridBaseForm(parent)
    , SyusiKubunSQL(std::make_unique<QueryDataSet>(QStringLiteral("SyusiKubunSQL"), SharedConnection(), kSyusiKubunSql))
    , HyojiKubunSQL(std::make_unique<QueryDataSet>(QStringLiteral("HyojiKubunSQL"), SharedConnection(), kHyojiKubunSql))
    , KamokuCkSQL(std::make_unique<QueryDataSet>(QStringLiteral("KamokuCkSQL"), SharedConnection(), kKamokuCkSql))
{
    setObjectName(QStringLiteral("BunruiMaintForm"));
    setWindowTitle(QStringLiteral("科目分類設定"));
    // The grid's rows come from kBunruiSql instead of whatever the base form reads.
    SQLDataSet1->setSql(kBunruiSql);

    ClientDataSet& ds = *ClientDataSet1;
    Field& cd = ds.defineField(QStringLiteral("CD"));
    cd.displayLabel = QStringLiteral("コード");
    // Codes run from 1 to 99; 0 is the "not entered" value that the checks before posting refuse.
    cd.minValue = 1;
    cd.maxValue = 99;
    Field& meisyo = ds.defineField(QStringLiteral("MEISYO"));
    meisyo.displayLabel = QStringLiteral("分類名");
    meisyo.onSetText = [this](DataSet& d, const QString& text) { ClientDataSet1MEISYOSetText(d, text); };
    ds.defineField(QStringLiteral("SYUSI_KUBUN")).displayLabel = QStringLiteral("収支区分");
    ds.defineField(QStringLiteral("KESSANSYO_KUBUN")).displayLabel = QStringLiteral("決算書予算書集計区分");
    Field& junjyo = ds.defineField(QStringLiteral("JUNJYO"));
    junjyo.displayLabel = QStringLiteral("表示順序");
    junjyo.minValue = 0;
    junjyo.maxValue = 99;
    // The lookup fields show the names from the code tables for SYUSI_KUBUN and KESSANSYO_KUBUN;
    // they are the columns the grid shows and edits.
    ds.addField(lookupField(QStringLiteral("SyusiKubunmei"), QStringLiteral("収支区分"), QStringLiteral("SYUSI_KUBUN"),
                            SyusiKubunSQL.get()));
    ds.addField(lookupField(QStringLiteral("HyojiKubunmei"), QStringLiteral("決算書予算書集計区分"),
                            QStringLiteral("KESSANSYO_KUBUN"), HyojiKubunSQL.get()));

    ds.onNewRecord = [this](ClientDataSet& d) { ClientDataSet1NewRecord(d); };
    ds.afterInsert = [this](ClientDataSet& d) { ClientDataSet1AfterInsert(d); };
    ds.afterScroll = [this](ClientDataSet& d) { ClientDataSet1AfterScroll(d); };
    ds.afterPost = [this](ClientDataSet& d) { ClientDataSet1AfterPost(d); };
    ds.afterCancel = [this](ClientDataSet& d) { ClientDataSet1AfterCancel(d); };
    ds.beforePost = [this](ClientDataSet& d) { ClientDataSet1BeforePost(d); };
    ds.beforeDelete = [this](ClientDataSet& d) { ClientDataSet1BeforeDelete(d); };
    // Checked when the grid hands its edits to the dataset; see DataSource1UpdateData.
    connect(DataSource1, &DataSource::updateData, this, &TBunruiMaintForm::DataSource1UpdateData);

    DBGrid1->setColumns({
        {QStringLiteral("CD"), QStringLiteral("コード"), 6},
        {QStringLiteral("MEISYO"), QStringLiteral("分類名"), 22},
        {QStringLiteral("SyusiKubunmei"), QStringLiteral("収支区分"), 10},
        {QStringLiteral("HyojiKubunmei"), QStringLiteral("決算書予算書集計区分"), 22},
        {QStringLiteral("JUNJYO"), QStringLiteral("表示順序"), 9},
    });
    // Deleting a category from the keyboard asks first; the "削除" button does not.
    DBGrid1->confirmDelete = true;

    TourokuYousiBtn = new QPushButton(QStringLiteral("登録用紙"), client());
    TourokuYousiBtn->setObjectName(QStringLiteral("TourokuYousiBtn"));
    TourokuYousiBtn->setAutoDefault(false);
    TourokuYousiBtn->setToolTip(QStringLiteral("科目分類と科目(集計項目)の登録用紙を出力します。"));
    connect(TourokuYousiBtn, &QPushButton::clicked, this, &TBunruiMaintForm::TourokuYousiBtnClick);
    // The button sits just before the close button.
    buttonRow()->insertWidget(buttonRow()->indexOf(CloseBtn), TourokuYousiBtn);
    setTabOrder(CancelBtn, TourokuYousiBtn);

    resize(720, 480);
}

TBunruiMaintForm::~TBunruiMaintForm()
{
    // The grid must not look up names in the code tables while they go.
    DBGrid1->setDataSource(nullptr);
}

// The two code tables are opened before the base class opens the grid's data.
void TBunruiMaintForm::OpenData()
{
    DataSetOpen(*SyusiKubunSQL);
    DataSetOpen(*HyojiKubunSQL);
    TTsubomiGridBaseForm::OpenData();
}

// Fixed status and TOKUBETSU_KAIKEI both start at 0, so a new category is deletable and not
// special.
void TBunruiMaintForm::ClientDataSet1NewRecord(ClientDataSet& ds)
{
    ds.setValue(QStringLiteral("KESSANSYO_KUBUN"), 1);
    ds.setValue(QStringLiteral("JUNJYO"), 99);
    ds.setValue(QStringLiteral("SAKUJYO_FUKA"), 0);
    ds.setValue(QStringLiteral("TOKUBETSU_KAIKEI"), 0);
}

// A new row unlocks every column, which a fixed row met earlier may have left read-only.
void TBunruiMaintForm::ClientDataSet1AfterInsert(ClientDataSet& ds)
{
    for (const QString& column : kLockedColumns)
        DBGrid1->setColumnReadOnly(column, false);
    TTsubomiGridBaseForm::ClientDataSet1AfterInsert(ds);
}

// Remembers the stored code of the row just reached, for the duplicate check and for deletion.
void TBunruiMaintForm::ClientDataSet1AfterScroll(ClientDataSet& ds)
{
    OldCode = intValue(ds, QStringLiteral("CD"));
    const bool fixed = intValue(ds, QStringLiteral("SAKUJYO_FUKA")) == 1;
    for (const QString& column : kLockedColumns)
        DBGrid1->setColumnReadOnly(column, fixed);
}

void TBunruiMaintForm::ClientDataSet1AfterPost(ClientDataSet& ds)
{
    // The row now holds this code, whether or not the database takes it: later checks of the same
    // row compare with it (else a changed code would be reported as a duplicate of itself).
    OldCode = intValue(ds, QStringLiteral("CD"));
    TTsubomiGridBaseForm::ClientDataSet1AfterPost(ds);
}

void TBunruiMaintForm::ClientDataSet1AfterCancel(ClientDataSet& ds)
{
    TTsubomiGridBaseForm::ClientDataSet1AfterCancel(ds);
    // Cancelling brings back the stored values of a row that failed to be written.
    ClientDataSet1AfterScroll(ds);
    SelectFirstEditableColumn();
}

void TBunruiMaintForm::DataSource1UpdateData()
{
    ClientDataSet& ds = *ClientDataSet1;
    // Only a new row is considered.
    if (ds.state() != DataSet::State::Insert)
        return;
    // A new row still exactly at its defaults (code 0, blank name, no side, grouping 1, order 99)
    // is cancelled, not posted, so it does not meet the refusals before posting.
    if (intValue(ds, QStringLiteral("CD")) == 0 && blankName(ds) && intValue(ds, QStringLiteral("SYUSI_KUBUN")) == 0
        && intValue(ds, QStringLiteral("KESSANSYO_KUBUN")) == 1 && intValue(ds, QStringLiteral("JUNJYO")) == 99)
        ds.cancel();
}

void TBunruiMaintForm::ClientDataSet1BeforePost(ClientDataSet& ds)
{
    // The checks run in this order: code, name, side, then duplicate code.
    const int code = intValue(ds, QStringLiteral("CD"));
    if (code == 0)
        refuse(QStringLiteral("CD"), QStringLiteral("コード") + QStringLiteral("を入力してください。"));
    if (blankName(ds))
        refuse(QStringLiteral("MEISYO"), QStringLiteral("分類名") + QStringLiteral("を入力してください。"));
    if (intValue(ds, QStringLiteral("SYUSI_KUBUN")) == 0)
        refuse(QStringLiteral("SyusiKubunmei"), QStringLiteral("収支区分") + QStringLiteral("を入力してください。"));
    // An edited row that keeps its code is not searched, else row 5 would be found as its own
    // duplicate in CloneDS.
    if (ds.state() == DataSet::State::Insert || code != OldCode) {
        if (DataSetLocate(*CloneDS, QStringLiteral("CD"), {code}))
            refuse(QStringLiteral("CD"), QStringLiteral("コードが重複しています。"));
    }
}

void TBunruiMaintForm::ClientDataSet1BeforeDelete(ClientDataSet& ds)
{
    // Fixed categories are refused before KAMOKU is looked at.
    if (intValue(ds, QStringLiteral("SAKUJYO_FUKA")) == 1)
        throw TsubomiError(QStringLiteral("この分類は削除できません。"));
    // A row being edited is deleted under its stored code, not a code typed into it meanwhile.
    const int code = ds.state() == DataSet::State::Edit ? OldCode : intValue(ds, QStringLiteral("CD"));
    // The category is refused while any KAMOKU row uses it.
    KamokuCkSQL->params().setValue(QStringLiteral("Bunrui"), code);
    DataSetOpen(*KamokuCkSQL);
    const bool used = !KamokuCkSQL->isEmpty();
    DataSetClose(*KamokuCkSQL);
    if (used)
        throw TsubomiError(QStringLiteral("この科目分類は") + QStringLiteral("科目(集計項目)データ")
                           + QStringLiteral("で使用中のため削除できません"));
}

void TBunruiMaintForm::ClientDataSet1MEISYOSetText(DataSet& ds, const QString& text)
{
    // The name is cut to 10 characters; a blank one is stored as NULL.
    const QString name = masters::trimmedName(text, kNameLength);
    ds.setValue(QStringLiteral("MEISYO"), name.isEmpty() ? QVariant() : QVariant(name));
}

void TBunruiMaintForm::TourokuYousiBtnClick()
{
    focusFirstControl();
    // A SilentAbort while building the form is passed over without a message; any other exception
    // is shown in an error box, and the window stays open.
    try {
        TExlTourokuYousiModule form;
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs().errorBox(messageOf(e));
    }
}

} // namespace tsubomi
