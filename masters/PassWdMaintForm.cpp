/*
 * Dialog that changes the single password stored in KANRI row KY = 1. InitForm reads the current
 * password into OldPassWord, clears the three boxes and disables the new-password boxes and the
 * set button. Tabbing from Edit1 into the invisible Panel1 runs the check through eventFilter,
 * Panel1Enter and acceptCurrentPassword. A match unlocks the new-password boxes and locks the old
 * entry. BitBtn2 runs setPassword, which requires both new entries to agree after LoginPassword
 * and then runs the update.
 */
#include "masters/PassWdMaintForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "organizations/LoginForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tsubomi {

namespace {

// Both the read and the update address only row KY = 1.
const QString kReadSql = QStringLiteral("select KY, PASS_WD from KANRI\r\nwhere (KY = 1)");
const QString kUpdateSql = QStringLiteral("update KANRI \r\n set PASS_WD = :PASSWD\r\nwhere (KY = 1)");
const QString kWrongPassword = QStringLiteral("パスワードが正しくありません。");
// The maximum length of each of the three password boxes.
constexpr int kPasswordLength = 10;

QLineEdit* passwordEdit(const char* name, const QString& hint, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(hint);
    e->setMaxLength(kPasswordLength);
    e->setEchoMode(QLineEdit::Password);
    // Keeps an input method from composing text into a password box.
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

} // namespace

TPassWdMaintForm::TPassWdMaintForm(QWidget* parent)
    : TTsubomiBaseForm(parent)
    , SQLDataSet1(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet1"), SharedConnection(), kReadSql))
    , SQLDataSet2(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet2"), SharedConnection(), kUpdateSql))
{
    setObjectName(QStringLiteral("PassWdMaintForm"));
    setWindowTitle(QStringLiteral("パスワードの設定"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Label2 = new QLabel(QStringLiteral("変更前のパスワードを入力してください。"), client());
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = passwordEdit("Edit1", QStringLiteral("変更前のパスワードを入力します。"), client());
    Label2->setBuddy(Edit1);
    Panel1 = new QWidget(client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // A plain widget draws nothing: the stop takes the focus without being seen.
    Panel1->setFixedSize(1, 1);
    Panel1->setFocusPolicy(Qt::TabFocus);
    // The form watches Panel1's events so that its gaining focus can run the check.
    Panel1->installEventFilter(this);
    Label3 = new QLabel(QStringLiteral("新しいパスワードを２回入力してください。"), client());
    Label3->setObjectName(QStringLiteral("Label3"));
    const QString newHint = QStringLiteral("変更後のパスワードを入力します。");
    Edit2 = passwordEdit("Edit2", newHint, client());
    Edit3 = passwordEdit("Edit3", newHint, client());
    Label3->setBuddy(Edit2);
    // Edit3 has no caption of its own, so it takes Label3's text as its accessible name.
    Edit3->setAccessibleName(Label3->text());
    BitBtn2 = makeButton(QStringLiteral("設  定"), QStringLiteral("新しいパスワードの設定を実行します。"), "BitBtn2", client());
    BitBtn2->setDefault(true);
    BitBtn1 = makeButton(QStringLiteral("閉じる(&C)"), QStringLiteral("ウインドウを閉じます。"), "BitBtn1", client(), false);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    QVBoxLayout* layout = clientLayout();
    layout->addWidget(Label2);
    layout->addWidget(Edit1);
    layout->addWidget(Panel1);
    layout->addSpacing(12);
    layout->addWidget(Label3);
    layout->addWidget(Edit2);
    layout->addWidget(Edit3);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);
    // Panel1 sits between Edit1 and the new-password boxes, so leaving Edit1 with Tab is what
    // triggers the check.
    setTabOrder(Edit1, Panel1);
    setTabOrder(Panel1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, BitBtn2);

    connect(BitBtn2, &QPushButton::clicked, this, &TPassWdMaintForm::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    resize(400, 230);
}

TPassWdMaintForm::~TPassWdMaintForm() = default;

void TPassWdMaintForm::InitForm()
{
    TTsubomiBaseForm::InitForm();
    // The boxes are cleared on every initialisation, so no earlier entry survives.
    for (QLineEdit* e : {Edit1, Edit2, Edit3})
        e->clear();
    Edit2->setEnabled(false);
    Edit3->setEnabled(false);
    BitBtn2->setEnabled(false);
    DataSetOpen(*SQLDataSet1);
    const bool found = !SQLDataSet1->isEmpty();
    OldPassWord = found ? SQLDataSet1->value(QStringLiteral("PASS_WD")).toString() : QString();
    DataSetClose(*SQLDataSet1);
    // With no row, the error is raised while the new-password boxes and the set button are still
    // disabled.
    if (!found)
        throw TsubomiError(QStringLiteral("登録パスワードが見つかりません。"));
    Edit1->setEnabled(true);
    Panel1->setEnabled(true);
    Edit1->setFocus();
}

bool TPassWdMaintForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel1 && event->type() == QEvent::FocusIn)
        Panel1Enter();
    // The event still reaches the base filter, so Panel1 takes the focus normally.
    return TTsubomiBaseForm::eventFilter(watched, event);
}

void TPassWdMaintForm::Panel1Enter()
{
    RunUserAction([this] { acceptCurrentPassword(); });
}

void TPassWdMaintForm::acceptCurrentPassword()
{
    // The current password must match as stored: blanks and letter case count.
    if (Edit1->text() != OldPassWord) {
        // The focus goes back to Edit1, so tabbing out again repeats the check.
        Edit1->setFocus();
        throw TsubomiError(kWrongPassword);
    }
    Edit2->setEnabled(true);
    Edit3->setEnabled(true);
    BitBtn2->setEnabled(true);
    // The focus moves to Edit2 before Edit1 and Panel1 are disabled, so it is not left on a
    // disabled widget.
    Edit2->setFocus();
    // The accepted entry can no longer be changed.
    Edit1->setEnabled(false);
    Panel1->setEnabled(false);
}

void TPassWdMaintForm::BitBtn2Click()
{
    // The dialog closes as accepted only when RunUserAction returns true. After a mismatch it
    // stays open with the focus on Edit2.
    if (RunUserAction([this] { setPassword(); }))
        accept();
}

void TPassWdMaintForm::setPassword()
{
    // Stored as the login reads it: blanks around a password would otherwise make "   " no
    // password at all and " abc" one that could not be given as the current password here.
    const QString password = LoginPassword(Edit2->text());
    if (password != LoginPassword(Edit3->text())) {
        Edit2->setFocus();
        throw TsubomiError(kWrongPassword);
    }
    // The value stored is the normalised form that LoginPassword returned.
    SQLDataSet2->params().setValue(QStringLiteral("PASSWD"), password);
    DataSetExecSQL(*SQLDataSet2);
}

} // namespace tsubomi
