#pragma once

#include "foundation/dataset/ClientDataSet.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/ui/BaseForms.h"
#include "foundation/ui/DataControls.h"

#include <memory>

class QCheckBox;

namespace tsubomi {

/// "科目(集計項目)選択": the items in four lists (receipts and payments of the statements, and of
/// the categories outside them); one click on an item chooses it. By default only the items valid
/// in the year being entered are listed. The window closes with Accepted (a choice, possibly none:
/// "選択無し(空白)") or Rejected.
class TKamokuSelectForm : public TzetBaseForm
{
    Q_OBJECT

public:
    TKamokuSelectForm(QWidget* owner, int ANendo);
    ~TKamokuSelectForm() override;

    static const QString kKamokuSql;

    int FNendo;
    /// The chosen item's code, or null for no item.
    QVariant KensakuKekka;

    bool DispNendogai() const;
    void setDispNendogai(bool show);

    std::unique_ptr<QueryDataSet> KamokuSQL;
    std::unique_ptr<DataSetProvider> KamokuProvider;
    std::unique_ptr<ClientDataSet> KamokuClientDS;
    std::unique_ptr<ClientDataSet> KamokuClone[4];
    DataSource* KamokuSource[4];
    tsubomi::DBGrid* Grids[4]; // DBGrid1 to DBGrid4
    QCheckBox* CheckBox1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn1;

    void CheckBox1Click();
    /// Chooses the row of a list (a click on a row, or Enter on it).
    void DBGrid1CellClick(int list, int row);
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void alignWithOwner();
};

} // namespace tsubomi
