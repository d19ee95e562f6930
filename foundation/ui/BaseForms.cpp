/*
 * Provides the window base classes and the keyboard behaviour they share. A single
 * application-wide event filter, installed by the first TzetBaseForm, sends each key press aimed
 * at a focused control first to that window's FormKeyPress and then to its CMChildKey; these turn
 * Enter and the arrow keys into focus moves or button presses. TzetBaseForm places the controls in
 * a scroll area and, on its first show, sizes the window to its content and centres it.
 * TTsubomiBaseForm runs InitForm once, before that sizing, and closes the window if InitForm
 * fails. TTsubomiBaseForm1 adds the fiscal-year header; ShowModal, makeButton and RunUserAction
 * are shared helpers.
 */
#include "foundation/ui/BaseForms.h"

#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/text/KanaUtil.h"

#include "Version.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tsubomi {

namespace {

// This is the name of the dynamic property that markLookupCombo sets and isLookupCombo reads.
const char* const kLookupCombo = "tsubomiLookupCombo";

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

bool insideGrid(QWidget* w)
{
    // The walk checks the widget and its parents up to and including its window. An item view
    // counts unless its direct parent is a QComboBox.
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QAbstractItemView*>(p) && !qobject_cast<QComboBox*>(p->parentWidget()))
            return true;
        if (p->isWindow())
            break;
    }
    return false;
}

bool isLookupCombo(QWidget* w)
{
    // The window itself is not checked, so a line edit inside a marked combo box also counts as
    // part of it.
    for (QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
        if (p->property(kLookupCombo).toBool())
            return true;
    }
    return false;
}

bool isPushLikeButton(QWidget* w)
{
    return qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w);
}

bool isMemo(QWidget* w)
{
    // Text edits keep Enter and the arrow keys for their own text, so a focused memo or any child
    // of one is left out of navigation.
    for (QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
        if (qobject_cast<QPlainTextEdit*>(p) || qobject_cast<QTextEdit*>(p))
            return true;
    }
    return false;
}

// One filter for the whole application: keys pressed in a control of a TzetBaseForm go to that
// window first.
class KeyboardNavigator : public QObject
{
public:
    static void ensureInstalled()
    {
        // There is one filter per process, parented to qApp so that it is deleted with it. If no
        // application object exists yet, nothing is installed and a later call tries again.
        static KeyboardNavigator* instance = nullptr;
        if (!instance && qApp) {
            instance = new KeyboardNavigator(qApp);
            qApp->installEventFilter(instance);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // Only the press aimed at the focus widget itself is handled; events sent to any other
        // object, including the window, pass untouched.
        if (!w || w != QApplication::focusWidget())
            return false;
        auto* form = qobject_cast<TzetBaseForm*>(w->window());
        if (!form || w == form)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // FormKeyPress comes first. When it consumes the key, CMChildKey never sees it.
        if (form->FormKeyPress(w, key))
            return true;
        return form->CMChildKey(w, key);
    }

private:
    using QObject::QObject;
};

} // namespace

TzetBaseForm::TzetBaseForm(QWidget* parent)
    : QDialog(parent)
{
    QFont f(QStringLiteral("ＭＳ ゴシック"));
    f.setPixelSize(12);
    setFont(f);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_client = new QWidget;
    m_client->setObjectName(QStringLiteral("client"));
    m_clientLayout = new QVBoxLayout(m_client);
    m_scroll->setWidget(m_client);
    outer->addWidget(m_scroll);
    KeyboardNavigator::ensureInstalled();
}

TzetBaseForm::~TzetBaseForm() = default;

void TzetBaseForm::markLookupCombo(QWidget* combo)
{
    combo->setProperty(kLookupCombo, true);
}

bool TzetBaseForm::CMChildKey(QWidget* focused, QKeyEvent* event)
{
    const int k = event->key();
    // Keys held with Ctrl or Alt are left for shortcuts and for the controls themselves.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    if (isPushLikeButton(focused)) {
        // On a button, Enter is always consumed, even when the button is disabled and nothing
        // happens. Any other key goes on to the button, so the arrow keys do not move the focus
        // away from it.
        if (isEnter(event)) {
            if (auto* b = qobject_cast<QAbstractButton*>(focused); b && b->isEnabled())
                b->click();
            return true;
        }
        return false;
    }
    if (isLookupCombo(focused) || insideGrid(focused) || isMemo(focused))
        return false;
    // Enter and Down move the focus forward and Up moves it back, through Qt's tab chain.
    if (isEnter(event) || k == Qt::Key_Down) {
        focusNextPrevChild(true);
        return true;
    }
    if (k == Qt::Key_Up) {
        focusNextPrevChild(false);
        return true;
    }
    return false;
}

bool TzetBaseForm::FormKeyPress(QWidget* focused, QKeyEvent* event)
{
    // Ctrl+Enter is the grid's own (it presses a cell's "…" button).
    if (!m_enterInGridAsTab || !isEnter(event) || (event->modifiers() & Qt::ControlModifier) || !insideGrid(focused))
        return false;
    // The Enter is replaced by a Tab press and release sent to the same control. The synthetic Tab
    // passes through the navigator again, but neither handler consumes it: it is not Enter, and
    // the control sits in a grid. The grid's Tab handling then moves to the next cell.
    activateWindow();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focused, &press);
    QApplication::sendEvent(focused, &release);
    return true;
}

