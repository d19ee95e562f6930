#pragma once

#include "foundation/ui/BaseForms.h"

#include <functional>
#include <memory>

class QFrame;

namespace tsubomi {

class Connection;
class QueryDataSet;

/// Replaces the database file of the organization that is logged in by a backup. A working copy of
/// the backup is opened first to make sure it belongs to the same organization, and that checked
/// copy takes the database's place in one step: a copy the engine's validation finds anything wrong
/// with, and a backup newer than the program, replace nothing. The replaced database is kept until
/// the restored one has opened. A backup of an older schema is brought up to date at once. Only for
/// a database on this computer.
class TRestoreForm : public TTsubomiBaseForm
{
    Q_OBJECT

public:
    explicit TRestoreForm(QWidget* parent = nullptr);
    ~TRestoreForm() override;

    void InitForm() override;
    void BitBtn1Click(); ///< choose the backup file
    void JikkouBtnClick(); ///< run the restore

    QLabel* Label1;
    QFrame* Panel1;
    QLabel* Label2;
    QLabel* LabelFolder;
    QLineEdit* Edit1;
    QPushButton* BitBtn1;
    QPushButton* JikkouBtn;
    QPushButton* CloseBtn;
    /// The window's own connection, pointed at the working copy while it is checked.
    std::unique_ptr<Connection> SQLConnection1;
    std::unique_ptr<QueryDataSet> SQLDataSet1;

    /// The organization's database file; empty when it is on another computer.
    QString FdbPath;

    /// Ends the program after a restore that leaves a database this program must not run on (the
    /// program's normal end; tests replace it).
    std::function<void()> endProgram;

    /// The connection string for the working copy: a server part "localhost…:" of the organization's
    /// connection string is kept, anything else opens the file directly.
    static QString WorkingCopyConnectionString(const QString& connectionString, const QString& workingCopy);

private:
    /// Checks the backup and puts it in the database's place; returns its schema version (empty
    /// when it has none).
    QString restore();
    /// Brings the restored database up to the program's schema; false (after saying why) when it
    /// could not be.
    bool upgradeRestored();
    /// Reads the restored database once through the organization's connection; false (after saying
    /// why) when it does not open.
    bool openRestored();
    /// Raises, naming the backup, when the engine's validation of the working copy finds anything
    /// wrong or cannot read it as a database.
    void checkWholeCopy(const QString& workString, const QString& backup, const QString& work);
    /// The database the last restore replaced, kept until the restored one has opened.
    QString m_replaced;
};

} // namespace tsubomi
