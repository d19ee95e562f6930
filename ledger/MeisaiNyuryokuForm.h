#pragma once

#include "foundation/db/Connection.h"
#include "foundation/ui/EntryForm.h"
#include "ledger/MeisaiWorkCopy.h"
#include "ledger/TransferRule.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QToolButton;

namespace tsubomi {

class VetoComboBox;

/// "収支明細入力": every receipt and payment of a fiscal year, one line each, per accounting
/// division. Lines are edited in a grid over the year's work copy, each posted line written there at
/// once (with its mirror line in the other division of a transfer); "保存" checks the lines and puts
/// the copy in place of the year's ledger.
class TMeisaiNyuryokuForm : public TTsubomiBaseForm2
{
    Q_OBJECT

public:
    explicit TMeisaiNyuryokuForm(QWidget* parent = nullptr);
    ~TMeisaiNyuryokuForm() override;

    static const QString kKamokuSql;
    static const QString kKaikeiKubunSql;
    static const QString kLinesSql;
    static const QString kNendoSql;

    // Window fields.
    QString Kisyubi;
    QString Kimatsubi;
    /// The line write in progress: the open transaction of a posted or deleted line.
    bool wTran = false;

    MeisaiWorkCopy work;
    std::unique_ptr<QueryDataSet> KamokuSQL;
    std::unique_ptr<ClientDataSet> KamokuClientDS; ///< every item but 100 and 8000, and the blank entry
    std::unique_ptr<ClientDataSet> KamokuClone;    ///< the grid's drop-down, filtered by division
    std::unique_ptr<ClientDataSet> KamokuComboDS;  ///< the item filter's list, filtered by division
    std::unique_ptr<QueryDataSet> KaikeiKubunSQL;
    std::unique_ptr<QueryDataSet> NendoSQL;
    std::unique_ptr<ClientDataSet> CheckClone; ///< every line of the division, unfiltered, for the checks

    QPushButton* ExcelBtn;
    QPushButton* TsukibetsuSyukeiBtn;
    VetoComboBox* KaikeiKubunCombo;
    QGroupBox* GroupBox2;
    QLineEdit* MaskEdit1;
    QLineEdit* MaskEdit2;
    QComboBox* KamokuCombo;
    QToolButton* KamokuKensakuBtn;
    QGroupBox* GroupBox3;
    QLineEdit* KURIKOSI;
    QLineEdit* ZANDAKA;
    DBGrid* DBGrid1;
    DBNavigator* DBNavigator1;
    QPushButton* GyoTsuikaBtn;
    QPushButton* GyoSakujyoBtn;
    QPushButton* GyoCancelBtn;
    QPushButton* TekiyoBtn;
    QPushButton* AiteBtn;

    // Framework hooks replaced.
    void InitForm() override;
    void CloseDataSets() override;
    void EnterSelectState() override;
    void LoadData() override;
    void EnterEditState() override;
    void PostPending() override;
    void SaveData() override;
    void ApplyChanges() override;
    int GetKaikeiKubun() override;
    void SetKaikeiKubun(int division) override;

    // The window's own steps.
    int NextSeqNo();
    void SelectFirstEditableColumn();
    void ReloadDivision();
    void LoadCarryOver();
    void RefreshTotals();
    void ApplyViewFilter();
    /// The date of a typed month and day in the year starting on `kisyubi`: months and days before
    /// the start's fall in the next calendar year. The text is kept as typed (blanks stay blanks,
    /// so a half-typed date fails the date check rather than turning into another date).
    static QString MonthDayToDate(const QString& kisyubi, const QString& monthDay);

    // Handlers.
    void KaikeiKubunComboClick();
    void ClientDataSet1NewRecord(ClientDataSet& ds);
    void ClientDataSet1MMDDSetText(DataSet& ds, const QString& text);
    void ClientDataSet1AITESetText(DataSet& ds, const QString& field, int length, const QString& text);
    void ClientDataSet1BeforePost(ClientDataSet& ds);
    void ClientDataSet1AfterPost(ClientDataSet& ds);
    void ClientDataSet1BeforeDelete(ClientDataSet& ds);
    void ClientDataSet1AfterDelete(ClientDataSet& ds);
    ClientDataSet::ErrorAction ClientDataSet1PostError(ClientDataSet& ds, const TsubomiError& e);
    void DataSource1UpdateData();
    void DataSource1StateChange();
    void DBGrid1Exit(QWidget* to);
    void DBGrid1EditButtonClick(const QString& field);
    void ExcelBtnClick();
    void TsukibetsuSyukeiBtnClick();
    void GyoTsuikaBtnClick();
    void GyoSakujyoBtnClick();
    void GyoCancelBtnClick();
    void TekiyoBtnClick();
    void AiteBtnClick();
    void KamokuKensakuBtnClick();

    /// The item list in its order, for the mirror rule and the checks.
    const QVector<LedgerItem>& items() const { return m_items; }
    qint64 carryOverShown() const { return m_carryOver; }
    /// The item code the view filter is narrowed to (null: none).
    QVariant filterItem() const { return m_filterItem; }
    void setFilterItem(const QVariant& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Failure {
        QString message;
        QString field;
    };
    /// The checks before saving of one line; an empty message when it passes.
    Failure checkLine(int division, const QVariant& hizuke, const QVariant& kamoku, const QVariant& syunyu,
                      const QVariant& sisyutsu) const;
    /// Shows a line that failed a check: its division, every line (the view filter lifted when it
    /// hides the line), the line current and the column selected; then raises the message.
    [[noreturn]] void showFailure(int division, int seqNo, const Failure& failure);
    void restrictItemLists(int division);
    void fillDivisionCombo();
    void clearViewFilter();
    QString filterBoxDate(const QLineEdit* box) const;
    void rollBackLineWrite();
    const LedgerItem* item(int code) const;
    /// Posts the line being edited, or drops it when it is an untouched new line; true when none is
    /// left in editing.
    bool settleLine();
    bool postBeforeBook();

    /// The window keeps the organization's connection for its life: loading a year again does not
    /// attach again.
    std::unique_ptr<Connection::Use> m_keepConnection;
    QVector<LedgerItem> m_items;
    QVariant m_filterItem;
    qint64 m_carryOver = 0;
    /// The year's save count the user agreed to replace at this copy's save (-1: none).
    qint64 m_acceptedSaves = -1;
    /// The database keeps the years' save counts (made at login in databases of earlier releases).
    bool m_saveCountKept = false;
    bool m_drewSeqNo = false;
};

} // namespace tsubomi
