#pragma once

#include "workbooks/TsubomiExcelBaseModule.h"

namespace tsubomi {

class DataSet;

/// A budget statement (予算書) of one fiscal year from the budget lines the budget screen wrote
/// under its run stamp, and the base of every statement module: the kind names the template
/// ("Template/" + kind + ".xltx"), the period text and the zero-amount choice are shared by the
/// budget and settlement layouts.
///
/// The statement selection runs it so:
///     m.Nendo = year; m.Jikoku = the screen's Jikoku; m.NendoDS = &the screen's fiscal-year row;
///     m.CyukanSimebi = closing date text (settlements only); m.Templatemei = kind;
///     m.setZeroPrint(!box ticked); m.Execute();   // raises TsubomiError with the message to show
class TExlYosansyoModule : public TTsubomiExcelBaseModule
{
public:
    TExlYosansyoModule();
    ~TExlYosansyoModule() override;

    /// Statement kind: names the template.
    QString Templatemei;
    /// The caller's fiscal-year row, unsaved texts included (not owned).
    DataSet* NendoDS = nullptr;
    /// Closing-date text of an intermediate settlement; empty for budgets and year-end settlements.
    QString CyukanSimebi;
    /// The period, "start～end" in half-width characters without blanks; built by Execute.
    QString KaikeiKikan;

    /// Whether items with zero amounts are printed.
    bool ZeroPrint() const { return m_zeroPrint; }
    virtual void setZeroPrint(bool print);

    void Execute() override;

    /// A date of the fiscal-year row as printed: [era name] year 年 month 月 day 日 with full-width
    /// numbers, the era's when eraStyle is 1.
    static QString StatementDate(int date, int eraStyle);
    /// The period text of a year from its first and last day (or an intermediate closing text).
    static QString PeriodText(int kisyubi, int kimatsubi, int eraStyle, const QString& cyukanSimebi);
    /// Raises "帳票種別[kind]が正しくありません。" for a kind that could not name a template file
    /// in the template folder.
    static void CheckKindName(const QString& kind);

private:
    bool m_zeroPrint = true;
};

} // namespace tsubomi
