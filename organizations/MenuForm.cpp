/*
 * Builds the main menu from three static button tables and opens work windows through a
 * process-wide registry of factories keyed by each button's tag. A button is enabled only if its
 * tag had a factory when the menu was constructed, so windows must be registered before the menu
 * is made. A click looks the factory up again, minimizes the menu, shows the new dialog modally
 * and then restores the menu. A separate button writes the displayed fiscal year to the KANRI row
 * with KY = 1 through a prepared update.
 */
#include "organizations/MenuForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/DataModule.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tsubomi {

namespace {

// One menu button. The tag is both the key into factories() and the button's "tag" property, the
// name becomes its object name, and the caption and hint are UTF-8 text.
struct ButtonDef {
    int tag;
    const char* name;
    const char* caption;
    const char* hint;
};

const ButtonDef kInput[] = {
    {1, "BitBtn1", "収支明細", "収支明細入力ウインドウを開きます。"},
    {2, "BitBtn2", "決 算 書", "決算書入力ウインドウを開きます。"},
    {3, "BitBtn3", "予 算 書", "予算書入力ウインドウを開きます。"},
    {4, "BitBtn4", "中間決算書", "中間決算書入力ウインドウを開きます。"},
};
// Grid position follows array order, not tag order: with four columns, row 0 holds tags 31, 32, 33
// and 30, and row 1 holds 34, 35 and 36.
const ButtonDef kMasters[] = {
    {31, "BitBtn31", "年度別基礎データ", "会計年度ごとの基礎データを入力します。"},
    {32, "BitBtn32", "科目分類", "科目の分類を設定します。"},
    {33, "BitBtn33", "科目(集計項目)", "科目(集計項目)を設定します。"},
    {30, "BitBtn30", "パスワード", "入力データを他人にみられないようにパスワードを設定します。"},
    {34, "BitBtn34", "会計区分", "特別会計の名称を設定します。"},
    {35, "BitBtn35", "摘    要", "収支明細の摘要を登録します。"},
    {36, "BitBtn36", "入金先／支払先", "収支明細の入金先／支払先を登録します。"},
};
const ButtonDef kFiles[] = {
    {51, "BitBtn51", "バックアップ", "データのバックアップコピーを作成します。"},
    {52, "RestoreBtn", "リストア", "バックアップコピーからデータを復元します。"},
};

} // namespace

QMap<int, TMenuForm::WindowFactory>& TMenuForm::factories()
{
    // A function-local static, so it is built on first use and shared by every menu instance.
    static QMap<int, WindowFactory> map;
    return map;
}

void TMenuForm::registerWindow(int tag, WindowFactory factory)
{
    // Inserting replaces any factory already under the tag. Buttons that already exist keep the
    // enabled state they got at construction.
    factories().insert(tag, std::move(factory));
}

void TMenuForm::unregisterWindow(int tag)
{
    // Existing buttons stay enabled; a later click finds no factory and returns without doing
    // anything.
    factories().remove(tag);
}

TMenuForm::TMenuForm(QWidget* parent)
    : TTsubomiBaseForm1(parent)
    , NendoUpdateSQL(std::make_unique<QueryDataSet>(QStringLiteral("NendoUpdateSQL"), SharedConnection(),
                                                    QStringLiteral("update KANRI set NENDO = :nendo\r\nwhere (KY = 1)")))
{
    setWindowTitle(QStringLiteral("ツボミ"));
    CloseBtn->setToolTip(QStringLiteral("プログラムを終了します。"));
    const QString yearHint = QStringLiteral("年度別に入力が必要なウインドウを開いたとき初期表示する年度を指定します。");
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(SpinButton1)})
        w->setToolTip(yearHint);

    NendoUpdateBtn = new QPushButton(QStringLiteral("会計年度保存"), Panel2);
    NendoUpdateBtn->setObjectName(QStringLiteral("NendoUpdateBtn"));
    NendoUpdateBtn->setToolTip(QStringLiteral("次回起動時に表示中の会計年度を初期表示するようにします。"));
    NendoUpdateBtn->setAutoDefault(false);
    // The static_cast requires Panel2's layout to be a box layout. Index 3 places the button among
    // Panel2's existing controls.
    static_cast<QBoxLayout*>(Panel2->layout())->insertWidget(3, NendoUpdateBtn);
    connect(NendoUpdateBtn, &QPushButton::clicked, this, [this] { NendoUpdateBtnClick(); });

    auto* layout = new QVBoxLayout(body());
    Panel1 = new QLabel(QStringLiteral("ツボミ  Ver.1"), body());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    QFont titleFont = font();
    titleFont.setPixelSize(24);
    Panel1->setFont(titleFont);
    layout->addWidget(Panel1);

    // The count must match the table's length, because the loop indexes defs directly.
    auto makeGroup = [this, layout](const QString& title, const char* name, const ButtonDef* defs, int count) {
        auto* group = new QGroupBox(title, body());
        group->setObjectName(QLatin1String(name));
        auto* grid = new QGridLayout(group);
        for (int i = 0; i < count; ++i) {
            const ButtonDef& d = defs[i];
            auto* b = new QPushButton(QString::fromUtf8(d.caption), group);
            b->setObjectName(QLatin1String(d.name));
            b->setToolTip(QString::fromUtf8(d.hint));
            b->setProperty("tag", d.tag);
            b->setAutoDefault(false);
            b->setMinimumHeight(36);
            b->setEnabled(factories().contains(d.tag));
            // Four buttons per row, e.g. i = 5 gives row 1, column 1.
            grid->addWidget(b, i / 4, i % 4);
            m_buttons.insert(d.tag, b);
            // Every menu button goes to BitBtn1Click, which tells them apart by the sender's tag.
            connect(b, &QPushButton::clicked, this, [this, b] { BitBtn1Click(b); });
        }
        layout->addWidget(group);
        return group;
    };
    GroupBox1 = makeGroup(QStringLiteral("入力処理"), "GroupBox1", kInput, 4);
    GroupBox2 = makeGroup(QStringLiteral("基礎データ設定"), "GroupBox2", kMasters, 7);
    GroupBox3 = makeGroup(QString(), "GroupBox3", kFiles, 2);

    Panel3 = new VersionFooter(body());
    Panel3->setObjectName(QStringLiteral("Panel3"));
    layout->addWidget(Panel3);
    resize(640, 480);
}

TMenuForm::~TMenuForm() = default;

void TMenuForm::InitForm()
{
    TTsubomiBaseForm1::InitForm();
}

void TMenuForm::BitBtn1Click(QPushButton* sender)
{
    // Stores the year before the factory runs, so the new window can read it from
    // CurrentFiscalYear.
    CurrentFiscalYear = GetFiscalYear();
    const int tag = sender->property("tag").toInt();
    const auto it = factories().constFind(tag);
    if (it == factories().constEnd())
        return;
    showMinimized();
    // The dialog belongs to the unique_ptr and is destroyed when the lambda ends, after ShowModal
    // has returned.
    RunUserAction([this, &it] {
        std::unique_ptr<QDialog> window = (*it)(this);
        ShowModal(*window);
    });
    showNormal();
    raise();
    activateWindow();
}

void TMenuForm::NendoUpdateBtnClick()
{
    RunUserAction([this] {
        focusFirstControl();
        // Binds the shown year to :nendo; the statement updates only the KANRI row with KY = 1.
        NendoUpdateSQL->params().setValue(QStringLiteral("nendo"), GetFiscalYear());
        DataSetExecSQL(*NendoUpdateSQL);
    });
}

} // namespace tsubomi
