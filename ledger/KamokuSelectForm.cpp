/*
 * A modal picker of items: the item query is read once into KamokuClientDS and shown through four
 * cloned views, each filtered to one SYUSI_KUBUN and KESSANSYO_KUBUN pair and drawn in its own
 * grid under the matching title. CheckBox1Click builds all four filters at once; the check box
 * decides whether the year test is part of them, and every show starts again from the year-limited
 * lists. A click or Enter on a row stores that row's CD in KensakuKekka and accepts, the blank
 * button accepts with a null value, and Close or Escape rejects. The window keeps its right edge
 * on the owner window's right edge each time it is shown or activated.
 */
#include "ledger/KamokuSelectForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tsubomi {

// Every item but 100 and 8000; a missing start year reads as 0, a missing end year, or one stored
// as 0, as 9999 (no end).
const QString TKamokuSelectForm::kKamokuSql = QStringLiteral(
    "select\r\n B.KESSANSYO_KUBUN,\r\n B.SYUSI_KUBUN,\r\n K.CD,\r\n K.MEISYO,\r\n K.BUNRUI,\r\n K.TOKUBETSU_CD,\r\n "
    "cast(coalesce(K.KAISI_NENDO,0) as integer) as KAISI_NENDO,\r\n cast(case when coalesce(K.SYURYO_NENDO,0) = 0 then "
    "9999 else K.SYURYO_NENDO end as integer) as SYURYO_NENDO\r\nfrom KAMOKU K\r\ninner join BUNRUI B\r\n on\r\n(B.CD = "
    "K.BUNRUI)\r\nleft join SYUSI_KUBUN S\r\n on\r\n (S.CD = B.SYUSI_KUBUN)\r\nwhere\r\n (K.CD not in (100, 8000))\r\n"
    "order by\r\n B.KESSANSYO_KUBUN desc,\r\n B.SYUSI_KUBUN,\r\n K.BUNRUI,\r\n K.CD");

namespace {

// Index i here is also the list index in CheckClone1Click's loop: even indexes take SYUSI_KUBUN 1
// and odd ones 2, the first two take KESSANSYO_KUBUN 1 and the last two 0, so reordering these
// titles would put the wrong heading over a list.
const char* const kTitles[4] = {"収入の部", "支出の部", "集計対象外収入", "集計対象外支出"};

} // namespace

