/*
 * Carries out the program's dialog service with Qt message boxes and file choosers, each owned by
 * the active window and captioned with the application's title, and message texts first get their
 * line breaks converted for the screen. messageDialog builds its buttons from the requested flags
 * in a fixed order and maps the clicked one back to its DialogButton. openInDesktop hands a file
 * to the desktop's opener and waits a short time for its verdict. The busy cursor calls come in
 * pairs, and InstallFontSubstitutions maps the font names the windows use onto installed Japanese
 * fonts.
 */
#include "foundation/ui/QtDialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QUrl>

namespace tsubomi {

QString screenText(const QString& text)
{
    QString s = text;
    // Only "\r\n" pairs are converted; a lone "\r" stays as it is.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

namespace {

QString caption()
{
    const QString title = QApplication::applicationDisplayName();
    // Falls back to the application name when no display name is set.
    return title.isEmpty() ? QApplication::applicationName() : title;
}

QString buttonText(DialogButton b)
{
    switch (b) {
    case DialogButton::Yes: return QStringLiteral("はい(&Y)");
    case DialogButton::No: return QStringLiteral("いいえ(&N)");
    case DialogButton::Ok: return QStringLiteral("OK");
    case DialogButton::Cancel: return QStringLiteral("キャンセル");
    case DialogButton::Abort: return QStringLiteral("中止(&A)");
    case DialogButton::Retry: return QStringLiteral("再試行(&R)");
    case DialogButton::Ignore: return QStringLiteral("無視(&I)");
    // Values without a text of their own get an empty caption.
    default: return QString();
    }
}

QMessageBox::ButtonRole roleOf(DialogButton b)
{
    switch (b) {
    case DialogButton::Yes:
    case DialogButton::Ok:
    case DialogButton::Retry: return QMessageBox::AcceptRole;
    case DialogButton::No: return QMessageBox::NoRole;
    case DialogButton::Cancel:
    case DialogButton::Abort: return QMessageBox::RejectRole;
    // Ignore is the only listed button that lands here, as an action that neither accepts nor
    // rejects.
    default: return QMessageBox::ActionRole;
    }
}

} // namespace

DialogButton QtDialogService::messageDialog(const QString& text, DialogType type, DialogButtons buttons,
                                            DialogButton defaultButton, int)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption());
    box.setText(screenText(text));
    switch (type) {
    case DialogType::Warning: box.setIcon(QMessageBox::Warning); break;
    case DialogType::Error: box.setIcon(QMessageBox::Critical); break;
    case DialogType::Information: box.setIcon(QMessageBox::Information); break;
    case DialogType::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    QList<QPair<QPushButton*, DialogButton>> made;
    // Buttons appear in this fixed order whatever order the flags were given in.
    for (DialogButton b : {DialogButton::Yes, DialogButton::No, DialogButton::Ok, DialogButton::Cancel,
                           DialogButton::Abort, DialogButton::Retry, DialogButton::Ignore}) {
        if (!buttons.testFlag(b))
            continue;
        QPushButton* button = box.addButton(buttonText(b), roleOf(b));
        made << qMakePair(button, b);
        if (b == defaultButton) {
            box.setDefaultButton(button);
            button->setFocus();
        }
        // Esc and the close box answer as the safe button; on a Retry/Abort question that is
        // Retry, so that only an explicit Abort gives the operation up.
        const bool retryQuestion = buttons.testFlag(DialogButton::Retry);
        if (retryQuestion ? b == DialogButton::Retry
                          : (b == DialogButton::Cancel || b == DialogButton::No || b == DialogButton::Abort))
            box.setEscapeButton(button);
    }
    box.exec();
    // Maps the pressed button back to its DialogButton; when none of the buttons made here was
    // pressed the answer is Cancel.
    for (const auto& [button, b] : made) {
        if (box.clickedButton() == button)
            return b;
    }
    return DialogButton::Cancel;
}

void QtDialogService::errorBox(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption(), screenText(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void QtDialogService::messageBox(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, caption(), screenText(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

QString QtDialogService::chooseFolder(const QString& title, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, startFolder);
}

QString QtDialogService::chooseOpenFile(const QString& title, const QString& startFolder, const QString& filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, startFolder, filter);
}

QString QtDialogService::chooseSaveFile(const QString& title, const QString& startPath, const QString& filter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, startPath, filter);
}

bool QtDialogService::openInDesktop(const QString& path)
{
    // The desktop's opener says by its exit status whether a program took the file. Started in
    // the background it could not: a desktop without a program for the type would pass for one
    // that opened it. An opener still running after a while runs the program it found in the
    // foreground, which has opened the file.
    constexpr int kVerdictMs = 3000;
    // Allocated on the heap because the opener may have to outlive this call.
    auto* opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({QUrl::fromLocalFile(path).toString()});
    // The opener's output goes to this program's own output channels.
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->start();
    if (!opener->waitForStarted(kVerdictMs)) {
        delete opener;
        return false;
    }
    // Finished within the wait: only a normal exit with code 0 counts as opened.
    if (opener->waitForFinished(kVerdictMs)) {
        const bool opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
        delete opener;
        return opened;
    }
    // Left to run after the program ends, as a detached process would.
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    return true;
}

void QtDialogService::beep()
{
    QApplication::beep();
}

void QtDialogService::beginBusy()
{
    // The override cursor is a stack: each beginBusy needs one endBusy, or the wait cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtDialogService::endBusy()
{
    QApplication::restoreOverrideCursor();
}

void InstallFontSubstitutions()
{
    // The fixed-pitch names take the first list and the proportional names the second, each in its
    // full-width and its ASCII spelling; the first installed font in a list is used.
    const QStringList gothic{QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
                             QStringLiteral("Noto Sans CJK JP")};
    const QStringList pgothic{QStringLiteral("IPAPGothic"), QStringLiteral("IPAPゴシック"), QStringLiteral("Noto Sans CJK JP")};
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("MS Gothic"), gothic);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), pgothic);
    QFont::insertSubstitutions(QStringLiteral("MS PGothic"), pgothic);
}

} // namespace tsubomi