void TzetBaseForm::keyPressEvent(QKeyEvent* event)
{
    // Esc is always consumed, so QDialog never rejects the window by itself. It only clicks an
    // escape button that is both enabled and visible.
    if (event->key() == Qt::Key_Escape) {
        if (m_escapeButton && m_escapeButton->isEnabled() && m_escapeButton->isVisible())
            m_escapeButton->click();
        event->accept();
        return;
    }
    if (isEnter(event)) {
        event->accept(); // no default button: Enter never closes a window by itself
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget* TzetBaseForm::nextFocusableAfter(QWidget* w) const
{
    QWidget* n = w->nextInFocusChain();
    // The focus chain is a ring, so the walk stops when it comes back to w and returns null when
    // nothing qualifies. A widget that has a focus proxy is skipped, because its proxy appears in
    // the chain in its own right.
    while (n && n != w) {
        if (n->window() == window() && n->isEnabled() && n->isVisibleTo(const_cast<TzetBaseForm*>(this))
            && (n->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !n->focusProxy())
            return n;
        n = n->nextInFocusChain();
    }
    return nullptr;
}

void TzetBaseForm::focusFirstControl()
{
    // Starting from the form itself yields the first control in its tab order.
    if (QWidget* w = nextFocusableAfter(const_cast<TzetBaseForm*>(this)))
        w->setFocus(Qt::TabFocusReason);
}

void TzetBaseForm::showEvent(QShowEvent* event)
{
    if (!m_centred) {
        m_centred = true;
        // The window is sized to its content only when nothing has resized it before it first
        // shows; the 4 pixels in each direction are margin.
        if (!testAttribute(Qt::WA_Resized)) {
            // The scroll area does not pass its content's size on: size the window to the content.
            m_client->adjustSize();
            resize(m_client->sizeHint() + QSize(4, 4));
        }
        // The size is limited to the screen's available area and the window is centred there. This
        // happens on the first show only, so later shows keep any position the user chose.
        if (QScreen* screen = this->screen()) {
            const QRect avail = screen->availableGeometry();
            QSize s = size().boundedTo(avail.size());
            resize(s);
            move(avail.center() - QPoint(s.width() / 2, s.height() / 2));
        }
    }
    QDialog::showEvent(event);
}

TTsubomiBaseForm::TTsubomiBaseForm(QWidget* parent)
    : TzetBaseForm(parent)
{
}

void TTsubomiBaseForm::showEvent(QShowEvent* event)
{
    // The window takes its size from its content when it first shows: InitForm fills in the names and
    // years the content is measured with, so it runs first.
    if (!m_initDone) {
        m_initDone = true;
        FormShow();
    }
    TzetBaseForm::showEvent(event);
}

void TTsubomiBaseForm::FormShow()
{
    // Only SilentAbort and std::exception are caught here; any other exception leaves FormShow.
    try {
        InitForm();
        raise();
        activateWindow();
        return;
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs().errorBox(messageOf(e));
    }
    m_initFailed = true;
    // The close is queued through the event loop rather than called directly, so it happens after
    // the current show has finished.
    QTimer::singleShot(0, this, [this] { close(); });
}

TSpinButton::TSpinButton(QWidget* parent)
    : QWidget(parent)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("up"));
    m_up->setArrowType(Qt::UpArrow);
    m_up->setAccessibleName(QStringLiteral("次の年度"));
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("down"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAccessibleName(QStringLiteral("前の年度"));
    for (QToolButton* b : {m_up, m_down}) {
        // The arrow buttons never take the focus, so clicking one leaves the focus where it was
        // until StepFiscalYear moves it on.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(18, 13);
        l->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, &TSpinButton::upClicked);
    connect(m_down, &QToolButton::clicked, this, &TSpinButton::downClicked);
}

TTsubomiBaseForm1::TTsubomiBaseForm1(QWidget* parent)
    : TTsubomiBaseForm(parent)
{
    Panel2 = new QFrame(client());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    auto* header = new QHBoxLayout(Panel2);

    Label1 = new QLabel(QStringLiteral("会計年度"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(4);
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The year field accepts at most four digits; input method composition is switched off so that
    // only direct digit keys arrive, and those go through Edit1KeyPress by way of eventFilter.
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), Edit1));
    QFont yearFont = font();
    yearFont.setPixelSize(20);
    Edit1->setFont(yearFont);
    Edit1->setStyleSheet(QStringLiteral("color: blue;"));
    // The field is made as wide as five zeros plus 12 pixels of padding.
    Edit1->setFixedWidth(Edit1->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    Edit1->installEventFilter(this);
    Label1->setBuddy(Edit1);
    SpinButton1 = new TSpinButton(Panel2);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));

    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    QFont orgFont = font();
    orgFont.setPixelSize(17);
    Label2->setFont(orgFont);
    Label2->setStyleSheet(QStringLiteral("color: blue;"));

    CloseBtn = new QPushButton(QStringLiteral("閉じる(&C)"), Panel2);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    CloseBtn->setToolTip(QStringLiteral("ウインドウを閉じます。"));
    // With ClickFocus the close button has no tab focus, so nextFocusableAfter and Enter
    // navigation pass over it.
    CloseBtn->setFocusPolicy(Qt::ClickFocus);
    CloseBtn->setAutoDefault(false);

    header->addWidget(Label1);
    header->addWidget(Edit1);
    header->addWidget(SpinButton1);
    header->addWidget(Label2, 1);
    header->addWidget(CloseBtn);
    clientLayout()->addWidget(Panel2);

    m_body = new QWidget(client());
    m_body->setObjectName(QStringLiteral("body"));
    // The body takes all the vertical space that the header leaves.
    clientLayout()->addWidget(m_body, 1);

    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(SpinButton1, &TSpinButton::upClicked, this, [this] { SpinButton1UpClick(); });
    connect(SpinButton1, &TSpinButton::downClicked, this, [this] { SpinButton1DownClick(); });
}