// Members are built in declaration order, so the query exists before the provider that reads it,
// and the provider exists before KamokuClientDS is pointed at it below.
TKamokuSelectForm::TKamokuSelectForm(QWidget* owner, int ANendo)
    : TzetBaseForm(owner)
    , FNendo(ANendo)
    , KamokuSQL(std::make_unique<QueryDataSet>(QStringLiteral("KamokuSQL"), SharedConnection(), kKamokuSql))
    , KamokuProvider(std::make_unique<DataSetProvider>(QStringLiteral("KamokuProvider"), *KamokuSQL))
    , KamokuClientDS(std::make_unique<ClientDataSet>(QStringLiteral("KamokuClientDS")))
{
    setObjectName(QStringLiteral("KamokuSelectForm"));
    setWindowTitle(QStringLiteral("科目(集計項目)選択"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_enterInGridAsTab = false; // Enter on a row of the list chooses it

    // FormCreate: the list and its four views.
    KamokuClientDS->setProvider(KamokuProvider.get());
    // The list is opened once here, before the loop, because each of the four clones is made from
    // it.
    DataSetOpen(*KamokuClientDS);
    auto* lists = new QGridLayout;
    const QString hint = QStringLiteral("クリックした行の科目が元の画面の科目(集計項目)欄へ表示されます。");
    for (int i = 0; i < 4; ++i) {
        KamokuClone[i] = std::make_unique<ClientDataSet>(QStringLiteral("KamokuClone%1").arg(i + 1));
        KamokuClone[i]->cloneCursor(*KamokuClientDS);
        KamokuSource[i] = new DataSource(this);
        KamokuSource[i]->setDataSet(KamokuClone[i].get());
        auto* grid = new tsubomi::DBGrid(client());
        grid->setObjectName(QStringLiteral("DBGrid%1").arg(i + 1));
        grid->readOnly = true;
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setToolTip(hint);
        grid->setDataSource(KamokuSource[i]);
        grid->setColumns({{QStringLiteral("MEISYO"), QString::fromUtf8(kTitles[i]), 24}});
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->setAccessibleName(QString::fromUtf8(kTitles[i]));
        // Both a click and activation (Enter, since m_enterInGridAsTab is off) go to
        // DBGrid1CellClick with the list's index, so one handler serves all four grids.
        connect(grid, &QAbstractItemView::clicked, this, [this, i](const QModelIndex& index) {
            DBGrid1CellClick(i, index.row());
        });
        connect(grid, &QAbstractItemView::activated, this, [this, i](const QModelIndex& index) {
            DBGrid1CellClick(i, index.row());
        });
        Grids[i] = grid;
        // i / 2 and i % 2 lay the lists out two by two: list 0 at row 0 column 0, list 1 at row 0
        // column 1, list 3 at row 1 column 1.
        lists->addWidget(grid, i / 2, i % 2);
    }

    CheckBox1 = new QCheckBox(QStringLiteral("適用年度対象外のデータも表示"), client());
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("チェックすると適用年度が入力中の年度以外のデータも一覧表示します。"));
    connect(CheckBox1, &QCheckBox::toggled, this, &TKamokuSelectForm::CheckBox1Click);
    BitBtn2 = makeButton(QStringLiteral("選択無し(空白)"),
                         QStringLiteral("クリックすると元の画面の科目(集計項目)の選択内容を消去します。"), "BitBtn2", client());
    connect(BitBtn2, &QPushButton::clicked, this, &TKamokuSelectForm::BitBtn2Click);
    BitBtn1 = makeButton(QStringLiteral("閉じる(&C)"), QStringLiteral("選択を中止して元の画面に戻ります。"), "BitBtn1", client());
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Closing leaves KensakuKekka untouched and returns Rejected; the escape button makes Escape
    // do the same.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    setEscapeButton(BitBtn1);

    clientLayout()->addLayout(lists, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn1);
    clientLayout()->addLayout(bottom);
    resize(640, 560);
}

// The clones are members and go after this body, while the grids and sources are child widgets
// that the base destructor deletes later, so both are unhooked here to keep them from pointing at
// destroyed data sets.
TKamokuSelectForm::~TKamokuSelectForm()
{
    for (int i = 0; i < 4; ++i) {
        Grids[i]->setDataSource(nullptr);
        KamokuSource[i]->setDataSet(nullptr);
    }
}

bool TKamokuSelectForm::DispNendogai() const
{
    return CheckBox1->isChecked();
}

// Either branch runs CheckBox1Click once: setChecked with a different value emits toggled, which
// is connected to it.
void TKamokuSelectForm::setDispNendogai(bool show)
{
    if (CheckBox1->isChecked() == show)
        CheckBox1Click(); // the lists follow even when the box does not change
    else
        CheckBox1->setChecked(show);
}

void TKamokuSelectForm::showEvent(QShowEvent* event)
{
    TzetBaseForm::showEvent(event);
    // Every show restarts with only the items valid in FNendo, whatever the box held before.
    setDispNendogai(false);
    alignWithOwner();
}

void TKamokuSelectForm::changeEvent(QEvent* event)
{
    TzetBaseForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        alignWithOwner();
}

void TKamokuSelectForm::alignWithOwner()
{
    // Beside the owner's right edge, so that the ledger's item column stays in sight.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    // The owner's right() is its last pixel column, so the +1 lines up both right edges: an owner
    // ending at 999 and a window 640 wide give x = 360, whose last column is 360 + 639 = 999.
    const int x = owner->frameGeometry().right() - frameGeometry().width() + 1;
    // Only the horizontal position changes; the current y is kept, and no move is made when
    // already aligned.
    if (x != frameGeometry().x())
        move(x, frameGeometry().y());
}

// The filters capture the box state and year by value, so a later change of the box takes effect
// only by running this again.
void TKamokuSelectForm::CheckBox1Click()
{
    const bool all = CheckBox1->isChecked();
    const int year = FNendo;
    for (int i = 0; i < 4; ++i) {
        const int side = i % 2 == 0 ? 1 : 2;
        const int statement = i < 2 ? 1 : 0;
        ClientDataSet& view = *KamokuClone[i];
        const int fSide = view.requireField(QStringLiteral("SYUSI_KUBUN"));
        const int fStatement = view.requireField(QStringLiteral("KESSANSYO_KUBUN"));
        const int fFrom = view.requireField(QStringLiteral("KAISI_NENDO"));
        const int fTo = view.requireField(QStringLiteral("SYURYO_NENDO"));
        // A row passes when its side and statement match the list and, unless all years are shown,
        // FNendo lies within its start and end years inclusive: with FNendo 5, a row 1 to 9999
        // passes and a row 1 to 4 fails.
        view.setFilter([=](const DataSet& d, int row) {
            const auto& cds = static_cast<const ClientDataSet&>(d);
            if (cds.storeValue(row, fSide).toInt() != side || cds.storeValue(row, fStatement).toInt() != statement)
                return false;
            return all || (year >= cds.storeValue(row, fFrom).toInt() && year <= cds.storeValue(row, fTo).toInt());
        });
        // Each view's cursor is put back on its first visible row after the filter changes.
        view.first();
    }
}

void TKamokuSelectForm::DBGrid1CellClick(int list, int row)
{
    ClientDataSet& view = *KamokuClone[list];
    // An inactive or empty view, or a row index outside the filtered view, leaves the dialog open
    // with nothing chosen.
    if (!view.isActive() || view.isEmpty() || row < 0 || row >= view.recordCount())
        return;
    // The row index comes from the grid of the same clone, so it is read against the filtered rows
    // that grid shows.
    KensakuKekka = view.valueAt(row, QStringLiteral("CD"));
    done(QDialog::Accepted);
}

void TKamokuSelectForm::BitBtn2Click()
{
    // A null value with Accepted means "no item", which callers tell apart from a Rejected close.
    KensakuKekka = QVariant();
    done(QDialog::Accepted);
}

} // namespace tsubomi
