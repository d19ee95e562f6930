#pragma once

#include "foundation/ui/BaseForms.h"

#include <QStringList>

#include <memory>

class QListWidget;

namespace tsubomi {

class QueryDataSet;

/// A password as the login compares it, typed or stored: blanks (ideographic ones too) removed at
/// both ends.
QString LoginPassword(const QString& text);

/// The main window: lists the organizations, logs into one (upgrading its database first) and
/// opens the menu; registers, renames and deletes organizations and installs the sample one.
class TLoginForm : public TTsubomiBaseForm
{
    Q_OBJECT

public:
    static const QString kSampleName;

    explicit TLoginForm(QWidget* parent = nullptr);
    ~TLoginForm() override;

    void InitForm() override;

    void BitBtn1Click(); ///< log in
    void BitBtn2Click(); ///< install the sample organization
    void BitBtn3Click(); ///< delete the selected organization
    void BitBtn4Click(); ///< register an organization
    void BitBtn5Click(); ///< rename the selected organization
    void UpdateButtons();

    QString selectedName() const;
    QString enteredPassword() const;

    /// The database root used when the settings name none: $HOME/TsubomiDB.
    static QString defaultRootFolder();

    QLabel* Label1;
    QListWidget* ListBox1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QPushButton* BitBtn1;
    QPushButton* CloselBtn;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    VersionFooter* Panel3;

    std::unique_ptr<QueryDataSet> SQLDataSet1;

Q_SIGNALS:
    /// The window has closed: the program ends (the user quit, or the menu was closed).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

public:
    /// Progress of the upgrade; exists only while a login runs.
    std::unique_ptr<QStringList> LogList;

private:
    void reloadList();
    void login();
    void installSample();
    void deleteOrganization();
};

} // namespace tsubomi
