// Runs one backup-window task in a process of its own, for the tests that need a second process:
//   hold PROGRAM_FOLDER DATABASE         attaches the database, says "held" and keeps it until stdin ends
//   restore PROGRAM_FOLDER ORG BACKUP    runs a restore the way the button does, without an event loop;
//                                        prints the messages shown, one per line
//   backup PROGRAM_FOLDER ORG FOLDER     runs a backup into the folder (file name "b") the same way
//   modal PROGRAM_FOLDER ORG BACKUP      shows the restore window modally in a running program, presses
//                                        実行 and prints "ended N" once the event loop has returned
#include "backup/BackupForm.h"
#include "backup/RestoreForm.h"
#include "foundation/db/Connection.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/TerminationSignals.h"
#include "foundation/settings/KyotsuUnit.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

using namespace tsubomi;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: backup_child hold|backup|restore|modal PROGRAM_FOLDER ...\n");
        return 2;
    }
    test::prepareProcess();
    setProgramFolder(args[2]);
    const QString mode = args[1];

    if (mode == QStringLiteral("hold")) {
        Connection c;
        c.setDatabase(args[3]);
        c.setKeepConnection(true);
        c.open();
        say(QStringLiteral("held"));
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        c.close();
        return 0;
    }

    if (args.size() != 5)
        return 2;
    CurrentOrganizationName = args[3];
    test::ScriptedDialogs dialogs;
    TDataModule1 module;
    auto report = [&dialogs] {
        for (const QString& text : dialogs.texts())
            say(text);
    };

    if (mode == QStringLiteral("backup")) {
        TBackupForm form;
        form.InitForm();
        form.Edit1->setText(args[4]);
        form.Edit2->setText(QStringLiteral("b"));
        form.JikkouBtnClick();
        report();
        return 0;
    }

    if (mode == QStringLiteral("restore")) {
        TRestoreForm form;
        form.endProgram = [] { say(QStringLiteral("end of program")); };
        form.InitForm();
        form.Edit1->setText(args[4]);
        form.JikkouBtnClick();
        report();
        return 0;
    }

    // The program's own end: the modal window and the loop around it return.
    QApplication::setQuitOnLastWindowClosed(false);
    TRestoreForm form;
    QTimer::singleShot(0, &form, [&form, &args] {
        QTimer::singleShot(50, &form, [&form, &args] {
            form.Edit1->setText(args[4]);
            form.JikkouBtn->click();
        });
        ShowModal(form);
        say(QStringLiteral("window closed"));
    });
    const int rc = QApplication::exec();
    report();
    say(QStringLiteral("ended %1 %2").arg(rc).arg(IsProgramEnding() ? QStringLiteral("by EndProgram") : QString()));
    return 0;
}
