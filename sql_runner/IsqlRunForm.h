#pragma once

#include "foundation/db/Connection.h"
#include "foundation/ui/BaseForms.h"
#include "sql_runner/DatabaseFileCheck.h"
#include "sql_runner/IsqlOptions.h"

#include <QStringList>
#include <QVector>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;

namespace tsubomi {

class PageControl;

/// The window of the SQL runner: runs SQL text through isql with the options it assembles, starts
/// isql for an interactive session, or runs the statements itself over a connection of its own.
class TISqlRunForm : public TzetBaseForm
{
    Q_OBJECT

public:
    /// arguments: the program's command line without the program itself.
    explicit TISqlRunForm(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TISqlRunForm() override;

    void FormShow();
    /// Whether the window may close (asks about storing a changed isql location).
    bool FormCloseQuery();
    void FormDestroy();
    void SpeedButton1Click(); ///< キャンセル: every field back to its start-up value
    void BitBtn1Click(int tag); ///< 参照 of the isql location (1), the output file (6), the database (7)
    void BitBtn2Click(); ///< ISQL検索
    void BitBtn3Click(int tag); ///< SQL実行 (3) and ISQL起動 (4)
    void BitBtn5Click(); ///< SQL文読込
    void BitBtn8Click(); ///< 結果を保存
    void BitBtn10Click(); ///< UniCodeSQL実行
    /// Digits and Backspace pass into the number fields; true when the typed character is dropped.
    bool EditDialectKeyPress(QKeyEvent* event);
    void SQLConnection1BeforeConnect(Connection& connection);

    /// The options as the fields hold them.
    IsqlOptions options() const;
    /// The isql location check; raises the location label's caption and the reason.
    void CheckIsqlLocation();

    QString DefaultOutputFile;
    /// Where the SQL text goes for isql.
    QString scriptFile() const;

    // Upper panel.
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLabel* Label2;
    QPushButton* SpeedButton1;
    QPushButton* CloseBtn;
    // Options.
    QGroupBox* GroupBox1;
    QLineEdit* EditOutputFile;
    QPushButton* BitBtn6;
    QLineEdit* EditDB;
    QPushButton* BitBtn7;
    QLineEdit* EditUser;
    QLineEdit* EditPassword;
    QLineEdit* EditRole;
    QLineEdit* EditDialect;
    QLineEdit* EditCash;
    QLineEdit* EditPage;
    QCheckBox* CheckEcho;
    QCheckBox* CheckDDL;
    QCheckBox* CheckCommit;
    QCheckBox* CheckNoWorning;
    QCheckBox* CheckMerge;
    QCheckBox* CheckQuiet;
    QCheckBox* CheckVersion;
    // Pages.
    PageControl* PageControl1;
    QWidget* TabSheet1;
    QPushButton* BitBtn5;
    QPushButton* BitBtn3;
    QPushButton* BitBtn10;
    QPushButton* BitBtn4;
    QPlainTextEdit* Memo1;
    QWidget* TabSheet2;
    QPushButton* BitBtn8;
    QPushButton* BitBtn9;
    QPlainTextEdit* Memo2;

    /// The direct connection; its database is the database field, set before every connect.
    Connection SQLConnection1{QStringLiteral("SQLConnection1")};

Q_SIGNALS:
    /// The window has closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resetFields();
    void setOptions(const IsqlOptions& o);
    void runIsql(bool script);
    void runDirect();
    void checkBeforeIsql();
    /// Checks the file isql is to write (refusing a database, asking before a file of somebody
    /// else's is overwritten); true when the file is to be made new, before isql starts.
    bool checkOutputFile(const QString& output, bool ownOutput);
    /// Asks before an existing file that this window has not written is replaced; false on "いいえ".
    /// Raises when the file has become a database meanwhile.
    bool askBeforeReplacing(const QString& path, const FileStamp& stamp);
    void rememberWritten(const QString& path);
    /// The location start-up puts into the field: the stored one, else isql-fb from the PATH.
    QString startLocation() const;

    QStringList m_arguments;
    bool m_shown = false;
    /// The files this window has written, as it left them: replacing them again asks nothing.
    QVector<FileStamp> m_written;
};

} // namespace tsubomi
