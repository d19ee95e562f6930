#pragma once

#include "foundation/db/Connection.h"
#include "foundation/ui/BaseForms.h"

#include <QStringList>

#include <memory>

class QGroupBox;
class QPlainTextEdit;

namespace tsubomi {

class ClientDataSet;
class DataSource;
class DBGrid;

/// The window of the connection-settings tool: the folder where new organization databases are
/// made, and the list of organization databases with their connection strings, tested before they
/// are saved. Nothing is written before "Ｏ Ｋ", which writes the folder and the whole list in one
/// save of the settings file.
class THibanateiForm : public TTsubomiBaseForm
{
    Q_OBJECT

public:
    explicit THibanateiForm(QWidget* parent = nullptr);
    ~THibanateiForm() override;

    void InitForm() override;

    void BitBtn2Click(); ///< 参照: choose the root folder
    void DBGrid1EditButtonClick(); ///< "…": choose the current row's database file
    void TestBtn1Click(); ///< 接続テスト
    void OkBtnClick();
    void CancelBtnClick();

    /// The root folder check of "Ｏ Ｋ": puts the cleaned folder back into Edit1 and returns it, or
    /// raises the label's caption followed by the reason (focus on Edit1).
    QString CheckRootFolder();

    /// The root used when the settings name none: $HOME/TsubomiDB.
    static QString defaultRootFolder();

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* BitBtn2;
    DBGrid* DBGrid1;
    QPushButton* TestBtn1;
    QPlainTextEdit* Memo2;
    QPlainTextEdit* Memo1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    VersionFooter* Panel1;

    std::unique_ptr<ClientDataSet> ClientDataSet1;
    DataSource* DataSource1;
    /// The test connection; only its database is set at run time.
    Connection SQLConnection1{QStringLiteral("TsubomiServer")};

Q_SIGNALS:
    /// The window has closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadRows();
    void save();
    void testConnection();
    /// Posts a row still being edited in the grid.
    void postGridEdit();
};

} // namespace tsubomi
