#pragma once

#include "foundation/dataset/ClientDataSet.h"
#include "foundation/dataset/QueryDataSet.h"
#include "foundation/ui/BaseForms.h"
#include "foundation/ui/DataControls.h"

#include <QHash>
#include <QVector>

#include <memory>

class QGroupBox;

namespace tsubomi {

/// "入金先／支払先 検索": the registered counterparties, narrowed to those whose reading begins with
/// the kana or letter of a button (voiced and semi-voiced forms included); one click on an entry
/// chooses it. Closes with Accepted and the name in `KensakuKekka`, or Rejected.
class TAiteKensakuForm : public TzetBaseForm
{
    Q_OBJECT

public:
    explicit TAiteKensakuForm(QWidget* parent = nullptr);
    ~TAiteKensakuForm() override;

    QString KensakuKekka;

    QGroupBox* GroupBox1;
    /// The 46 kana, the 26 letters and "指定無し", in that order.
    QVector<QPushButton*> SpeedButtons;
    QPushButton* NoPrefixButton;
    DBGrid* DBGrid1;
    DBNavigator* DBNavigator1;
    QPushButton* CloseButton;
    std::unique_ptr<QueryDataSet> SQLDataSet1;
    std::unique_ptr<DataSetProvider> DataSetProvider1;
    std::unique_ptr<ClientDataSet> ClientDataSet1;
    DataSource* DataSource1;

    /// Shows the entries whose reading begins with the button's character ("指定無し": all).
    void SpeedButton1Click(QPushButton* button);
    void DBGrid1CellClick(int row);
    /// The button chosen last (drawn in magenta).
    QPushButton* selectedButton() const { return m_selected; }

protected:
    struct Variant {
        QString caption;
        QString prefixHint;
        QString nameTitle;
        QString gridHint;
        QString sql;
    };
    TAiteKensakuForm(const Variant& variant, QWidget* parent);

private:
    void markSelected(QPushButton* button);
    QHash<QString, QStringList> m_extraPrefixes;
    QPushButton* m_selected = nullptr;
};

/// "摘要 検索": the same over the registered descriptions.
class TTekiyoKensakuForm : public TAiteKensakuForm
{
    Q_OBJECT

public:
    explicit TTekiyoKensakuForm(QWidget* parent = nullptr);
};

} // namespace tsubomi
