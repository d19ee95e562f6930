#pragma once

#include "workbooks/ExlYosansyoLayouts.h"

namespace tsubomi {

/// What every settlement statement (決算書) adds to the budget layout it is made from: the
/// settlement lines the settlement or intermediate-settlement screen wrote under its run stamp,
/// the block of rows 4–21, the report year and "中間" in the header, and the comment, signature and
/// audit rows 22–28, whose signer and auditor rows are repeated for each name.
template <class Layout>
class TKessansyoParts : public Layout
{
public:
    int KaikeiSyomeigyo = 23; ///< first accounting-signature row
    int KansaSyomeigyo = 26;  ///< first audit-signature row

    void WriteHeader() override;
    void WriteComments() override;

protected:
    /// The settlement rows of a block and the amount column of its own.
    void SetSettlementRows(int lastColumn);
    /// Column of a signer's title (the name follows it).
    virtual int TitleColumn() const = 0;
    /// Column of the report year ("中間" follows it).
    virtual int ReportYearColumn() const { return 4; }
    /// Repeats row r right below it.
    void DuplicateRow(int r);
};

/// 決算書１, ２: the two-column layout.
class TExlKessansyoModule : public TKessansyoParts<TExlYosansyoModule>
{
public:
    TExlKessansyoModule();
    void SetLayout() override;

protected:
    int TitleColumn() const override { return 6; }
};

/// 簡易決算書: the simple layout.
class TExlKessansyoModule1 : public TKessansyoParts<TExlYosansyoModule1>
{
public:
    TExlKessansyoModule1();
    void SetLayout() override;

protected:
    int TitleColumn() const override { return 4; }
};

/// 決算書３, ４: itemised with one amount, 決算書４ with subtotal rows.
class TExlKessansyoModule3 : public TKessansyoParts<TExlYosansyoModule5>
{
public:
    TExlKessansyoModule3();
    void SetLayout() override;
    bool ReservesSubtotalRows() const override;

protected:
    int TitleColumn() const override { return 5; }
};

/// 決算書５–８: itemised with budget, actual and difference, 決算書６ and ８ with subtotal rows.
class TExlKessansyoModule5 : public TKessansyoParts<TExlYosansyoModule7>
{
public:
    TExlKessansyoModule5();
    void SetLayout() override;
    bool ReservesSubtotalRows() const override;

protected:
    int TitleColumn() const override { return 7; }
    int ReportYearColumn() const override { return 6; }
};

} // namespace tsubomi
