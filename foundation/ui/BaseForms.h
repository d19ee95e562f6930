#pragma once

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <QAbstractButton>
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tsubomi {

/// Root of every window: Enter and Down move to the next control and Up to the previous one
/// (except on buttons, lookup drop-downs, grids and memos), Enter on a button presses it, Enter in a
/// grid moves to the next cell; centred on the screen, "ＭＳ ゴシック" 12 pixels, scroll bars when the
/// content is larger than the window.
class TzetBaseForm : public QDialog
{
    Q_OBJECT

public:
    explicit TzetBaseForm(QWidget* parent = nullptr);
    ~TzetBaseForm() override;

    /// The area that holds the window's controls (inside the scroll area).
    QWidget* client() const { return m_client; }
    QVBoxLayout* clientLayout() const { return m_clientLayout; }

    /// Child-key handling for a key pressed in a control of this window; true when consumed.
    virtual bool CMChildKey(QWidget* focused, QKeyEvent* event);
    /// Key-press handling of the window, before the controls; true when consumed.
    virtual bool FormKeyPress(QWidget* focused, QKeyEvent* event);

    /// The button that Esc activates (none by default; Esc never closes a window by itself).
    void setEscapeButton(QAbstractButton* button) { m_escapeButton = button; }

    /// Marks a drop-down as a lookup combo box: it keeps the arrow keys for its entries.
    static void markLookupCombo(QWidget* combo);

    /// Moves the focus to the first control of the window that can take it.
    void focusFirstControl();
    /// The next control after w in tab order that can take the focus.
    QWidget* nextFocusableAfter(QWidget* w) const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    /// Whether Enter in a grid moves to the next cell (the grid windows switch it off).
    bool m_enterInGridAsTab = true;

private:
    QScrollArea* m_scroll;
    QWidget* m_client;
    QVBoxLayout* m_clientLayout;
    QPointer<QAbstractButton> m_escapeButton;
    bool m_centred = false;
};

/// Adds the initialization hook, run once when the window is shown. A failure is shown once in the
/// standard error box (a silent abort shows nothing) and the window closes.
class TTsubomiBaseForm : public TzetBaseForm
{
    Q_OBJECT

public:
    explicit TTsubomiBaseForm(QWidget* parent = nullptr);

    virtual void InitForm() {}
    void FormShow();
    /// Whether InitForm failed (the window then closes as soon as it has appeared).
    bool initFailed() const { return m_initFailed; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_initDone = false;
    bool m_initFailed = false;
};

/// Up/down button pair beside the fiscal-year field.
class TSpinButton : public QWidget
{
    Q_OBJECT

public:
    explicit TSpinButton(QWidget* parent = nullptr);
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

Q_SIGNALS:
    void upClicked();
    void downClicked();

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

/// Adds the header of year-bound windows: fiscal-year selector, organization name, close button.
class TTsubomiBaseForm1 : public TTsubomiBaseForm
{
    Q_OBJECT

public:
    explicit TTsubomiBaseForm1(QWidget* parent = nullptr);

    void InitForm() override;
    virtual void StepFiscalYear(int delta);

    int GetFiscalYear() const;
    void SetFiscalYear(int year);
    void SetOrganizationCaption(const QString& text);

    /// The area below the header for the window's own controls.
    QWidget* body() const { return m_body; }

    void SpinButton1UpClick() { StepFiscalYear(+1); }
    void SpinButton1DownClick() { StepFiscalYear(-1); }
    /// Digits and Backspace pass; true when the typed character is dropped.
    bool Edit1KeyPress(QKeyEvent* event);

    QPushButton* CloseBtn;
    QFrame* Panel2;
    QLabel* Label1;
    QLineEdit* Edit1;
    TSpinButton* SpinButton1;
    QLabel* Label2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_body;
};

/// The footer of the login window and the menu: copyright and "Ver-" + file version.
class VersionFooter : public QFrame
{
    Q_OBJECT

public:
    explicit VersionFooter(QWidget* parent = nullptr);
    QLabel* Cyosakuken;
    QLabel* VER_NO;
};

} // namespace tsubomi

#include <functional>

namespace tsubomi {

/// Shows a window modally and returns its result. Tests install a hook that drives the window
/// instead of waiting for a user.
int ShowModal(QDialog& window);
using ModalHook = std::function<int(QDialog&)>;
void setModalHook(ModalHook hook);

} // namespace tsubomi

namespace tsubomi {

/// A push button with its caption, hint and object name; Enter never presses it as a default
/// button. Buttons that are not tab stops take the focus only when clicked.
QPushButton* makeButton(const QString& text, const QString& hint, const char* name, QWidget* parent,
                        bool tabStop = true);

/// Runs the handler of a user action: a failure is shown in the standard error box, a silent
/// abort ends the action without a message. Returns whether the action completed.
bool RunUserAction(const std::function<void()>& action);

} // namespace tsubomi
