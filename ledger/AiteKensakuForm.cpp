/*
 * Shows a modal list of names read into memory by the query the variant gives, filtered by the
 * first characters of a reading. The kana and letter keys set a filter on the client data set that
 * keeps rows whose FURIGANA starts with the key's character or with one of its voiced forms; the
 * no-prefix key removes the filter. The selected key is marked in magenta. A click or activation
 * on a row puts its MEISYO in KensakuKekka and accepts the dialog, while Close rejects it. The
 * summary search reuses the whole window with a query that renames its search column to FURIGANA.
 */
#include "ledger/AiteKensakuForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tsubomi {

namespace {

// The syllabary table: one column per consonant row, vowels top to bottom, empty places blank.
const char16_t* const kKanaColumns[] = {
    u"あいうえお", u"かきくけこ", u"さしすせそ", u"たちつてと", u"なにぬねの",
    u"はひふへほ", u"まみむめも", u"や ゆ よ", u"らりるれろ", u"わ   を", u"ん    ",
};
// 26 letters fill rows 5 to 7 at 9 per row: letters 18 to 25 take columns 0 to 7 of row 7, which
// leaves column 8 onward for the no-prefix key.
constexpr int kLettersPerRow = 9;

// Readings are stored in hiragana: a button also finds the voiced and semi-voiced forms.
const std::pair<const char16_t*, const char16_t*> kExtraPrefixes[] = {
    {u"か", u"が"}, {u"き", u"ぎ"}, {u"く", u"ぐ"}, {u"け", u"げ"}, {u"こ", u"ご"},
    {u"さ", u"ざ"}, {u"し", u"じ"}, {u"す", u"ず"}, {u"せ", u"ぜ"}, {u"そ", u"ぞ"},
    {u"た", u"だ"}, {u"ち", u"ぢ"}, {u"つ", u"づ"}, {u"て", u"で"}, {u"と", u"ど"},
    {u"は", u"ばぱ"}, {u"ひ", u"びぴ"}, {u"ふ", u"ぶぷ"}, {u"へ", u"べぺ"}, {u"ほ", u"ぼぽ"},
};

// Marks the key whose filter is in force.
const QString kMagenta = QStringLiteral("color: #FF00FF;");

} // namespace

// The variant supplies caption, hints, column title and query, so the summary search can reuse the
// window.
TAiteKensakuForm::TAiteKensakuForm(QWidget* parent)
    : TAiteKensakuForm({QStringLiteral("入金先／支払先 検索"),
                        QStringLiteral("ふりがなが指定した文字で始まるデータのみ表示します。"), QStringLiteral("名称"),
                        QStringLiteral("クリックした行の名称が元の画面の入金先／支払先欄へ表示されます。"),
                        QStringLiteral("select * from AITE order by FURIGANA, MEISYO")},
                       parent)
{
    setObjectName(QStringLiteral("AiteKensakuForm"));
}

