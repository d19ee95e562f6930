#pragma once

#include "foundation/ui/BaseForms.h"

#include <QDateTime>

class QFrame;

namespace tsubomi {

/// Copies the database file of the organization that is logged in to a folder and file name the
/// user chooses, as a plain file copy. Only for a database on this computer; the folder is
/// remembered for the next backup and for the restore window.
class TBackupForm : public TTsubomiBaseForm
{
    Q_OBJECT

public:
    explicit TBackupForm(QWidget* parent = nullptr);
    ~TBackupForm() override;

    void InitForm() override;
    void BitBtn1Click(); ///< choose the folder
    void JikkouBtnClick(); ///< run the backup

    QLabel* Label1;
    QFrame* Panel1;
    QLabel* Label2;
    QLabel* LabelFolder;
    QLineEdit* Edit1;
    QPushButton* BitBtn1;
    QLabel* LabelFilemei;
    QLineEdit* Edit2;
    QPushButton* JikkouBtn;
    QPushButton* CloseBtn;

    /// The organization's database file; empty when it is on another computer.
    QString FdbPath;

    /// The name a backup gets when none is typed: the organization's name and the local time.
    static QString GeneratedFileName(const QString& organizationName, const QDateTime& time);

private:
    /// Runs the backup; returns when the copy is made and checked.
    void run();
};

} // namespace tsubomi
