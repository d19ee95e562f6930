#pragma once

#include "foundation/ui/BaseForms.h"

#include <memory>

class QCheckBox;
class QTableWidget;

namespace tsubomi {

class DataSet;
class QueryDataSet;
class TExlYosansyoModule;

/// "予算書出力": the user picks a layout of the budget statement from the list file beside the
/// program and whether items with zero amounts are printed, prints it (as often as wanted, the
/// window stays open) and may keep the choice as the year's default.
class TYosansyoSelectForm : public TTsubomiBaseForm
{
    Q_OBJECT

public:
    explicit TYosansyoSelectForm(QWidget* parent = nullptr);
    ~TYosansyoSelectForm() override;

    // Set by the caller before the window is shown.
    int Nendo = 0;
    QString Jikoku;
    /// Owner of the caller's work rows (empty: this computer's name).
    QString CpuName;
    DataSet* NendoDS = nullptr; ///< the caller's fiscal-year row (not owned)
    /// Name of the list file in the program folder.
    QString ListFile;

    std::unique_ptr<QueryDataSet> SyokichiSQL;       ///< the year's stored defaults
    std::unique_ptr<QueryDataSet> SyokichiUpdateSQL; ///< stores them

    QLabel* Label1;
    QTableWidget* ValueListEditor1;
    QCheckBox* CheckBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* CloseBtn;
    QLineEdit* DammyEdit;

    void InitForm() override;
    /// "実行": the module of the selected row prints its kind.
    void BitBtn1Click();
    /// "設定値保存": the selected kind and the zero-amount choice become the year's defaults.
    void BitBtn2Click();

    /// The selected row counted from 1 (0 when the list is empty) and its kind name.
    int selectedRow() const;
    QString selectedKind() const;

protected:
    /// The module of a row of the list; the caller's values are handed over by BitBtn1Click.
    virtual std::unique_ptr<TExlYosansyoModule> CreateModule(int row);
    /// Hands the caller's values to the module before its run.
    virtual void PrepareModule(TExlYosansyoModule& module);

private:
    void loadList();
    void readDefaults();
    void runSelected();
};

/// "決算書出力": the same for the settlement statements of the settlement and intermediate
/// settlement screens.
class TKessansyoSelectForm : public TYosansyoSelectForm
{
    Q_OBJECT

public:
    explicit TKessansyoSelectForm(QWidget* parent = nullptr);

    /// Closing-date text of an intermediate settlement; empty for the year's settlement.
    QString CyukanSimebi;

protected:
    std::unique_ptr<TExlYosansyoModule> CreateModule(int row) override;
    void PrepareModule(TExlYosansyoModule& module) override;
};

/// The kind names and descriptions of a list file's text: one "kind=description" line per kind;
/// empty lines are skipped, a line without "=" is a kind without description.
QVector<QPair<QString, QString>> ParseStatementList(const QString& text);

} // namespace tsubomi
