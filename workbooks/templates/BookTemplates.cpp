#include "workbooks/templates/BookTemplates.h"

#include "workbooks/xlsx/CellRef.h"

namespace tsubomi::templates {

using namespace xlsx;

namespace {

const QString kAmount = QStringLiteral("#,##0;-#,##0");
const QString kAmountBlankZero = QStringLiteral("#,##0;-#,##0;");
const QString kGrey = QStringLiteral("FFE7E6E6");
const QString kLightGrey = QStringLiteral("FFF4F4F4");

CellFormat body()
{
    CellFormat f;
    f.fontName = QStringLiteral("IPAGothic");
    f.fontSize = 10;
    f.vertical = VAlign::Center;
    return f;
}

CellFormat title()
{
    CellFormat f = body();
    f.fontSize = 14;
    f.bold = true;
    f.horizontal = HAlign::Center;
    return f;
}

CellFormat heading()
{
    CellFormat f = body();
    f.horizontal = HAlign::Center;
    f.left = f.right = f.top = Line::Thin;
    f.bottom = Line::Double;
    f.fillColor = kGrey;
    f.wrap = true;
    return f;
}

CellFormat boxed(CellFormat f, Line bottom = Line::Hair)
{
    f.left = f.right = Line::Thin;
    f.top = Line::None;
    f.bottom = bottom;
    return f;
}

CellFormat amount(CellFormat f, const QString& format = kAmount)
{
    f.numberFormat = format;
    f.horizontal = HAlign::Right;
    return f;
}

CellFormat text(CellFormat f, HAlign h = HAlign::Left)
{
    f.horizontal = h;
    f.shrinkToFit = true;
    return f;
}

void put(Worksheet& s, const char* a1, const CellValue& v, const CellFormat& f)
{
    Range r = s.range(QString::fromUtf8(a1));
    r.setFormat(f);
    if (!v.isEmpty())
        r.setValue(v);
}

void format(Worksheet& s, const char* range, const CellFormat& f)
{
    s.range(QString::fromUtf8(range)).setFormat(f);
}

CellValue t(const char* s)
{
    return CellValue::text(QString::fromUtf8(s));
}

CellValue fx(const QString& f)
{
    return CellValue::formula(f);
}

QString col(int c)
{
    return QString::fromStdString(columnLetters(c));
}

} // namespace

// 収支明細書: one division's ledger lines of a period.
//   B1   1, or -1 for an expense item (hidden): the sign of the running total
//   A2   title; A3 item of an item filter; G3 period when it is not the whole year
//   G4   heading of the balance column; the program empties it for an item filter, and the
//        column then shows nothing (the total row shows the item's total, expenses positive)
//   row 5 the balance carried into the period (A date, C label, G amount)
//   rows 6-8 the lines (A date, B counterparty, C description, D item, E income, F expense); row 7
//        is the pattern repeated for more lines, always inserted before row 8
//   row 9 totals; G9 the closing balance
//   column H (hidden) the running balance: row 8 sums the whole area from its anchored first row,
//        so it stays right however many rows are inserted before it
std::unique_ptr<Workbook> makeSyusiMeisai()
{
    auto book = Workbook::createBlank(body());
    Worksheet& s = book->sheet(1);
    s.setName(QStringLiteral("収支明細書"));
    s.setShowGridLines(false);
    s.setDefaultRowHeight(18);
    s.setColumnWidth(1, 1, 10);
    s.setColumnWidth(2, 2, 18);
    s.setColumnWidth(3, 3, 36);
    s.setColumnWidth(4, 4, 16);
    s.setColumnWidth(5, 6, 12);
    s.setColumnWidth(7, 7, 13);
    s.setColumnWidth(8, 8, 13, true);

    CellFormat hidden = body();
    hidden.numberFormat = QStringLiteral(";;;");
    put(s, "B1", CellValue::number(1), hidden);
    s.setRowHeight(1, 9);

    put(s, "A2", {}, title());
    s.mergeCells(QStringLiteral("A2:G2"));
    s.setRowHeight(2, 26);
    CellFormat item = body();
    item.bold = true;
    put(s, "A3", {}, item);
    CellFormat period = body();
    period.horizontal = HAlign::Right;
    put(s, "G3", {}, period);
    s.setRowHeight(3, 20);

    const char* headings[] = {"日　付", "入金先／支払先", "摘　　要", "科　　目", "収入金額", "支出金額", "差引残高"};
    for (int c = 1; c <= 7; ++c)
        put(s, (col(c) + u'4').toUtf8().constData(), t(headings[c - 1]), heading());
    s.setRowHeight(4, 22);

    // The balance carried in.
    const CellFormat lineBox = boxed(body());
    put(s, "A5", {}, text(lineBox, HAlign::Center));
    format(s, "B5", text(lineBox));
    put(s, "C5", {}, text(lineBox));
    format(s, "D5", text(lineBox));
    format(s, "E5:F5", amount(lineBox));
    put(s, "G5", {}, amount(lineBox));

    for (int r = 6; r <= 8; ++r) {
        const QString n = QString::number(r);
        s.range(QStringLiteral("A") + n).setFormat(text(lineBox, HAlign::Center));
        s.range(QStringLiteral("B") + n + QStringLiteral(":D") + n).setFormat(text(lineBox));
        s.range(QStringLiteral("E") + n + QStringLiteral(":G") + n).setFormat(amount(lineBox));
        s.range(QStringLiteral("H") + n).setFormat(amount(body()));
        s.range(QStringLiteral("G") + n)
            .setValue(fx(QStringLiteral("IF(OR($G$4=\"\",COUNTA($A%1:$F%1)=0),\"\",H%1)").arg(r)));
    }
    s.range(QStringLiteral("H6")).setValue(fx(QStringLiteral("N($G$5)+(N(E6)-N(F6))*$B$1")));
    s.range(QStringLiteral("H7")).setValue(fx(QStringLiteral("H6+(N(E7)-N(F7))*$B$1")));
    s.range(QStringLiteral("H8")).setValue(fx(QStringLiteral("N($G$5)+(SUM($E$6:E8)-SUM($F$6:F8))*$B$1")));

    // Totals and the closing balance.
    CellFormat total = body();
    total.bold = true;
    total.left = total.right = total.bottom = Line::Thin;
    total.top = Line::Double;
    format(s, "A9:C9", total);
    put(s, "D9", t("合　　計"), text(total, HAlign::Center));
    put(s, "E9", fx(QStringLiteral("SUM(E6:E8)")), amount(total));
    put(s, "F9", fx(QStringLiteral("SUM(F6:F8)")), amount(total));
    put(s, "G9", fx(QStringLiteral("IF($G$4=\"\",(E9-F9)*$B$1,N($G$5)+E9-F9)")), amount(total));
    s.setRowHeight(9, 20);

    book->setPrintArea(s, QStringLiteral("A1:G9"));
    book->setPrintTitleRows(s, 4, 4);
    PageSetup page;
    page.leftMargin = page.rightMargin = 0.5;
    page.topMargin = 0.6;
    page.bottomMargin = 0.7;
    page.oddFooter = QStringLiteral("&C&P / &N");
    s.setPageSetup(page);
    s.range(QStringLiteral("A5")).select();
    return book;
}

// 月別集計表: one division's items by month.
//   A1 title; A3 organization; O3 creation date; C4:N4 month headings (written by the program)
//   row 6 the balance carried in (C6); rows 7-9 income items (row 8 the pattern), row 10 their totals
//   row 12 headings again, rows 14-16 expense items (row 15 the pattern), row 17 their totals,
//   row 18 the balance at each month's end
//   rows 19-27 the items outside the statements: 23-24 income side, 25-26 expense side
//   column O the year's total of each line (for the items outside the statements, their balance)
std::unique_ptr<Workbook> makeTsukibetsuSyukei()
{
    auto book = Workbook::createBlank(body());
    Worksheet& s = book->sheet(1);
    s.setName(QStringLiteral("月別集計表"));
    s.setShowGridLines(false);
    s.setDefaultRowHeight(18);
    s.setColumnWidth(1, 1, 20);
    s.setColumnWidth(2, 2, 16);
    s.setColumnWidth(3, 14, 9.5);
    s.setColumnWidth(15, 15, 11.5);

    put(s, "A1", {}, title());
    s.mergeCells(QStringLiteral("A1:O1"));
    s.setRowHeight(1, 26);
    s.setRowHeight(2, 8);
    put(s, "A3", {}, body());
    CellFormat made = body();
    made.horizontal = HAlign::Right;
    put(s, "O3", {}, made);

    auto headingRow = [&](int r, bool monthFormulas) {
        const QString n = QString::number(r);
        s.range(QStringLiteral("A") + n).setFormat(heading());
        s.range(QStringLiteral("A") + n).setValue(t("分　類"));
        s.range(QStringLiteral("B") + n).setFormat(heading());
        s.range(QStringLiteral("B") + n).setValue(t("科　目"));
        for (int c = 3; c <= 14; ++c) {
            Range cell = s.cells(r, c);
            cell.setFormat(heading());
            if (monthFormulas)
                cell.setValue(fx(col(c) + QStringLiteral("$4")));
        }
        s.range(QStringLiteral("O") + n).setFormat(heading());
        s.range(QStringLiteral("O") + n).setValue(t("合　計"));
        s.setRowHeight(r, 22);
    };
    auto sectionLabel = [&](int r, const char* label) {
        CellFormat f = body();
        f.bold = true;
        f.fillColor = kLightGrey;
        f.left = f.right = Line::None;
        f.bottom = Line::Thin;
        s.range(QStringLiteral("A%1:O%1").arg(r)).setFormat(f);
        s.range(QStringLiteral("A%1").arg(r)).setValue(t(label));
        CellFormat edge = f;
        edge.left = Line::Thin;
        s.range(QStringLiteral("A%1").arg(r)).setFormat(edge);
        edge.left = Line::None;
        edge.right = Line::Thin;
        s.range(QStringLiteral("O%1").arg(r)).setFormat(edge);
    };
    const CellFormat lineBox = boxed(body());
    auto itemRow = [&](int r) {
        s.range(QStringLiteral("A%1").arg(r)).setFormat(text(lineBox));
        s.range(QStringLiteral("B%1").arg(r)).setFormat(text(lineBox));
        s.range(QStringLiteral("C%1:N%1").arg(r)).setFormat(amount(lineBox, kAmountBlankZero));
        CellFormat sum = amount(lineBox, kAmountBlankZero);
        sum.bold = true;
        s.range(QStringLiteral("O%1").arg(r)).setFormat(sum);
        s.range(QStringLiteral("O%1").arg(r)).setValue(fx(QStringLiteral("SUM(C%1:N%1)").arg(r)));
    };
    CellFormat total = body();
    total.bold = true;
    total.left = total.right = total.bottom = Line::Thin;
    total.top = Line::Double;
    auto totalRow = [&](int r, const char* label, int first, int last) {
        s.range(QStringLiteral("A%1:B%1").arg(r)).setFormat(text(total, HAlign::Center));
        s.range(QStringLiteral("A%1").arg(r)).setValue(t(label));
        s.mergeCells(QStringLiteral("A%1:B%1").arg(r));
        for (int c = 3; c <= 14; ++c) {
            Range cell = s.cells(r, c);
            cell.setFormat(amount(total, kAmountBlankZero));
            cell.setValue(fx(QStringLiteral("SUM(%1%2:%1%3)").arg(col(c)).arg(first).arg(last)));
        }
        s.range(QStringLiteral("O%1").arg(r)).setFormat(amount(total, kAmountBlankZero));
        s.range(QStringLiteral("O%1").arg(r)).setValue(fx(QStringLiteral("SUM(C%1:N%1)").arg(r)));
        s.setRowHeight(r, 20);
    };

    // Income.
    headingRow(4, false);
    sectionLabel(5, "【収　入】");
    s.range(QStringLiteral("A6:B6")).setFormat(text(lineBox));
    s.range(QStringLiteral("A6")).setValue(t("前年度繰越金"));
    s.mergeCells(QStringLiteral("A6:B6"));
    s.range(QStringLiteral("C6:N6")).setFormat(amount(lineBox, kAmountBlankZero));
    itemRow(6);
    for (int r = 7; r <= 9; ++r)
        itemRow(r);
    totalRow(10, "収　入　計", 7, 9);
    s.setRowHeight(11, 10);

    // Expense.
    headingRow(12, true);
    sectionLabel(13, "【支　出】");
    for (int r = 14; r <= 16; ++r)
        itemRow(r);
    totalRow(17, "支　出　計", 14, 16);

    // The balance at each month's end.
    CellFormat balance = total;
    balance.top = Line::Thin;
    balance.bottom = Line::Double;
    s.range(QStringLiteral("A18:B18")).setFormat(text(balance, HAlign::Center));
    s.range(QStringLiteral("A18")).setValue(t("月末残高"));
    s.mergeCells(QStringLiteral("A18:B18"));
    for (int c = 3; c <= 14; ++c) {
        Range cell = s.cells(18, c);
        cell.setFormat(amount(balance));
        const QString previous = c == 3 ? QStringLiteral("C6") : col(c - 1) + QStringLiteral("18");
        cell.setValue(fx(QStringLiteral("%1+%2%3-%2%4").arg(previous, col(c)).arg(10).arg(17)));
    }
    s.range(QStringLiteral("O18")).setFormat(amount(balance));
    s.range(QStringLiteral("O18")).setValue(fx(QStringLiteral("C6+O10-O17")));
    s.setRowHeight(18, 20);

    // The items outside the statements, with their balances.
    s.setRowHeight(19, 10);
    s.setRowHeight(20, 10);
    CellFormat label = body();
    label.bold = true;
    s.range(QStringLiteral("A21")).setFormat(label);
    s.range(QStringLiteral("A21")).setValue(t("【集計対象外の科目】"));
    headingRow(22, true);
    s.range(QStringLiteral("A22")).setValue(t("科　目"));
    s.range(QStringLiteral("B22")).setValue(t("前年度繰越"));
    s.range(QStringLiteral("O22")).setValue(t("残　高"));
    for (int r = 23; r <= 26; ++r) {
        CellFormat name = text(lineBox);
        name.numberFormat = r <= 24 ? QStringLiteral("\"収入 \"@") : QStringLiteral("\"支出 \"@");
        s.range(QStringLiteral("A%1").arg(r)).setFormat(name);
        s.range(QStringLiteral("B%1:N%1").arg(r)).setFormat(amount(lineBox, kAmountBlankZero));
        CellFormat rest = amount(lineBox);
        rest.bold = true;
        if (r == 26)
            rest.bottom = Line::Thin;
        s.range(QStringLiteral("O%1").arg(r)).setFormat(rest);
        s.range(QStringLiteral("O%1").arg(r)).setValue(fx(QStringLiteral("N(B%1)+SUM(C%1:N%1)").arg(r)));
    }
    CellFormat lastLine = boxed(body(), Line::Thin);
    s.range(QStringLiteral("A26")).setFormat([&] {
        CellFormat f = text(lastLine);
        f.numberFormat = QStringLiteral("\"支出 \"@");
        return f;
    }());
    s.range(QStringLiteral("B26:N26")).setFormat(amount(lastLine, kAmountBlankZero));
    CellFormat note = body();
    note.fontSize = 9;
    s.range(QStringLiteral("A27")).setFormat(note);
    s.range(QStringLiteral("A27"))
        .setValue(t("※ 各月の額は、収入の科目は入金を、支出の科目は支払を正とし、残高は前年度繰越に各月の額を加えたものです。"));

    book->setPrintArea(s, QStringLiteral("A1:O27"));
    book->setPrintTitleRows(s, 4, 4);
    PageSetup page;
    page.landscape = true;
    page.leftMargin = page.rightMargin = 0.4;
    page.topMargin = 0.5;
    page.bottomMargin = 0.6;
    page.oddFooter = QStringLiteral("&C&P / &N");
    s.setPageSetup(page);
    s.range(QStringLiteral("C5")).select();
    return book;
}

// 科目分類／科目登録用紙: a blank form to fill in by hand, one sheet for categories and one for
// items, with the columns of the two master windows.
std::unique_ptr<Workbook> makeTourokuYousi()
{
    auto book = Workbook::createBlank(body());
    auto form = [&](Worksheet& s, const char* titleText, const std::vector<std::pair<const char*, double>>& columns,
                    const std::vector<const char*>& prefilled, int lines, const std::vector<const char*>& notes) {
        s.setShowGridLines(false);
        const int last = static_cast<int>(columns.size());
        for (int c = 1; c <= last; ++c)
            s.setColumnWidth(c, c, columns[static_cast<size_t>(c - 1)].second);
        CellFormat big = title();
        big.fontSize = 16;
        s.range(QStringLiteral("A1")).setFormat(big);
        s.range(QStringLiteral("A1")).setValue(t(titleText));
        s.mergeCells(QStringLiteral("A1:%1").arg(col(last) + u'1'));
        s.setRowHeight(1, 30);

        CellFormat line = body();
        line.bottom = Line::Thin;
        s.range(QStringLiteral("A3")).setFormat(body());
        s.range(QStringLiteral("A3")).setValue(t("団体名"));
        s.range(QStringLiteral("B3:C3")).setFormat(line);
        s.mergeCells(QStringLiteral("B3:C3"));
        CellFormat right = body();
        right.horizontal = HAlign::Right;
        s.cells(3, last - 2).setFormat(right);
        s.cells(3, last - 2).setValue(t("記入日"));
        CellFormat date = line;
        date.horizontal = HAlign::Right;
        Range when(s, 3, last - 1, 3, last);
        when.setFormat(date);
        s.cells(3, last - 1).setValue(t("　　　年　　月　　日"));
        when.merge();
        s.setRowHeight(3, 22);

        for (int c = 1; c <= last; ++c) {
            s.cells(5, c).setFormat(heading());
            s.cells(5, c).setValue(t(columns[static_cast<size_t>(c - 1)].first));
        }
        s.setRowHeight(5, 32);
        for (int r = 6; r < 6 + lines; ++r) {
            for (int c = 1; c <= last; ++c) {
                CellFormat cell = boxed(body(), r == 5 + lines ? Line::Thin : Line::Dotted);
                const char* choice = prefilled[static_cast<size_t>(c - 1)];
                if (*choice) {
                    cell.horizontal = HAlign::Center;
                    cell.fontColor = QStringLiteral("FF808080");
                }
                s.cells(r, c).setFormat(cell);
                if (*choice)
                    s.cells(r, c).setValue(t(choice));
            }
            s.setRowHeight(r, 24);
        }
        CellFormat small = body();
        small.fontSize = 9;
        int r = 7 + lines;
        for (const char* n : notes) {
            s.cells(r, 1).setFormat(small);
            s.cells(r, 1).setValue(t(n));
            ++r;
        }
        book->setPrintArea(s, QStringLiteral("A1:%1%2").arg(col(last)).arg(r - 1));
        PageSetup page;
        page.fitToHeight = 1; // one sheet of paper
        page.oddFooter = QStringLiteral("&Cツボミ");
        s.setPageSetup(page);
        s.range(QStringLiteral("A6")).select();
    };

    Worksheet& bunrui = book->sheet(1);
    bunrui.setName(QStringLiteral("科目分類"));
    form(bunrui, "科目分類　登録用紙",
         {{"コード", 8}, {"分類名", 24}, {"収支区分", 14}, {"決算書・予算書\n集計区分", 16}, {"表示順序", 9}, {"備　考", 26}},
         {"", "", "収入 ・ 支出", "する ・ しない", "", ""}, 20,
         {"※ コードは 1～99 の数字で記入してください（30・60 はシステムが使用しています）。",
          "※ 分類名は全角10文字までです。収支区分と集計区分は、あてはまる方を○で囲んでください。",
          "※ 集計区分を「しない」とした分類（預り金など）の科目は、予算書・決算書には載らず、",
          "　 月別集計表の「集計対象外の科目」に繰越額とともに表示されます。"});

    Worksheet& kamoku = book->addSheet(QStringLiteral("科目(集計項目)"));
    form(kamoku, "科目（集計項目）　登録用紙",
         {{"分類CD", 8}, {"科目分類", 16}, {"コード", 8}, {"科目名", 28}, {"適用開始\n年度", 10}, {"適用終了\n年度", 10},
          {"会計区分", 14}, {"表示順序", 9}},
         {"", "", "", "", "", "", "", ""}, 30,
         {"※ コードは 1～9999 の数字で記入してください（100・3000・6000・7000・8000 はシステムが使用しています）。",
          "※ 科目名は全角15文字までです。適用開始・終了年度は西暦4桁で記入し、制限しないときは空欄にします。",
          "※ 会計区分は、特別会計との間の繰入・繰出に使う科目のときだけ、相手の会計区分を記入します。"});
    bunrui.activate();
    return book;
}

// The statements: one template per kind, in four layouts.
//   row 1 (hidden) the cells the program writes: A1 the fiscal year ("2024年"), B1 the organization,
//        C1 the period; settlements D1 the report year and E1 "中間" (F1 and G1 in the itemised
//        layout with two amounts). Row 2 and row 3 show them through formulas.
//   rows 4-19 one division's block (settlements 4-21): A4 the division's name; row 5 the income
//        headings, rows 6-8 the income lines (row 7 the pattern), row 9 the income total; row 12
//        the expense headings, rows 13-15 the expense lines, row 16 their total, row 17 the
//        carry-forward line, row 18 the expenses with it. The totals are SUBTOTAL(9, …) so that
//        the subtotal rows of a category are not counted twice; a difference total is the
//        difference of its own row.
//   budget rows 20-23: A20 comment, B21 date, C21 signature, the officer's title and name (F21 G21;
//        E21 F21 itemised with one amount; G21 H21 with two), A23 remarks.
//   settlement rows 22-28: A22 comment, B23 date, C23 signature and the signers' title and name
//        from column T (F two-column, D simple, E and G itemised) on row 23, A25 the audit's
//        comment, B26 its date and the auditors on row 26, A28 remarks.
enum class StatementLayout { TwoColumn, Simple, ItemisedOne, ItemisedTwo };

struct StatementKind {
    const char* name;
    StatementLayout layout;
    bool settlement;
    const char* amount1;
    const char* amount2; ///< nullptr: one amount column
    const char* differenceFrom; ///< the difference is this column minus the other one
};

std::unique_ptr<Workbook> makeStatement(const StatementKind& kind)
{
    auto book = Workbook::createBlank(body());
    Worksheet& s = book->sheet(1);
    s.setName(QStringLiteral("Sheet1"));
    s.setShowGridLines(false);
    s.setDefaultRowHeight(18);

    // Columns: the detail area (headings), the text column spread to the right, and the columns
    // the comment rows use for titles and names.
    struct Column {
        const char* heading;
        double width;
        enum { Text, Amount, Difference, Spread, Blank } kind;
    };
    const char* difference = kind.settlement ? "差　異" : "増　減";
    const std::vector<Column> columns = [&]() -> std::vector<Column> {
        switch (kind.layout) {
        case StatementLayout::TwoColumn:
            return {{"科　目", 16, Column::Text},         {kind.amount1, 13, Column::Amount}, {kind.amount2, 13, Column::Amount},
                    {difference, 12, Column::Difference}, {"内　訳", 24, Column::Text},      {"", 10, Column::Spread},
                    {"", 12, Column::Spread},             {"金　額", 12, Column::Amount}};
        case StatementLayout::Simple:
            return {{"科　目", 24, Column::Text}, {kind.amount1, 14, Column::Amount}, {"摘　要", 26, Column::Text},
                    {"", 10, Column::Spread},    {"", 12, Column::Spread},          {"", 10, Column::Spread},
                    {"", 12, Column::Blank}};
        case StatementLayout::ItemisedOne:
            return {{"分　類", 16, Column::Text}, {"科　目", 20, Column::Text}, {kind.amount1, 14, Column::Amount},
                    {"摘　要", 24, Column::Text}, {"", 10, Column::Spread},   {"", 12, Column::Spread},
                    {"", 2, Column::Spread}};
        case StatementLayout::ItemisedTwo:
            break;
        }
        return {{"分　類", 14, Column::Text},       {"科　目", 18, Column::Text},          {kind.amount1, 13, Column::Amount},
                {kind.amount2, 13, Column::Amount}, {difference, 12, Column::Difference}, {"摘　要", 22, Column::Text},
                {"", 10, Column::Spread},           {"", 12, Column::Spread},             {"", 2, Column::Spread}};
    }();
    // The two amount columns whose difference is shown.
    const bool itemised = kind.layout == StatementLayout::ItemisedOne || kind.layout == StatementLayout::ItemisedTwo;
    const QString a1 = itemised ? QStringLiteral("C") : QStringLiteral("B");
    const QString a2 = itemised ? QStringLiteral("D") : QStringLiteral("C");
    const int last = static_cast<int>(columns.size());
    for (int c = 1; c <= last; ++c)
        s.setColumnWidth(c, c, columns[static_cast<size_t>(c - 1)].width);
    const QString lastLetter = col(last);

    const QString differenceFormat = QStringLiteral("#,##0;\"△\"#,##0;0");
    const auto formatOf = [&](int c, CellFormat f) {
        switch (columns[static_cast<size_t>(c - 1)].kind) {
        case Column::Amount:
            return amount(f);
        case Column::Difference:
            return amount(f, differenceFormat);
        default:
            return text(f);
        }
    };
    const auto differenceFormula = [&](int row) {
        const QString other = QString::fromUtf8(kind.differenceFrom) == a1 ? a2 : a1;
        return fx(QString::fromUtf8(kind.differenceFrom) + QString::number(row) + u'-' + other + QString::number(row));
    };

    // Header.
    CellFormat hidden = body();
    s.setRowHeight(1, 14);
    s.rows(1, 1).setHidden(true);
    for (int c = 1; c <= 7; ++c)
        s.cells(1, c).setFormat(hidden);
    const QString middle = kind.layout == StatementLayout::ItemisedTwo ? QStringLiteral("G1") : QStringLiteral("E1");
    const QString heading2 = kind.settlement ? QStringLiteral("A1&\"度　\"&%1&\"収支決算書\"").arg(middle)
                                             : QStringLiteral("A1&\"度　収支予算書\"");
    Range(s, 2, 1, 2, last).setFormat(title());
    s.cells(2, 1).setValue(fx(heading2));
    s.mergeCells(QStringLiteral("A2:") + lastLetter + u'2');
    s.setRowHeight(2, 30);
    CellFormat organization = body();
    organization.fontSize = 11;
    organization.bold = true;
    put(s, "A3", fx(QStringLiteral("B1")), organization);
    CellFormat period = body();
    period.horizontal = HAlign::Right;
    s.cells(3, last).setFormat(period);
    s.cells(3, last).setValue(fx(QStringLiteral("\"（\"&C1&\"）\"")));
    s.setRowHeight(3, 22);

    // The division block.
    const int blockEnd = kind.settlement ? 21 : 19;
    CellFormat divisionTitle = body();
    divisionTitle.bold = true;
    divisionTitle.fontSize = 11;
    put(s, "A4", {}, divisionTitle);
    s.setRowHeight(4, 22);
    const auto kindOf = [&](int c) { return columns[static_cast<size_t>(c - 1)].kind; };
    // A column that runs on into the spread columns after it reads as one cell with them.
    const auto runsOn = [&](int c) { return c < last && kindOf(c + 1) == Column::Spread; };
    const auto joinSpread = [&](int c, CellFormat& f) {
        if (kindOf(c) == Column::Spread)
            f.left = Line::None;
        if (runsOn(c))
            f.right = Line::None;
    };
    const auto headings = [&](int row, const char* first) {
        for (int c = 1; c <= last; ++c) {
            if (kindOf(c) == Column::Blank) {
                s.cells(row, c).setFormat(body());
                continue;
            }
            CellFormat h = heading();
            joinSpread(c, h);
            if (kindOf(c) == Column::Spread || runsOn(c))
                h.horizontal = HAlign::CenterContinuous;
            s.cells(row, c).setFormat(h);
            const char* text = c == 1 ? first : columns[static_cast<size_t>(c - 1)].heading;
            if (*text)
                s.cells(row, c).setValue(t(text));
        }
        s.setRowHeight(row, 24);
    };
    const auto lines = [&](int first, int count) {
        for (int r = first; r < first + count; ++r) {
            for (int c = 1; c <= last; ++c) {
                if (kindOf(c) == Column::Blank)
                    continue;
                CellFormat f = boxed(body(), r == first + count - 1 ? Line::Thin : Line::Hair);
                joinSpread(c, f);
                f = formatOf(c, f);
                // Descriptions run on into the columns beside them.
                if (kindOf(c) == Column::Text && runsOn(c))
                    f.shrinkToFit = false;
                s.cells(r, c).setFormat(f);
            }
            s.setRowHeight(r, 20);
        }
    };
    const auto totals = [&](int row, const char* label, int from, int to) {
        for (int c = 1; c <= last; ++c) {
            if (kindOf(c) == Column::Blank)
                continue;
            CellFormat f = body();
            f.bold = true;
            f.left = f.right = f.bottom = Line::Thin;
            f.top = Line::Double;
            joinSpread(c, f);
            f = formatOf(c, f);
            s.cells(row, c).setFormat(f);
            const QString letter = col(c);
            switch (kindOf(c)) {
            case Column::Amount:
                s.cells(row, c).setValue(fx(QStringLiteral("SUBTOTAL(9,%1%2:%1%3)").arg(letter).arg(from).arg(to)));
                break;
            case Column::Difference:
                s.cells(row, c).setValue(differenceFormula(row));
                break;
            default:
                break;
            }
        }
        CellFormat l = text(body(), HAlign::Center);
        l.bold = true;
        l.left = l.right = l.bottom = Line::Thin;
        l.top = Line::Double;
        l.shrinkToFit = true;
        s.cells(row, 1).setFormat(l);
        s.cells(row, 1).setValue(t(label));
        s.setRowHeight(row, 22);
    };
    headings(5, kind.layout == StatementLayout::TwoColumn || kind.layout == StatementLayout::Simple ? "収入科目" : "収入分類");
    lines(6, 3);
    totals(9, "収 入 合 計", 6, 8);
    s.setRowHeight(10, 10);
    s.setRowHeight(11, 10);
    headings(12, kind.layout == StatementLayout::TwoColumn || kind.layout == StatementLayout::Simple ? "支出科目" : "支出分類");
    lines(13, 3);
    totals(16, "支 出 計", 13, 15);
    lines(17, 1);
    s.cells(17, 1).setValue(t("次年度繰越金"));
    if (kind.layout == StatementLayout::TwoColumn) {
        // The breakdown column shows the statement's own amount, the carry-forward's too.
        const QString own = QString::fromUtf8(kind.settlement ? "決算額" : "本年度予算額");
        s.cells(17, last).setValue(fx(own == QString::fromUtf8(kind.amount1) ? QStringLiteral("B17") : QStringLiteral("C17")));
    }
    totals(18, "支 出 合 計", 13, 17);
    for (int r = 19; r <= blockEnd; ++r)
        s.setRowHeight(r, 12);

    // Comments, signatures and remarks.
    CellFormat note = body();
    CellFormat name = body();
    name.bottom = Line::Thin;
    name.horizontal = HAlign::Center;
    CellFormat titleCell = body();
    titleCell.horizontal = HAlign::Right;
    const int first = blockEnd + 1;
    // The date runs on to the left into the empty column A, the signature to the right.
    CellFormat date = body();
    date.horizontal = HAlign::Right;
    CellFormat signer = body();
    signer.horizontal = HAlign::Left;
    signer.indent = 1;
    const auto signature = [&](int row, int titleColumn) {
        s.cells(row, 2).setFormat(date);
        s.cells(row, 3).setFormat(signer);
        s.cells(row, titleColumn).setFormat(titleCell);
        s.cells(row, titleColumn + 1).setFormat(name);
        s.setRowHeight(row, 26);
    };
    if (kind.settlement) {
        const int t = kind.layout == StatementLayout::TwoColumn ? 6
                    : kind.layout == StatementLayout::Simple    ? 4
                    : kind.layout == StatementLayout::ItemisedOne ? 5
                                                                  : 7;
        s.cells(first, 1).setFormat(note);     // 22 comment
        signature(first + 1, t);               // 23 signers
        s.setRowHeight(first + 2, 10);         // 24
        s.cells(first + 3, 1).setFormat(note); // 25 audit comment
        signature(first + 4, t);               // 26 auditors
        s.setRowHeight(first + 5, 10);         // 27
        s.cells(first + 6, 1).setFormat(note); // 28 remarks
        s.setRowHeight(first, 22);
        s.setRowHeight(first + 3, 22);
    } else {
        const int t = kind.layout == StatementLayout::ItemisedOne ? 5 : kind.layout == StatementLayout::ItemisedTwo ? 7 : 6;
        s.cells(first, 1).setFormat(note); // 20 comment
        signature(first + 1, t);           // 21 date, signature, officer
        s.setRowHeight(first + 2, 10);     // 22
        s.cells(first + 3, 1).setFormat(note); // 23 remarks
        s.setRowHeight(first, 22);
    }

    PageSetup page;
    page.leftMargin = page.rightMargin = 0.5;
    page.topMargin = 0.6;
    page.bottomMargin = 0.6;
    page.oddFooter = QStringLiteral("&C&P / &N");
    s.setPageSetup(page);
    s.range(QStringLiteral("A6")).select();
    return book;
}

const StatementKind kStatementKinds[] = {
    {"簡易予算書", StatementLayout::Simple, false, "予算額", nullptr, nullptr},
    {"予算書１", StatementLayout::TwoColumn, false, "本年度予算額", "前年度決算額", "B"},
    {"予算書２", StatementLayout::TwoColumn, false, "本年度予算額", "前年度予算額", "B"},
    {"予算書３", StatementLayout::TwoColumn, false, "前年度決算額", "本年度予算額", "C"},
    {"予算書４", StatementLayout::TwoColumn, false, "前年度予算額", "本年度予算額", "C"},
    {"予算書５", StatementLayout::ItemisedOne, false, "本年度予算額", nullptr, nullptr},
    {"予算書６", StatementLayout::ItemisedOne, false, "本年度予算額", nullptr, nullptr},
    {"予算書７", StatementLayout::ItemisedTwo, false, "本年度予算額", "前年度決算額", "C"},
    {"予算書８", StatementLayout::ItemisedTwo, false, "本年度予算額", "前年度決算額", "C"},
    {"予算書９", StatementLayout::ItemisedTwo, false, "本年度予算額", "前年度予算額", "C"},
    {"予算書１０", StatementLayout::ItemisedTwo, false, "本年度予算額", "前年度予算額", "C"},
    {"予算書１１", StatementLayout::ItemisedTwo, false, "前年度決算額", "本年度予算額", "D"},
    {"予算書１２", StatementLayout::ItemisedTwo, false, "前年度決算額", "本年度予算額", "D"},
    {"予算書１３", StatementLayout::ItemisedTwo, false, "前年度予算額", "本年度予算額", "D"},
    {"予算書１４", StatementLayout::ItemisedTwo, false, "前年度予算額", "本年度予算額", "D"},
    {"簡易決算書", StatementLayout::Simple, true, "決算額", nullptr, nullptr},
    {"決算書１", StatementLayout::TwoColumn, true, "予算額", "決算額", "C"},
    {"決算書２", StatementLayout::TwoColumn, true, "決算額", "予算額", "B"},
    {"決算書３", StatementLayout::ItemisedOne, true, "決算額", nullptr, nullptr},
    {"決算書４", StatementLayout::ItemisedOne, true, "決算額", nullptr, nullptr},
    {"決算書５", StatementLayout::ItemisedTwo, true, "予算額", "決算額", "D"},
    {"決算書６", StatementLayout::ItemisedTwo, true, "予算額", "決算額", "D"},
    {"決算書７", StatementLayout::ItemisedTwo, true, "決算額", "予算額", "C"},
    {"決算書８", StatementLayout::ItemisedTwo, true, "決算額", "予算額", "C"},
};

QStringList statementKinds()
{
    QStringList names;
    for (const StatementKind& k : kStatementKinds)
        names << QString::fromUtf8(k.name);
    return names;
}

std::unique_ptr<Workbook> makeStatement(const QString& kindName)
{
    for (const StatementKind& k : kStatementKinds) {
        if (kindName == QString::fromUtf8(k.name))
            return makeStatement(k);
    }
    return nullptr;
}

std::vector<BookTemplate> allTemplates()
{
    std::vector<BookTemplate> all = {
        {QStringLiteral("収支明細書.xltx"), true, makeSyusiMeisai},
        {QStringLiteral("月別集計表.xltx"), true, makeTsukibetsuSyukei},
        {QStringLiteral("科目分類／科目登録用紙.xlsx"), false, makeTourokuYousi},
    };
    for (const StatementKind& k : kStatementKinds) {
        const QString name = QString::fromUtf8(k.name);
        all.push_back({name + QStringLiteral(".xltx"), true, [k] { return makeStatement(k); }});
    }
    return all;
}

} // namespace tsubomi::templates