void TTsubomiBaseForm1::InitForm()
{
    // The base InitForm runs first. A CurrentFiscalYear of 0 falls back to the current calendar
    // year.
    TTsubomiBaseForm::InitForm();
    int year = CurrentFiscalYear;
    if (year == 0)
        year = QDate::currentDate().year();
    SetFiscalYear(year);
    SetOrganizationCaption(CurrentOrganizationName);
}

int TTsubomiBaseForm1::GetFiscalYear() const
{
    bool ok = false;
    const int year = Edit1->text().toInt(&ok);
    // An empty or non-numeric field gives 0.
    return ok ? year : 0;
}

void TTsubomiBaseForm1::SetFiscalYear(int year)
{
    Edit1->setText(QString::number(year));
}

void TTsubomiBaseForm1::SetOrganizationCaption(const QString& text)
{
    Label2->setText(text);
}

void TTsubomiBaseForm1::StepFiscalYear(int delta)
{
    const int year = GetFiscalYear();
    // The year stays within 1..9999: 9998 + 1 gives 9999, while 9999 + 1 and 1 - 1 leave the year
    // unchanged. Only deltas of +1 and -1 change it at all. The focus moves on in every case.
    if ((delta == 1 && year <= 9998) || (delta == -1 && year >= 2))
        SetFiscalYear(year + delta);
    // The control after the spin buttons in tab order: the one after the year field.
    if (QWidget* next = nextFocusableAfter(Edit1))
        next->setFocus(Qt::TabFocusReason);
}

bool TTsubomiBaseForm1::Edit1KeyPress(QKeyEvent* event)
{
    const QString text = event->text();
    // Enter returns false so that it reaches the navigator and moves the focus.
    if (text.isEmpty() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return false;
    for (QChar c : text) {
        // Control characters such as Backspace (0x08) pass; any printable character other than a
        // digit, such as '-' or '.', makes the whole key press be dropped.
        if (c.unicode() >= 32 && !DigitKeyAccepted(c))
            return true;
    }
    return false;
}

bool TTsubomiBaseForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress)
        return Edit1KeyPress(static_cast<QKeyEvent*>(event));
    return TTsubomiBaseForm::eventFilter(watched, event);
}

VersionFooter::VersionFooter(QWidget* parent)
    : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    auto* l = new QHBoxLayout(this);
    Cyosakuken = new QLabel(QStringLiteral(TSUBOMI_COPYRIGHT), this);
    Cyosakuken->setObjectName(QStringLiteral("Cyosakuken"));
    VER_NO = new QLabel(QStringLiteral("Ver-") + QStringLiteral(TSUBOMI_FILE_VERSION), this);
    VER_NO->setObjectName(QStringLiteral("VER_NO"));
    l->addWidget(Cyosakuken, 1);
    l->addWidget(VER_NO);
}

} // namespace tsubomi

namespace tsubomi {

namespace {
ModalHook g_modalHook;
}

int ShowModal(QDialog& window)
{
    // An empty hook means no test driver is installed, so the window runs its own modal loop;
    // passing an empty function to setModalHook restores that behaviour.
    if (g_modalHook)
        return g_modalHook(window);
    return window.exec();
}

void setModalHook(ModalHook hook)
{
    g_modalHook = std::move(hook);
}

} // namespace tsubomi

namespace tsubomi {

QPushButton* makeButton(const QString& text, const QString& hint, const char* name, QWidget* parent, bool tabStop)
{
    auto* b = new QPushButton(text, parent);
    // The object name is read as Latin-1.
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    if (!tabStop)
        b->setFocusPolicy(Qt::ClickFocus);
    return b;
}

bool RunUserAction(const std::function<void()>& action)
{
    // Returns false after a SilentAbort or a std::exception; exceptions of any other type leave
    // RunUserAction.
    try {
        action();
        return true;
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs().errorBox(messageOf(e));
    }
    return false;
}

} // namespace tsubomi
