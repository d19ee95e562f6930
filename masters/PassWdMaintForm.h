#pragma once

#include "foundation/ui/BaseForms.h"

#include <memory>

namespace tsubomi {

class QueryDataSet;

/// "パスワードの設定": changes the organization's password (KANRI.PASS_WD). The current password is
/// asked for first; the new one, given twice, can be entered only once it was accepted.
class TPassWdMaintForm : public TTsubomiBaseForm
{
    Q_OBJECT

public:
    explicit TPassWdMaintForm(QWidget* parent = nullptr);
    ~TPassWdMaintForm() override;

    std::unique_ptr<QueryDataSet> SQLDataSet1; ///< the stored password
    std::unique_ptr<QueryDataSet> SQLDataSet2; ///< stores a new one

    /// The password as stored (empty when there is none).
    QString OldPassWord;

    QLabel* Label2;
    QLineEdit* Edit1;
    /// Invisible focus stop right after Edit1: reaching it checks the current password.
    QWidget* Panel1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* BitBtn2;
    QPushButton* BitBtn1;

    void InitForm() override;
    void Panel1Enter();
    void BitBtn2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void acceptCurrentPassword();
    void setPassword();
};

} // namespace tsubomi