TAiteKensakuForm::TAiteKensakuForm(const Variant& v, QWidget* parent)
    : TzetBaseForm(parent)
    , SQLDataSet1(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet1"), SharedConnection(), v.sql))
    , DataSetProvider1(std::make_unique<DataSetProvider>(QStringLiteral("DataSetProvider1"), *SQLDataSet1))
    , ClientDataSet1(std::make_unique<ClientDataSet>(QStringLiteral("ClientDataSet1")))
    , DataSource1(new DataSource(this))
{
    setWindowTitle(v.caption);
    m_enterInGridAsTab = false; // Enter on a row of the list chooses it
    ClientDataSet1->setProvider(DataSetProvider1.get());
    DataSource1->setDataSet(ClientDataSet1.get());

    // FormCreate: the extra prefixes, the panel with "指定無し" chosen, the list.
    for (const auto& [kana, extras] : kExtraPrefixes) {
        QStringList list;
        for (const QChar c : QString::fromUtf16(extras))
            list << QString(c);
        m_extraPrefixes.insert(QString::fromUtf16(kana), list);
    }
    // The list comes first in the tab order: Down and Enter choose at once; the keys follow.
    DBGrid1 = new DBGrid(client());
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->readOnly = true;
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setToolTip(v.gridHint);
    DBGrid1->setAccessibleName(v.nameTitle);
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({{QStringLiteral("MEISYO"), v.nameTitle, 30}, {QStringLiteral("FURIGANA"), QStringLiteral("ふりがな"), 20}});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // A click and an activation (Enter or double-click) both choose the row.
    connect(DBGrid1, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { DBGrid1CellClick(i.row()); });
    connect(DBGrid1, &QAbstractItemView::activated, this, [this](const QModelIndex& i) { DBGrid1CellClick(i.row()); });
    GroupBox1 = new QGroupBox(QStringLiteral("検索文字"), client());
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* panel = new QGridLayout(GroupBox1);
    panel->setSpacing(2);
    auto makeKey = [&](const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, GroupBox1);
        // Keys are named SpeedButton1, SpeedButton2 and so on in the order they are made.
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(SpeedButtons.size() + 1));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
        // The key size follows the font height, so larger fonts give larger keys.
        const int side = b->fontMetrics().height() + 12;
        b->setFixedSize(side + 6, side);
        connect(b, &QPushButton::clicked, this, [this, b] { SpeedButton1Click(b); });
        SpeedButtons << b;
        return b;
    };
    // Kana right to left, as the table is printed.
    const int columns = static_cast<int>(std::size(kKanaColumns));
    // With 11 columns, the あ column lands in grid column 10 and the ん column in grid column 0;
    // blanks make no key, so the や column has keys in rows 0, 2 and 4 only.
    for (int c = 0; c < columns; ++c) {
        const QString column = QString::fromUtf16(kKanaColumns[c]);
        for (int r = 0; r < column.size(); ++r) {
            if (column[r] != QLatin1Char(' '))
                panel->addWidget(makeKey(QString(column[r]), v.prefixHint), r, columns - 1 - c);
        }
    }
    for (int i = 0; i < 26; ++i) {
        const QString letter(QChar(0xFF21 + i)); // Ａ to Ｚ
        panel->addWidget(makeKey(letter, v.prefixHint), 5 + i / kLettersPerRow, i % kLettersPerRow);
    }
    NoPrefixButton = makeKey(QStringLiteral("指定無し"), QStringLiteral("すべてのデータを表示します。"));
    NoPrefixButton->setObjectName(QStringLiteral("NoPrefixButton"));
    // Wider than the one-character keys.
    NoPrefixButton->setMaximumWidth(QWIDGETSIZE_MAX);
    NoPrefixButton->setMinimumWidth(NoPrefixButton->fontMetrics().horizontalAdvance(NoPrefixButton->text()) + 16);
    // Spans from column 8 to the last of the 11 columns, beside the eight letters of row 7.
    panel->addWidget(NoPrefixButton, 7, kLettersPerRow - 1, 1, columns - kLettersPerRow + 1);

    DBNavigator1 = new DBNavigator(client());
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(DataSource1);
    CloseButton = makeButton(QStringLiteral("閉じる(&C)"), QStringLiteral("ウインドウを閉じます。"), "CloseButton", client());
    CloseButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Rejecting leaves KensakuKekka untouched, so the calling screen keeps its own value.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    setEscapeButton(CloseButton);

    clientLayout()->addWidget(GroupBox1);
    clientLayout()->addWidget(DBGrid1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1);
    bottom->addStretch(1);
    bottom->addWidget(CloseButton);
    clientLayout()->addLayout(bottom);
    resize(560, 620);

    // The window opens unfiltered, with the no-prefix key marked.
    markSelected(NoPrefixButton);
    DataSetOpen(*ClientDataSet1);
}

TAiteKensakuForm::~TAiteKensakuForm()
{
    DBGrid1->setDataSource(nullptr);
    DataSource1->setDataSet(nullptr);
}

void TAiteKensakuForm::markSelected(QPushButton* button)
{
    // The key marked before loses its colour; on the first call there is none.
    if (m_selected)
        m_selected->setStyleSheet(QString());
    m_selected = button;
    m_selected->setStyleSheet(kMagenta);
}

void TAiteKensakuForm::SpeedButton1Click(QPushButton* button)
{
    markSelected(button);
    ClientDataSet& ds = *ClientDataSet1;
    if (button == NoPrefixButton) {
        // With no filter every row shows.
        ds.setFilter(nullptr);
        return;
    }
    QStringList prefixes{button->text()};
    // For か the prefixes are か and が, so a reading such as がっこう passes.
    prefixes << m_extraPrefixes.value(button->text());
    // The field is looked up once, outside the filter that runs for each row.
    const int reading = ds.requireField(QStringLiteral("FURIGANA"));
    ds.setFilter([prefixes, reading](const DataSet& d, int row) {
        const QString value = static_cast<const ClientDataSet&>(d).storeValue(row, reading).toString();
        for (const QString& p : prefixes) {
            if (value.startsWith(p))
                return true;
        }
        return false;
    });
}

void TAiteKensakuForm::DBGrid1CellClick(int row)
{
    ClientDataSet& ds = *ClientDataSet1;
    // Clicks on an empty, closed list or outside its rows choose nothing.
    if (!ds.isActive() || ds.isEmpty() || row < 0 || row >= ds.recordCount())
        return;
    KensakuKekka = ds.valueAt(row, QStringLiteral("MEISYO")).toString();
    // The dialog closes as accepted with the chosen name kept in KensakuKekka.
    done(QDialog::Accepted);
}

// The query names its search column FURIGANA, so the key filter and the grid's second column work
// unchanged.
TTekiyoKensakuForm::TTekiyoKensakuForm(QWidget* parent)
    : TAiteKensakuForm({QStringLiteral("摘要 検索"), QStringLiteral("検索文字が指定した文字で始まるデータのみ表示します。"),
                        QStringLiteral("摘要"), QStringLiteral("クリックした行の摘要が元の画面の摘要欄へ表示されます。"),
                        QStringLiteral("select\r\n KENSAKU_MOJI as FURIGANA,\r\n MEISYO\r\nfrom TEKIYO \r\norder by\r\n "
                                       "KENSAKU_MOJI, MEISYO")},
                       parent)
{
    setObjectName(QStringLiteral("TekiyoKensakuForm"));
}

} // namespace tsubomi
