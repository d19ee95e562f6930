#pragma once

#include "workbooks/ExlYosansyoModule.h"

namespace tsubomi {

/// The simple budget statement 簡易予算書: one line per item with its amount and description, no
/// categories.
class TExlYosansyoModule1 : public TExlYosansyoModule
{
public:
    TExlYosansyoModule1();
    void SetLayout() override;

protected:
    bool WriteCarryForward(int row, int line) override;
    void WriteSection(const View& view, Section section) override;
};

/// Itemised budget statements with one amount column: 予算書５, and 予算書６ with a subtotal row
/// after each category of two or more items.
class TExlYosansyoModule5 : public TExlYosansyoModule
{
public:
    TExlYosansyoModule5();
    void SetLayout() override;
    virtual void FillSection(const View& view, Section section);
    /// The kind has subtotal rows: they are reserved in the detail area.
    virtual bool ReservesSubtotalRows() const;
    virtual bool SkipsSubtotalRows() const { return !ReservesSubtotalRows(); }

protected:
    bool WriteCarryForward(int row, int line) override;
    void WriteSection(const View& view, Section section) override { FillSection(view, section); }
    int OfficerColumn() const override { return 5; }
};

/// Itemised budget statements with two amount columns and their difference: 予算書７–１４, the
/// even-numbered kinds with subtotal rows.
class TExlYosansyoModule7 : public TExlYosansyoModule
{
public:
    TExlYosansyoModule7();
    void SetLayout() override;
    virtual void FillSection(const View& view, Section section);
    virtual bool ReservesSubtotalRows() const;
    virtual bool SkipsSubtotalRows() const { return !ReservesSubtotalRows(); }

protected:
    bool WriteCarryForward(int row, int line) override;
    void WriteSection(const View& view, Section section) override { FillSection(view, section); }
    int OfficerColumn() const override { return 7; }
};

} // namespace tsubomi
