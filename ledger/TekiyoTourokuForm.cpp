/*
 * A dialog that registers a new name and its search reading in a list table; TAiteTourokuForm
 * reuses it for AITE by passing a different Variant of captions, lengths, messages and SQL. The
 * Variant constructor builds the widgets and the two queries. The reading is normalised whenever
 * its box loses focus. On 登録, registerText normalises again, refuses an empty text or an existing
 * name, and inserts; the dialog is accepted only after that.
 */
#include "ledger/TekiyoTourokuForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/text/KanaUtil.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tsubomi {

// The values follow the Variant's field order: for TEKIYO the text may be 50 characters and the
// reading 10.
TTekiyoTourokuForm::TTekiyoTourokuForm(QWidget* parent)
    : TTekiyoTourokuForm(
          {QStringLiteral("摘要の登録"), QStringLiteral("登録する摘要"), QStringLiteral("表示した摘要を編集します。"), 50, 10,
           QStringLiteral("編集した摘要を登録します。"),
           QStringLiteral("select * from TEKIYO where (MEISYO = :MEISYO)"),
           QStringLiteral("insert into TEKIYO\r\n (MEISYO, KENSAKU_MOJI)\r\nvalues\r\n (:MEISYO, :KENSAKU_MOJI)"),
           QStringLiteral("登録する摘要を入力してください。")},
          parent)
{
    setObjectName(QStringLiteral("TekiyoTourokuForm"));
}

TTekiyoTourokuForm::TTekiyoTourokuForm(const Variant& v, QWidget* parent)
    : TzetBaseForm(parent)
    , TourokuCheckSQL(std::make_unique<QueryDataSet>(QStringLiteral("TourokuCheckSQL"), SharedConnection(), v.checkSql))
    , TourokuSQL(std::make_unique<QueryDataSet>(QStringLiteral("TourokuSQL"), SharedConnection(), v.insertSql))
    , m_readingLength(v.readingLength)
    , m_emptyMessage(v.emptyMessage)
{
    setWindowTitle(v.caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const QString& textHint = v.textHint;
    const QString readingHint = QStringLiteral("検索用の文字を仮名またはアルファベットで入力します。");

    Edit1 = new QLineEdit(client());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(v.textLength);
    Edit1->setToolTip(textHint);
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, true);
    Label1 = new QLabel(v.label1, client());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(textHint);
    Label1->setBuddy(Edit1);
    Edit2 = new QLineEdit(client());
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // The box takes twice the reading's length: what is typed may be half-width or carry blanks.
    Edit2->setMaxLength(2 * v.readingLength);
    Edit2->setToolTip(readingHint);
    Edit2->setAttribute(Qt::WA_InputMethodEnabled, true);
    // Edit2's focus loss is caught in eventFilter to normalise the reading.
    Edit2->installEventFilter(this);
    Label2 = new QLabel(QStringLiteral("ふりがな"), client());
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setToolTip(readingHint);
    Label2->setBuddy(Edit2);
    Label3 = new QLabel(QStringLiteral("入力したふりがなは全角ひらがなアルファベットに変換されます。"), client());
    Label3->setObjectName(QStringLiteral("Label3"));
    BitBtn1 = makeButton(QStringLiteral("中止"), QStringLiteral("登録を中止します。"), "BitBtn1", client());
    BitBtn2 = makeButton(QStringLiteral("登録"), v.registerHint, "BitBtn2", client());
    // 中止 closes with Rejected and writes nothing.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, &TTekiyoTourokuForm::BitBtn2Click);
    setEscapeButton(BitBtn1);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Label3, 2, 1);
    // The text box is sized for at most 30 full-width kana plus a 16-pixel margin; for example,
    // TEKIYO's 50 gives 30 characters and AITE's 10 gives 10.
    const int wide = Edit1->fontMetrics().horizontalAdvance(QString(qMin(v.textLength, 30), QChar(0x3042))) + 16;
    Edit1->setMinimumWidth(wide);
    clientLayout()->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    clientLayout()->addLayout(buttons);
}

TTekiyoTourokuForm::~TTekiyoTourokuForm() = default;

QString TTekiyoTourokuForm::Tekiyo() const
{
    return TrimAllBlanks(Edit1->text());
}

void TTekiyoTourokuForm::setTekiyo(const QString& text)
{
    Edit1->setText(TrimAllBlanks(text));
}

QString TTekiyoTourokuForm::KensakuMoji() const
{
    return TrimAllBlanks(Edit2->text());
}

void TTekiyoTourokuForm::setKensakuMoji(const QString& reading)
{
    Edit2->setText(TrimAllBlanks(reading));
}

// The event is passed on to the base class, never consumed here.
bool TTekiyoTourokuForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit2 && event->type() == QEvent::FocusOut)
        Edit2Exit();
    return TzetBaseForm::eventFilter(watched, event);
}

void TTekiyoTourokuForm::Edit2Exit()
{
    // Cuts to m_readingLength, not to the box's doubled limit.
    const QString normalized = NormalizeReading(Edit2->text(), m_readingLength);
    // The box is rewritten only when normalising changed something.
    if (normalized != Edit2->text())
        Edit2->setText(normalized);
}

void TTekiyoTourokuForm::BitBtn2Click()
{
    // The dialog closes with Accepted only when RunUserAction returns true for the registration.
    if (RunUserAction([this] { registerText(); }))
        accept();
}

void TTekiyoTourokuForm::registerText()
{
    // Focus is moved first so a pending edit finishes before the boxes are read.
    focusFirstControl();
    // A reading still being typed is normalised here too, so the column never sees a raw one.
    Edit2Exit();
    // An empty text puts the cursor back in the text box before refusing.
    if (Tekiyo().isEmpty()) {
        Edit1->setFocus();
        throw TsubomiError(m_emptyMessage);
    }
    // An exact match on the name means it is already registered; nothing is inserted.
    TourokuCheckSQL->params().setValue(QStringLiteral("MEISYO"), Tekiyo());
    DataSetClose(*TourokuCheckSQL);
    DataSetOpen(*TourokuCheckSQL);
    const bool exists = !TourokuCheckSQL->isEmpty();
    DataSetClose(*TourokuCheckSQL);
    if (exists)
        throw TsubomiError(QStringLiteral("このデータは登録済みです。"));
    TourokuSQL->params().setValue(QStringLiteral("MEISYO"), Tekiyo());
    const QString reading = KensakuMoji();
    // An empty reading is stored as NULL rather than as an empty string.
    TourokuSQL->params().setValue(QStringLiteral("KENSAKU_MOJI"), reading.isEmpty() ? QVariant() : QVariant(reading));
    DataSetExecSQL(*TourokuSQL);
}

// AITE allows 10 characters of text and 20 of reading, with no hints. Its insert writes the
// reading to FURIGANA under the KENSAKU_MOJI parameter, so registerText serves both lists.
TAiteTourokuForm::TAiteTourokuForm(QWidget* parent)
    : TTekiyoTourokuForm(
          {QStringLiteral("入金先／支払先の登録"), QStringLiteral("登録する入金先／支払先"), QString(), 10, 20, QString(),
           QStringLiteral("select * from AITE where (MEISYO = :MEISYO)"),
           QStringLiteral("insert into AITE\r\n (MEISYO, FURIGANA)\r\nvalues\r\n (:MEISYO, :KENSAKU_MOJI)"),
           QStringLiteral("登録する入金先／支払先を入力してください。")},
          parent)
{
    setObjectName(QStringLiteral("AiteTourokuForm"));
}

} // namespace tsubomi
