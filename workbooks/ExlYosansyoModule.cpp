/*
 * Builds the budget statement workbooks from a template. Execute checks the kind name, points the
 * base module at the template file, fills the period text and hands over to the base Execute.
 * FillBook applies the kind's SetLayout, loads the year row, the divisions valid in that year and
 * the item and category name tables, and writes the header. For each division it copies a block,
 * opens the total and line queries, and sorts the line indices into income, expense and
 * carry-forward lists before FillSheet writes them. Each query's raw SQL stays in m_rawSql, so
 * BindParams can put the checked amount columns in place before each open.
 */
#include "workbooks/ExlYosansyoModule.h"

#include "foundation/dataset/DataSet.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/text/DateUtil.h"
#include "foundation/text/KanaUtil.h"
#include "workbooks/StatementQueries.h"

#include <QCoreApplication>

namespace tsubomi {

namespace {

const QString kKamokuSql = QStringLiteral("select *\r\nfrom KAMOKU K\r\norder by\r\n CD");
const QString kBunruiSql = QStringLiteral("select *\r\nfrom BUNRUI\r\norder by\r\n CD");
// A division qualifies when it starts by the year and ends at or after it; a null start counts as
// 0 and a null end as 9999, so an open-ended division always qualifies. Divisions come highest
// code first.
const QString kKaikeiKubunSql = QStringLiteral(
    "select\r\n CD as KAIKEI_KUBUN,\r\n MEISYO ,\r\n KAISI_NENDO\r\nfrom KAIKEI_KUBUN\r\nwhere\r\n"
    " ((case when (KAISI_NENDO is null) then 0 else KAISI_NENDO end)<= :KAISI_NENDO)\r\n and\r\n"
    " ((case when (SYURYO_NENDO is null) then 9999 else SYURYO_NENDO end) >= :SYURYO_NENDO)\r\norder by CD desc");

// Placeholders for column names in the SQL text; BindParams replaces them, case-insensitively,
// with checked names.
const QString kTaisyoToken = QStringLiteral(":TaisyoField");
const QString kHikakuToken = QStringLiteral(":HikakuField");

// Lines with this item code go into the carry-forward list, and into the expense list never.
constexpr int kCarryForwardItem = 8000;

// Maps CD to MEISYO for each row; for a duplicate code, the later row's name replaces the earlier
// one.
QHash<int, QString> readNames(QueryDataSet& query)
{
    QHash<int, QString> names;
    QueryCloser closer{query};
    query.open();
    const int cd = query.requireField(QStringLiteral("CD"));
    const int name = query.requireField(QStringLiteral("MEISYO"));
    for (const Row& r : query.rows())
        names.insert(r.value(cd).toInt(), r.value(name).toString());
    return names;
}

} // namespace

// Column names are spliced into SQL text, so anything outside these four, including an empty name,
// throws TsubomiError before reaching a query.
QString CheckedAmountColumn(const QString& column)
{
    static const QStringList allowed = {QStringLiteral("YOSAN"), QStringLiteral("KESSAN"),
                                        QStringLiteral("ZENNEN_YOSAN"), QStringLiteral("ZENNEN_KESSAN")};
    if (!allowed.contains(column))
        throw TsubomiError(QStringLiteral("帳票の金額欄[") + column + QStringLiteral("]が正しくありません。"));
    return column;
}

// Every kind shares this layout; only the last column differs. The block from SyunyuTitlegyo 4 to
// CopySyuryogyo 19 is 16 rows, which is why each division copy lies TokubetsuKaikeiOffset 16 rows
// further down.
void SetBudgetRows(TExlYosansyoModule& m, int lastColumn)
{
    m.KaisiRetsu = 1;
    m.Syuryoretsu = lastColumn;
    m.RecGyo = 1;
    m.MeisaiGyosu = 3;
    m.SyunyuTitlegyo = 4;
    m.SyunyuKaisigyo = 6;
    m.SisyutsuKaisigyo = 13;
    m.JikiKurikosigyo = 17;
    m.SisyutsuSyuryogyo = 18;
    m.CopySyuryogyo = 19;
    m.TokubetsuKaikeiOffset = 16;
}

TExlYosansyoModule::TExlYosansyoModule()
    : Templatemei(QStringLiteral("予算書１"))
    , SQLDataSet1A(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet1A"), SharedConnection()))
    , SQLDataSet2(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet2"), SharedConnection()))
    , SQLDataSet2A(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet2A"), SharedConnection()))
    , KamokuSQL(std::make_unique<QueryDataSet>(QStringLiteral("KamokuSQL"), SharedConnection(), kKamokuSql))
    , BunruiSQL(std::make_unique<QueryDataSet>(QStringLiteral("BunruiSQL"), SharedConnection(), kBunruiSql))
    , KaikeiKubunSQL(
          std::make_unique<QueryDataSet>(QStringLiteral("KaikeiKubunSQL"), SharedConnection(), kKaikeiKubunSql))
{
    // Two-column queries by default; the one-column layouts replace them through setQueries.
    setQueries(statementsql::budgetLines(), statementsql::budgetTotals(), statementsql::twoColumn(),
               statementsql::twoColumnWithoutZero());
}

TExlYosansyoModule::~TExlYosansyoModule() = default;

void TExlYosansyoModule::setQueries(const QString& lineSql, const QString& totalSql, const QString& condition,
                                    const QString& zeroCondition)
{
    // Four queries come from two SQL texts: each gets either the plain condition or the variant
    // that leaves out zero lines in place of {condition}.
    const QString token = QStringLiteral("{condition}");
    const auto set = [this](QueryDataSet& q, QString sql) {
        // The amount columns are put in at bind time; until then the query holds no parameter for
        // them.
        m_rawSql.insert(&q, sql);
        q.setSql(sql.replace(kTaisyoToken, QStringLiteral("YOSAN"), Qt::CaseInsensitive)
                     .replace(kHikakuToken, QStringLiteral("YOSAN"), Qt::CaseInsensitive));
    };
    set(*SQLDataSet1, QString(lineSql).replace(token, condition));
    set(*SQLDataSet1A, QString(lineSql).replace(token, zeroCondition));
    set(*SQLDataSet2, QString(totalSql).replace(token, condition));
    set(*SQLDataSet2A, QString(totalSql).replace(token, zeroCondition));
}

void TExlYosansyoModule::setZeroPrint(bool print)
{
    // Must be chosen before FillBook opens the queries, because every accessor reads whichever
    // query is current at the moment of the call.
    m_zeroPrint = print;
}

QueryDataSet& TExlYosansyoModule::lineQuery() const
{
    return m_zeroPrint ? *SQLDataSet1 : *SQLDataSet1A;
}

QueryDataSet& TExlYosansyoModule::totalQuery() const
{
    return m_zeroPrint ? *SQLDataSet2 : *SQLDataSet2A;
}

// Builds "era yyyy 年 m 月 d 日" from a yyyymmdd number, passing each part through ToFullWidth. Only
// eraStyle 1 converts to an era year; any other value keeps the Western year with an empty era, so
// the text starts with a space.
QString TExlYosansyoModule::StatementDate(int date, int eraStyle)
{
    QString era;
    if (eraStyle == 1) {
        const EraDate d = ToEraDate(date);
        era = EraNames[d.era].name.toString();
        date = d.date;
    }
    const DateParts p = SplitDateNumber(date);
    return era + QStringLiteral(" ") + ToFullWidth(QString::number(p.year)) + QStringLiteral(" 年 ")
         + ToFullWidth(QString::number(p.month)) + QStringLiteral(" 月 ") + ToFullWidth(QString::number(p.day))
         + QStringLiteral(" 日");
}

// Returns start～end converted by ToHalfWidth, with all spaces removed. A non-empty cyukanSimebi
// replaces the end date as given.
QString TExlYosansyoModule::PeriodText(int kisyubi, int kimatsubi, int eraStyle, const QString& cyukanSimebi)
{
    const QString start = StatementDate(kisyubi, eraStyle);
    const QString end = cyukanSimebi.isEmpty() ? StatementDate(kimatsubi, eraStyle) : cyukanSimebi;
    QString text = ToHalfWidth(start) + QStringLiteral("～") + ToHalfWidth(end);
    return text.remove(QLatin1Char(' '));
}

void TExlYosansyoModule::CheckKindName(const QString& kind)
{
    // The kind comes from a text file beside the program and becomes a file name: it must stay a
    // name inside the template folder.
    if (kind.trimmed().isEmpty() || kind.contains(QLatin1Char('/')) || kind.contains(QStringLiteral("..")))
        throw TsubomiError(QStringLiteral("帳票種別[") + kind + QStringLiteral("]が正しくありません。"));
}

void TExlYosansyoModule::Execute()
{
    CheckKindName(Templatemei);
    setBookmei(TemplateFolder() + Templatemei + QStringLiteral(".xltx"));
    setSheetmei(QStringLiteral("Sheet1"));
    // The period text is built here only when the caller supplied a year row; otherwise FillBook
    // builds it from the row it loads.
    if (NendoDS)
        KaikeiKikan = PeriodText(nendoNumber("KISYUBI"), nendoNumber("KIMATSUBI"), nendoNumber("NENGO_KUBUN"),
                                 CyukanSimebi);
    TTsubomiExcelBaseModule::Execute();
}

void TExlYosansyoModule::BindParams(QueryDataSet& query)
{
    // Only queries registered by setQueries are rewritten. Since the text is rebuilt from the raw
    // SQL on each call, a later layout's fields replace earlier ones, and setSql is skipped when
    // nothing changed.
    const auto raw = m_rawSql.constFind(&query);
    if (raw != m_rawSql.constEnd()) {
        QString sql = *raw;
        // A column name is checked only when its token is present, so a cleared HikakuField throws
        // only for SQL that uses it.
        if (sql.contains(kTaisyoToken, Qt::CaseInsensitive))
            sql.replace(kTaisyoToken, CheckedAmountColumn(TaisyoField), Qt::CaseInsensitive);
        if (sql.contains(kHikakuToken, Qt::CaseInsensitive))
            sql.replace(kHikakuToken, CheckedAmountColumn(HikakuField), Qt::CaseInsensitive);
        if (sql != query.sql())
            query.setSql(sql);
    }
    TTsubomiExcelBaseModule::BindParams(query);
}

void TExlYosansyoModule::SetLayout()
{
    // Eight columns for the kinds handled here.
    SetBudgetRows(*this, 8);
    TaisyoField = QStringLiteral("YOSAN");
    // The comparison column and the order of the two amounts by kind; column D is always this
    // year's budget minus the comparison amount.
    const bool lastYearsBudget = Templatemei == QStringLiteral("予算書２") || Templatemei == QStringLiteral("予算書４");
    const bool comparisonFirst = Templatemei == QStringLiteral("予算書３") || Templatemei == QStringLiteral("予算書４");
    ZennenField = lastYearsBudget ? QStringLiteral("ZENNEN_YOSAN") : QStringLiteral("KESSAN");
    HikakuField = lastYearsBudget ? QStringLiteral("ZENNEN_YOSAN") : QStringLiteral("ZENNEN_KESSAN");
    KingakuField1 = comparisonFirst ? ZennenField : QStringLiteral("YOSAN");
    KingakuField2 = comparisonFirst ? QStringLiteral("YOSAN") : ZennenField;
    // For example, 予算書３ puts KESSAN in B and YOSAN in C, and HikakuRetsu "CB" gives D =C−B.
    HikakuRetsu = comparisonFirst ? QStringLiteral("CB") : QStringLiteral("BC");
}

void TExlYosansyoModule::FillBook()
{
    SetLayout();

    // The fiscal year: the caller's row, or the saved one.
    NendoSQL->params().setValue(QStringLiteral("Nendo"), Nendo);
    QueryCloser nendo{*NendoSQL};
    NendoSQL->open();
    if (NendoSQL->isEmpty())
        throw TsubomiError(QString::number(Nendo) + QStringLiteral("年度の基礎データが設定されていません。"));
    // When the caller gave no year row, the freshly opened NendoSQL serves as the row for the rest
    // of the fill.
    const bool ownRow = NendoDS == nullptr;
    if (ownRow) {
        NendoDS = NendoSQL.get();
        KaikeiKikan = PeriodText(nendoNumber("KISYUBI"), nendoNumber("KIMATSUBI"), nendoNumber("NENGO_KUBUN"),
                                 CyukanSimebi);
    }
    // Resets NendoDS on each exit from FillBook, throws included, but only when FillBook set it,
    // so a caller's own row is left alone.
    struct Restore {
        DataSet*& ds;
        bool own;
        ~Restore()
        {
            if (own)
                ds = nullptr;
        }
    } restore{NendoDS, ownRow};

    struct Division {
        int code;
        QString name;
    };
    QVector<Division> divisions;
    {
        // Both bounds get the same year, so a division qualifies only when its span covers that
        // year.
        KaikeiKubunSQL->params().setValue(QStringLiteral("KAISI_NENDO"), Nendo);
        KaikeiKubunSQL->params().setValue(QStringLiteral("SYURYO_NENDO"), Nendo);
        QueryCloser closer{*KaikeiKubunSQL};
        KaikeiKubunSQL->open();
        const int cd = KaikeiKubunSQL->requireField(QStringLiteral("KAIKEI_KUBUN"));
        const int name = KaikeiKubunSQL->requireField(QStringLiteral("MEISYO"));
        for (const Row& r : KaikeiKubunSQL->rows())
            divisions.append({r.value(cd).toInt(), r.value(name).toString()});
    }
    // FillSheet prints the division name only when more than one division is listed.
    m_divisionCount = divisions.size();
    m_items = readNames(*KamokuSQL);
    m_categories = readNames(*BunruiSQL);

    // The header goes to row 1, which lies outside the copied block, so it is written once.
    WriteHeader();

    bool generalAccount = false;
    for (const Division& d : divisions) {
        KaikeiKubun = d.code;
        KaikeiKubunmei = d.name;
        // Code 0 fills the template block itself; each other code first inserts rows 20–35,
        // directly below the first block, and pastes a copy of rows 4–19 into them.
        if (d.code != 0)
            CopyDivisionBlock();
        else
            generalAccount = true;

        QueryDataSet& totals = totalQuery();
        BindParams(totals);
        QueryCloser closeTotals{totals};
        totals.open();
        m_totalRows.clear();
        const int bunrui = totals.requireField(QStringLiteral("BUNRUI"));
        // Maps category to row index in the totals; a repeated category keeps its last row.
        for (int i = 0; i < totals.recordCount(); ++i)
            m_totalRows.insert(totals.rows()[i].value(bunrui).toInt(), i);

        QueryDataSet& lines = lineQuery();
        BindParams(lines);
        QueryCloser closeLines{lines};
        lines.open();
        m_income.clear();
        m_expense.clear();
        m_carry.clear();
        const int side = lines.requireField(QStringLiteral("SYUSI_KUBUN"));
        const int kamoku = lines.requireField(QStringLiteral("KAMOKU"));
        // A carry-forward line on side 1 goes into both the carry and the income lists; on side 2
        // it stays out of expense. Lines on any other side are dropped.
        for (int i = 0; i < lines.recordCount(); ++i) {
            const Row& r = lines.rows()[i];
            if (r.value(kamoku).toInt() == kCarryForwardItem)
                m_carry.append(i);
            if (r.value(side).toInt() == 1)
                m_income.append(i);
            else if (r.value(side).toInt() == 2 && r.value(kamoku).toInt() != kCarryForwardItem)
                m_expense.append(i);
        }
        FillSheet();
    }
    // A year without the general account leaves its block unwritten: it is not printed.
    if (!generalAccount && !divisions.isEmpty())
        Sheet->rows(SyunyuTitlegyo, CopySyuryogyo).setHidden(true);
}

void TExlYosansyoModule::FillSheet()
{
    const int off = Offset();
    if (m_divisionCount > 1)
        putText(SyunyuTitlegyo + off, 1, KaikeiKubunmei);
    // Only the first carry-forward line is printed. When there is none, or its amounts are zero,
    // both the carry row and the expense end row are hidden.
    if (m_carry.isEmpty() || !WriteCarryForward(JikiKurikosigyo + off, m_carry.first())) {
        Sheet->rows(JikiKurikosigyo + off, JikiKurikosigyo + off).setHidden(true);
        Sheet->rows(SisyutsuSyuryogyo + off, SisyutsuSyuryogyo + off).setHidden(true);
    }
    // The lower section first: rows inserted into the upper one would move it.
    WriteSection(m_expense, Section::Expense);
    WriteSection(m_income, Section::Income);
    // Selects the income start cell of the first block, whatever division was written last.
    Sheet->range(QStringLiteral("A") + QString::number(SyunyuKaisigyo)).select();
}

// With HikakuRetsu "BC" and row 10, this gives "=B10-C10"; the first two characters of HikakuRetsu
// are always read.
QString TExlYosansyoModule::ComparisonFormula(int row)
{
    const QString r = QString::number(row);
    return QStringLiteral("=") + HikakuRetsu.at(0) + r + QStringLiteral("-") + HikakuRetsu.at(1) + r;
}

bool TExlYosansyoModule::WriteCarryForward(int row, int index)
{
    const QVariant p = amount(index, KingakuField1);
    const QVariant q = amount(index, KingakuField2);
    if (p.toLongLong() == 0 && q.toLongLong() == 0)
        return false;
    // With no mid-year closing text the item's own name is used; otherwise the label is 次月繰越金.
    putText(row, 1, CyukanSimebi.isEmpty() ? Kamokumei(index) : QStringLiteral("次月繰越金"));
    Sheet->setValue(row, 2, NumberCell(p));
    Sheet->setValue(row, 3, NumberCell(q));
    Sheet->setValue(row, 4, xlsx::CellValue::formula(ComparisonFormula(row)));
    putText(row, 5, text(index, "TEKIYO"));
    return true;
}

// Writes B, C and D only on the first line of each run of one category: the category name in A,
// the totals row's two amounts (empty when the category has no totals row) and the difference
// formula. Each line puts its item name and description in E and its own amount in H. A category
// that the order splits starts a new run and prints its totals again.
void TExlYosansyoModule::WriteSection(const View& view, Section section)
{
    using xlsx::CellValue;
    const int k = (section == Section::Income ? SyunyuKaisigyo : SisyutsuKaisigyo) + Offset();
    const int n = view.size();
    KaisiGyo = k;
    EnsureDetailRows(n);
    xlsx::CellArray values(n, 8);
    int previous = 0;
    for (int i = 0; i < n; ++i) {
        const int index = view[i];
        const int bunrui = number(index, "BUNRUI");
        if (i == 0 || bunrui != previous) {
            values.at(i, 0) = TextCell(Bunruimei(index));
            const int total = categoryTotal(bunrui);
            if (total >= 0) {
                values.at(i, 1) = NumberCell(categoryAmount(total, KingakuField1));
                values.at(i, 2) = NumberCell(categoryAmount(total, KingakuField2));
            }
            values.at(i, 3) = CellValue::formula(ComparisonFormula(k + i));
        }
        previous = bunrui;
        QString description = Kamokumei(index);
        const QString tekiyo = text(index, "TEKIYO");
        if (!tekiyo.isEmpty())
            description += QStringLiteral(" ") + tekiyo;
        values.at(i, 4) = TextCell(description);
        values.at(i, 7) = NumberCell(amount(index, TaisyoField));
    }
    WriteBlock(k, 1, values);
}

void TExlYosansyoModule::FillItemisedSection(const View& view, Section section, bool twoAmounts, bool subtotals)
{
    using xlsx::CellValue;
    const int k = (section == Section::Income ? SyunyuKaisigyo : SisyutsuKaisigyo) + Offset();
    // Each row holds exactly Syuryoretsu cells, so the layout's last column must cover the highest
    // index used, which is 5 with two amounts.
    const int columns = Syuryoretsu;

    // The rows as they will stand, subtotal rows included. They are counted from the lines
    // themselves, so that a category whose lines the order splits still fits the area.
    struct SheetRow {
        QVector<CellValue> cells;
        bool subtotal = false;
        bool joinCategoryAndItem = false;
    };
    QVector<SheetRow> rows;
    // Reserves for at most one subtotal for every two lines.
    rows.reserve(view.size() + view.size() / 2);
    int current = 0;
    int first = 0;
    // A subtotal row follows a category only when subtotals are on, a category is open, it has a
    // totals row, and its KENSU is above one. For example, with k 6, first 0 and two lines, the
    // formulas cover C6:C7 and the subtotal lands on row 8.
    const auto subtotal = [&]() {
        if (!subtotals || current == 0)
            return;
        const int total = categoryTotal(current);
        if (total < 0 || categoryCount(total) <= 1)
            return;
        const QString s = QString::number(k + first);
        const QString e = QString::number(k + rows.size() - 1);
        SheetRow r;
        r.cells.resize(columns);
        r.subtotal = true;
        r.cells[1] = CellValue::text(QStringLiteral("（小    計）"));
        r.cells[2] = CellValue::formula(QStringLiteral("=SUBTOTAL(9,C") + s + QStringLiteral(":C") + e + u')');
        if (twoAmounts) {
            r.cells[3] = CellValue::formula(QStringLiteral("=SUBTOTAL(9,D") + s + QStringLiteral(":D") + e + u')');
            r.cells[4] = CellValue::formula(ComparisonFormula(k + rows.size()));
        }
        rows.append(std::move(r));
    };
    for (const int index : view) {
        SheetRow r;
        r.cells.resize(columns);
        const int bunrui = number(index, "BUNRUI");
        // A change of category closes the previous one first, so `first` points past that
        // category's subtotal row.
        if (bunrui != current) {
            subtotal();
            first = rows.size();
            current = bunrui;
            r.cells[0] = TextCell(Bunruimei(index));
        }
        const int total = categoryTotal(current);
        // A single-item category whose item name matches its category name prints the name once in
        // A, and the A:B pair is later shown as one cell.
        if (total >= 0 && categoryCount(total) <= 1 && Bunruimei(index) == Kamokumei(index))
            r.joinCategoryAndItem = true;
        else
            r.cells[1] = TextCell(Kamokumei(index));
        // Sheet rows are counted from the rows already placed, subtotals included, so each formula
        // points at its final row.
        const int sheetRow = k + rows.size();
        if (twoAmounts) {
            r.cells[2] = NumberCell(amount(index, KingakuField1));
            r.cells[3] = NumberCell(amount(index, KingakuField2));
            r.cells[4] = CellValue::formula(ComparisonFormula(sheetRow));
            r.cells[5] = TextCell(text(index, "TEKIYO"));
        } else {
            r.cells[2] = NumberCell(amount(index, TaisyoField));
            r.cells[3] = TextCell(text(index, "TEKIYO"));
        }
        rows.append(std::move(r));
    }
    // Closes the last category, which no change of category follows.
    subtotal();

    KaisiGyo = k;
    EnsureDetailRows(rows.size());
    xlsx::CellArray values(rows.size(), columns);
    for (int i = 0; i < rows.size(); ++i) {
        const int sheetRow = k + i;
        if (rows[i].joinCategoryAndItem) {
            xlsx::Range ab(*Sheet, sheetRow, 1, sheetRow, 2);
            ab.removeInsideVerticalBorders();
            ab.setShrinkToFit(false);
        }
        if (rows[i].subtotal) {
            // The subtotal label is centred in B, and the font is set from B to the last column.
            xlsx::Range(*Sheet, sheetRow, 2, sheetRow, 2).setHorizontalAlignment(xlsx::HAlign::Center);
            xlsx::Range(*Sheet, sheetRow, 2, sheetRow, columns).setFontName(QStringLiteral("ＭＳ Ｐゴシック"));
        }
        for (int j = 0; j < columns; ++j)
            values.at(i, j) = rows[i].cells[j];
    }
    WriteBlock(k, 1, values);
}

// The template has MeisaiGyosu (3) detail rows, and an empty section still keeps one. When n is 2,
// row k+2 is hidden; when n is 0 or 1, rows k+1 and k+2 are both hidden. The adjusted count then
// goes to the base.
void TExlYosansyoModule::EnsureDetailRows(int n)
{
    if (n == 0)
        n = 1;
    if (n < MeisaiGyosu) {
        const int k = KaisiGyo;
        Sheet->rows(k + 2, k + 2).setHidden(true);
        if (n == 1)
            Sheet->rows(k + 1, k + 1).setHidden(true);
    }
    TTsubomiExcelBaseModule::EnsureDetailRows(n);
}

void TExlYosansyoModule::CopyDivisionBlock()
{
    // Rows 20–35 are inserted below the first block, pushing down earlier copies and the comment
    // rows. Each copy comes from rows 4–19 as they stand at that moment.
    const int off = TokubetsuKaikeiOffset;
    Sheet->select();
    Sheet->rows(SyunyuTitlegyo + off, CopySyuryogyo + off).insertRows();
    Sheet->rows(SyunyuTitlegyo, CopySyuryogyo).copyRows();
    Sheet->rows(SyunyuTitlegyo + off, CopySyuryogyo + off).select();
    Sheet->paste();
}

QString TExlYosansyoModule::headerYear(int date, bool fullWidthWestern) const
{
    // In era mode the year is the era name plus the era year (era.date / 10000) in full-width
    // digits; in Western mode it is the date's first four digits.
    if (nendoNumber("NENGO_KUBUN") != 0) {
        const EraDate era = ToEraDate(date);
        return EraNames[era.era].name.toString() + ToFullWidth(QString::number(era.date / 10000));
    }
    const QString year = QString::number(date / 10000);
    return fullWidthWestern ? ToFullWidth(year) : year;
}

void TExlYosansyoModule::WriteHeader()
{
    // In Western mode the header shows Nendo itself, not the year of the start date.
    const QString year = nendoNumber("NENGO_KUBUN") != 0 ? headerYear(nendoNumber("KISYUBI"), false)
                                                          : QString::number(Nendo);
    putText(1, 1, year + QStringLiteral("年"));
    putText(1, 2, CurrentOrganizationName);
    putText(1, 3, KaikeiKikan);
    WriteComments();
}

void TExlYosansyoModule::WriteComments()
{
    // Comments are printed only when YOSAN_COMMENT_KUBUN is 1, into the fixed template rows 20–23.
    if (nendoNumber("YOSAN_COMMENT_KUBUN") != 1)
        return;
    putText(20, 1, nendoText("YOSAN_COMMENT"));
    putText(21, 2, nendoText("YOSAN_HIZUKE"));
    putText(21, 3, nendoText("YOSAN_SYOMEI"));
    // The budget's own officer names, as the budget screen edits them.
    putText(21, OfficerColumn(), nendoText("YOSAN_YAKUSYOKU"));
    putText(21, OfficerColumn() + 1, nendoText("YOSAN_DAIHYOSYA"));
    putText(23, 1, nendoText("YOSAN_BIKOU"));
}

const Row& TExlYosansyoModule::line(int index) const
{
    // Indices in m_income, m_expense and m_carry refer to this query, so they are valid only while
    // it stays open and setZeroPrint is unchanged.
    return lineQuery().rows()[index];
}

QVariant TExlYosansyoModule::amount(int index, const QString& field) const
{
    return line(index).value(lineQuery().requireField(field));
}

QString TExlYosansyoModule::text(int index, const char* field) const
{
    const QVariant v = line(index).value(lineQuery().requireField(QLatin1String(field)));
    // A null value becomes an empty string rather than the text of a null.
    return v.isNull() ? QString() : v.toString();
}

int TExlYosansyoModule::number(int index, const char* field) const
{
    return line(index).value(lineQuery().requireField(QLatin1String(field))).toInt();
}

QString TExlYosansyoModule::Kamokumei(int index) const
{
    // An item code missing from KAMOKU gives an empty name.
    return m_items.value(number(index, "KAMOKU"));
}

QString TExlYosansyoModule::Bunruimei(int index) const
{
    return m_categories.value(number(index, "BUNRUI"));
}

int TExlYosansyoModule::categoryTotal(int bunrui) const
{
    // Returns −1 when the category has no totals row; the callers then skip the totals amounts and
    // the subtotal.
    return m_totalRows.value(bunrui, -1);
}

QVariant TExlYosansyoModule::categoryAmount(int totalRow, const QString& field) const
{
    return totalQuery().rows()[totalRow].value(totalQuery().requireField(field));
}

int TExlYosansyoModule::categoryCount(int totalRow) const
{
    // KENSU from the totals row, which FillItemisedSection uses to decide on subtotal and
    // single-item rows.
    return totalQuery().rows()[totalRow].value(totalQuery().requireField(QStringLiteral("KENSU"))).toInt();
}

QString TExlYosansyoModule::nendoText(const char* field) const
{
    // Returns empty text when there is no year row, which also makes nendoNumber 0.
    if (!NendoDS)
        return {};
    const QVariant v = NendoDS->value(QLatin1String(field));
    return v.isNull() ? QString() : v.toString();
}

int TExlYosansyoModule::nendoNumber(const char* field) const
{
    // The field text is read through DateNumber, for dates and flags alike.
    return NendoDS ? DateNumber(nendoText(field)) : 0;
}

void TExlYosansyoModule::putText(int row, int column, const QString& text)
{
    Sheet->setValue(row, column, TextCell(text));
}


} // namespace tsubomi
