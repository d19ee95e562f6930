/*
 * Builds the monthly summary book: one sheet for each accounting division in force in the year,
 * with one column for each month of the fiscal year. FillBook reads the year's first and last
 * days, turns them into month parameters with SetMonthParameters and lists the divisions. For each
 * division it reads the opening amount and opens two queries: SQLDataSet1 sums the statement items
 * by month, and SQLDataSet2 sums the other items and adds their carried amounts. FillSheet splits
 * each result by SYUSI_KUBUN with rowsOfSide. It writes the four blocks from the bottom of the
 * sheet up and hides the template rows of any block with nothing to show.
 */
#include "workbooks/ExlTsukibetsuSyukeiModule.h"

#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/text/DateUtil.h"
#include "foundation/text/KanaUtil.h"

namespace tsubomi {

namespace {

// Sums each statement item (categories with KESSANSYO_KUBUN 1) of the division's work rows into
// twelve month columns. KINGAKU is income minus expense, with nulls read as 0. SGN flips the sign
// for categories whose side is not 1, so 5000 paid out under such an item adds 5000, not -5000.
// Rows whose MM falls outside 1–12 land in no column. Rows are ordered by side and then by
// category, so one category's items sit together, as the category-change check in
// writeStatementSection needs.
const QString kSyukeiSql = QStringLiteral(
    "select\r\n"
    " KAIKEI_KUBUN,\r\n"
    " BUNRUI_JUNJYO,\r\n"
    " BUNRUI,\r\n"
    " KAMOKU_JUNJYO,\r\n"
    " KAMOKU,\r\n"
    " BUNRUIMEI,\r\n"
    " KAMOKUMEI,\r\n"
    " SYUSI_KUBUN,\r\n"
    " sum(case when (MM = 01) then KINGAKU else 0 end * SGN) as KINGAKU1,\r\n"
    " sum(case when (MM = 02) then KINGAKU else 0 end * SGN) as KINGAKU2,\r\n"
    " sum(case when (MM = 03) then KINGAKU else 0 end * SGN) as KINGAKU3,\r\n"
    " sum(case when (MM = 04) then KINGAKU else 0 end * SGN) as KINGAKU4,\r\n"
    " sum(case when (MM = 05) then KINGAKU else 0 end * SGN) as KINGAKU5,\r\n"
    " sum(case when (MM = 06) then KINGAKU else 0 end * SGN) as KINGAKU6,\r\n"
    " sum(case when (MM = 07) then KINGAKU else 0 end * SGN) as KINGAKU7,\r\n"
    " sum(case when (MM = 08) then KINGAKU else 0 end * SGN) as KINGAKU8,\r\n"
    " sum(case when (MM = 09) then KINGAKU else 0 end * SGN) as KINGAKU9,\r\n"
    " sum(case when (MM = 10) then KINGAKU else 0 end * SGN) as KINGAKU10,\r\n"
    " sum(case when (MM = 11) then KINGAKU else 0 end * SGN) as KINGAKU11,\r\n"
    " sum(case when (MM = 12) then KINGAKU else 0 end * SGN) as KINGAKU12\r\n"
    "\r\n"
    "from  \r\n"
    "\r\n"
    "(\r\n"
    "select\r\n"
    " M.KAIKEI_KUBUN,\r\n"
    " B.JUNJYO as BUNRUI_JUNJYO,\r\n"
    " K.BUNRUI,\r\n"
    " K.JUNJYO as KAMOKU_JUNJYO,\r\n"
    " M.KAMOKU,\r\n"
    " B.MEISYO as BUNRUIMEI,\r\n"
    " K.MEISYO as KAMOKUMEI,\r\n"
    " B.SYUSI_KUBUN,\r\n"
    " cast(substring(M.HIZUKE from 1 for 4) as integer) * 12\r\n"
    " +\r\n"
    " cast(substring(M.HIZUKE from 5 for 2) as integer)\r\n"
    " +\r\n"
    " case when (cast(substring(M.HIZUKE from 7 for 2) as integer) > cast(:Simebi as integer)) then 1 else 0 end\r\n"
    " -\r\n"
    " (cast(:KaisiNen as integer) * 12 + cast(:Syuryozuki as integer))\r\n"
    " +\r\n"
    " case when (cast(:Syuryozuki2 as integer) = 12) then 12 else 0 end\r\n"
    " as MM,\r\n"
    "\r\n"
    " case when (B.SYUSI_KUBUN = 1) then 1 else -1 end as SGN,\r\n"
    " case when M.SYUNYU is null then 0 else M.SYUNYU end\r\n"
    " -\r\n"
    " case when M.SISYUTSU is null then 0 else M.SISYUTSU end\r\n"
    " as KINGAKU\r\n"
    "\r\n"
    "from W_MEISAI M\r\n"
    "\r\n"
    "inner join KAMOKU K\r\n"
    " on\r\n"
    " (K.CD = M.KAMOKU)\r\n"
    "\r\n"
    "inner join BUNRUI B\r\n"
    " on\r\n"
    " (B.CD = K.BUNRUI)  \r\n"
    "\r\n"
    "where\r\n"
    " (M.CPU_NAME = :CPU_NAME)\r\n"
    " and\r\n"
    " (M.JIKOKU = :JIKOKU)\r\n"
    " and\r\n"
    " (M.KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n"
    "/* 2010.09.23 v-1.0.1.0 追加 */\r\n"
    " and\r\n"
    " (B.KESSANSYO_KUBUN = 1)\r\n"
    ") \r\n"
    "\r\n"
    "group by\r\n"
    " KAIKEI_KUBUN,\r\n"
    " BUNRUI_JUNJYO,\r\n"
    " BUNRUI,\r\n"
    " KAMOKU_JUNJYO,\r\n"
    " KAMOKU,\r\n"
    " BUNRUIMEI,\r\n"
    " KAMOKUMEI,\r\n"
    " SYUSI_KUBUN\r\n"
    "\r\n"
    "order by\r\n"
    " KAIKEI_KUBUN,\r\n"
    " SYUSI_KUBUN,\r\n"
    " BUNRUI_JUNJYO,\r\n"
    " BUNRUI,\r\n"
    " KAMOKU_JUNJYO,\r\n"
    " KAMOKU");
// Lists the other items (categories with KESSANSYO_KUBUN 0) with the division's carried amount as
// KINGAKU0 and the same signed month sums as the statement query. Both joins are left joins, so an
// item with no work rows still comes through. The having clause then drops any item whose twelve
// sums are all 0 and whose carried amount is missing or 0. The division appears twice, as
// KAIKEI_KUBUN1 for carried amounts and KAIKEI_KUBUN2 for work rows.
const QString kSonotaSql = QStringLiteral(
    "select\r\n"
    " BU.CD as BUNRUI,\r\n"
    " BU.SYUSI_KUBUN,\r\n"
    " BU.JUNJYO as BUNRUI_JUNJYO,\r\n"
    " KA.CD as KAMOKU,\r\n"
    " KA.MEISYO as KAMOKUMEI,\r\n"
    " KA.KAISI_NENDO,\r\n"
    " KA.SYURYO_NENDO,\r\n"
    " KA.JUNJYO as KAMOKU_JUNJYO,\r\n"
    " max(KU.KURIKOSI) as KINGAKU0,\r\n"
    " sum(case when (ME.MM = 01) then ME.KINGAKU else 0 end * SGN) as KINGAKU1,\r\n"
    " sum(case when (ME.MM = 02) then ME.KINGAKU else 0 end * SGN) as KINGAKU2,\r\n"
    " sum(case when (ME.MM = 03) then ME.KINGAKU else 0 end * SGN) as KINGAKU3,\r\n"
    " sum(case when (ME.MM = 04) then ME.KINGAKU else 0 end * SGN) as KINGAKU4,\r\n"
    " sum(case when (ME.MM = 05) then ME.KINGAKU else 0 end * SGN) as KINGAKU5,\r\n"
    " sum(case when (ME.MM = 06) then ME.KINGAKU else 0 end * SGN) as KINGAKU6,\r\n"
    " sum(case when (ME.MM = 07) then ME.KINGAKU else 0 end * SGN) as KINGAKU7,\r\n"
    " sum(case when (ME.MM = 08) then ME.KINGAKU else 0 end * SGN) as KINGAKU8,\r\n"
    " sum(case when (ME.MM = 09) then ME.KINGAKU else 0 end * SGN) as KINGAKU9,\r\n"
    " sum(case when (ME.MM = 10) then ME.KINGAKU else 0 end * SGN) as KINGAKU10,\r\n"
    " sum(case when (ME.MM = 11) then ME.KINGAKU else 0 end * SGN) as KINGAKU11,\r\n"
    " sum(case when (ME.MM = 12) then ME.KINGAKU else 0 end * SGN) as KINGAKU12\r\n"
    "\r\n"
    "from BUNRUI BU\r\n"
    "\r\n"
    "inner join KAMOKU KA\r\n"
    " on\r\n"
    " (KA.BUNRUI = BU.CD)\r\n"
    "\r\n"
    "left join KURIKOSI KU\r\n"
    " on\r\n"
    " (KU.NENDO = :NENDO)\r\n"
    " and\r\n"
    " (KU.KAIKEI_KUBUN = :KAIKEI_KUBUN1)\r\n"
    " and\r\n"
    " (KU.KAMOKU = KA.CD)\r\n"
    "\r\n"
    "left join \r\n"
    "(\r\n"
    "select\r\n"
    " K.BUNRUI,\r\n"
    " M.KAMOKU,\r\n"
    " cast(substring(M.HIZUKE from 1 for 4) as integer) * 12\r\n"
    " +\r\n"
    " cast(substring(M.HIZUKE from 5 for 2) as integer)\r\n"
    " +\r\n"
    "case when (cast(substring(M.HIZUKE from 7 for 2) as integer) > cast(:Simebi as integer)) then 1 else 0 end\r\n"
    " -\r\n"
    " (cast(:KaisiNen as integer) * 12 + cast(:Syuryozuki as integer))\r\n"
    " +\r\n"
    " case when (cast(:Syuryozuki2 as integer) = 12) then 12 else 0 end\r\n"
    " as MM,\r\n"
    "\r\n"
    " case when (B.SYUSI_KUBUN = 1) then 1 else -1 end as SGN,\r\n"
    " case when M.SYUNYU is null then 0 else M.SYUNYU end\r\n"
    " -\r\n"
    " case when M.SISYUTSU is null then 0 else M.SISYUTSU end\r\n"
    " as KINGAKU\r\n"
    "from W_MEISAI M\r\n"
    "inner join KAMOKU K\r\n"
    " on\r\n"
    " (K.CD = M.KAMOKU)\r\n"
    "inner join BUNRUI B\r\n"
    " on\r\n"
    " (B.CD = K.BUNRUI)  \r\n"
    "where\r\n"
    " (M.CPU_NAME = :CPU_NAME)\r\n"
    " and\r\n"
    " (M.JIKOKU = :JIKOKU)\r\n"
    " and\r\n"
    " (M.KAIKEI_KUBUN = :KAIKEI_KUBUN2)\r\n"
    " and\r\n"
    " (B.KESSANSYO_KUBUN = 0)\r\n"
    ") ME\r\n"
    " on\r\n"
    " (ME.BUNRUI = BU.CD)\r\n"
    " and\r\n"
    " (ME.KAMOKU = KA.CD)\r\n"
    "where\r\n"
    " (BU.KESSANSYO_KUBUN = 0)\r\n"
    "group by\r\n"
    " BU.CD,\r\n"
    " BU.SYUSI_KUBUN,\r\n"
    " BU.JUNJYO,\r\n"
    " KA.CD,\r\n"
    " KA.MEISYO,\r\n"
    " KA.KAISI_NENDO,\r\n"
    " KA.SYURYO_NENDO,\r\n"
    " KA.JUNJYO\r\n"
    "having\r\n"
    " (sum(case when (ME.MM = 01) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 02) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 03) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 04) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 05) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 06) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 07) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 08) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 09) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 10) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 11) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " (sum(case when (ME.MM = 12) then ME.KINGAKU else 0 end * SGN) <> 0)\r\n"
    " or\r\n"
    " ((max(KU.KURIKOSI) is not null) and (max(KU.KURIKOSI) <> 0))\r\n"
    "order by\r\n"
    " BU.SYUSI_KUBUN,\r\n"
    " BU.JUNJYO,\r\n"
    " BU.CD,\r\n"
    " KA.JUNJYO,\r\n"
    " KA.CD");
// The year's budget amount of item 100 in one division. FillSheet writes it as the opening balance
// in C6.
const QString kKurikosiSql = QStringLiteral(
    "select\r\n"
    " KAMOKU,\r\n"
    " YOSAN as KURIKOSI \r\n"
    "from YOSAN\r\n"
    "where\r\n"
    " (NENDO = :Nendo)\r\n"
    " and \r\n"
    " (KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n"
    " and\r\n"
    " (KAMOKU = 100)");
// Same division rule as the detail book: a null start year counts as 0 and a null end year as
// 9999, and both bounds take Nendo.
const QString kKaikeiKubunSql = QStringLiteral(
    "select\r\n"
    " CD as KAIKEI_KUBUN,\r\n"
    " MEISYO ,\r\n"
    " KAISI_NENDO\r\n"
    "from KAIKEI_KUBUN\r\n"
    "where\r\n"
    " ((case when (KAISI_NENDO is null) then 0 else KAISI_NENDO end)<= :KAISI_NENDO)\r\n"
    " and\r\n"
    " ((case when (SYURYO_NENDO is null) then 9999 else SYURYO_NENDO end) >= :SYURYO_NENDO)\r\n"
    "order by CD");

} // namespace

// Sakuseibi is the day the module is made and is printed as the book's creation date. SQLDataSet1
// is given the statement query, and the book is made from the 月別集計表 template.
TExlTsukibetsuSyukeiModule::TExlTsukibetsuSyukeiModule()
    : Sakuseibi(QDate::currentDate())
    , SQLDataSet2(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet2"), SharedConnection(), kSonotaSql))
    , KurikosiSQL(std::make_unique<QueryDataSet>(QStringLiteral("KurikosiSQL"), SharedConnection(), kKurikosiSql))
    , KaikeiKubunSQL(
          std::make_unique<QueryDataSet>(QStringLiteral("KaikeiKubunSQL"), SharedConnection(), kKaikeiKubunSql))
{
    setBookmei(TemplateFolder() + QStringLiteral("月別集計表.xltx"));
    SQLDataSet1->setSql(kSyukeiSql);
}

TExlTsukibetsuSyukeiModule::~TExlTsukibetsuSyukeiModule() = default;

// Sets how the queries number months (MM). Example: for a year from 20240401 to 20250331, Simebi
// is 31, KaisiNen 2024 and Syuryozuki 3. A row dated 20240415 gets 2024*12+4+0-(2024*12+3) = 1,
// and one dated 20250331 gets 12. For a year from 20240421 to 20250420, Simebi is 20 and
// Syuryozuki 4. Then 20240421 (day 21 is past 20, so +1) and 20240520 are both month 1, and
// 20240521 is month 2.
void TExlTsukibetsuSyukeiModule::SetMonthParameters(const QString& kisyubi, const QString& kimatsubi)
{
    const int start = DateNumber(kisyubi);
    const int startDay = start % 100;
    const int startMonth = start / 100 % 100;
    // A year that starts on the 1st closes its months at their ends; one that starts on the 21st
    // closes them on the 20th, the day its last day falls on.
    Simebi = startDay == 1 ? 31 : DateNumber(kimatsubi) % 100;
    // Counted forward from the start, as the headings are: the month holding the start's day is
    // month 1 whatever the year's length or the month it starts in.
    KaisiNen = start / 10000;
    // When the start day lies past the closing day, the offset moves one month on. This matches
    // the +1 the query adds to such rows and keeps the start date in month 1. Syuryozuki2 is set
    // to 0, so the query's add-12 branch does not apply.
    Syuryozuki = startMonth - 1 + (startDay > Simebi ? 1 : 0);
    Syuryozuki2 = 0;
}

// FillBook calls this after BindParams on each query, so both queries get the same month
// numbering.
void TExlTsukibetsuSyukeiModule::bindMonths(QueryDataSet& query)
{
    Params& p = query.params();
    p.setValue(QStringLiteral("Simebi"), Simebi);
    p.setValue(QStringLiteral("KaisiNen"), KaisiNen);
    p.setValue(QStringLiteral("Syuryozuki"), Syuryozuki);
    p.setValue(QStringLiteral("Syuryozuki2"), Syuryozuki2);
}

void TExlTsukibetsuSyukeiModule::FillBook()
{
    NendoSQL->params().setValue(QStringLiteral("Nendo"), Nendo);
    {
        QueryCloser closer{*NendoSQL};
        NendoSQL->open();
        // With no base data for the year, nothing can be dated, so the error names the year.
        // Otherwise Kisyubi, Kimatsubi and NengoKubun feed the month parameters and the era title.
        if (NendoSQL->isEmpty())
            throw TsubomiError(QString::number(Nendo) + QStringLiteral("年度の基礎データが設定されていません。"));
        Kisyubi = TrimTrailingBlanks(NendoSQL->value(QStringLiteral("KISYUBI")).toString());
        Kimatsubi = TrimTrailingBlanks(NendoSQL->value(QStringLiteral("KIMATSUBI")).toString());
        NengoKubun = NendoSQL->value(QStringLiteral("NENGO_KUBUN")).toInt();
    }
    SetMonthParameters(Kisyubi, Kimatsubi);

    // Every division in force is listed, with no filter. Clearing first keeps divisions from an
    // earlier FillBook out of the list.
    m_divisions.clear();
    {
        KaikeiKubunSQL->params().setValue(QStringLiteral("KAISI_NENDO"), Nendo);
        KaikeiKubunSQL->params().setValue(QStringLiteral("SYURYO_NENDO"), Nendo);
        QueryCloser closer{*KaikeiKubunSQL};
        KaikeiKubunSQL->open();
        const int cd = KaikeiKubunSQL->requireField(QStringLiteral("KAIKEI_KUBUN"));
        const int name = KaikeiKubunSQL->requireField(QStringLiteral("MEISYO"));
        for (const Row& r : KaikeiKubunSQL->rows())
            m_divisions.push_back(Division{r.value(cd).toInt(), r.value(name).toString()});
    }
    // Sheets are named before the loop because ConnectSheet is handed the division name that
    // PrepareSheets has just put on a sheet.
    PrepareSheets();

    for (const Division& d : m_divisions) {
        KaikeiKubun = d.code;
        KaikeiKubunmei = d.name;
        BindParams(*KurikosiSQL);
        {
            QueryCloser closer{*KurikosiSQL};
            KurikosiSQL->open();
            // An empty result makes the opening balance 0 for this division.
            m_openingBalance = KurikosiSQL->isEmpty() ? 0 : KurikosiSQL->value(QStringLiteral("KURIKOSI")).toLongLong();
        }
        BindParams(*SQLDataSet1);
        bindMonths(*SQLDataSet1);
        BindParams(*SQLDataSet2);
        bindMonths(*SQLDataSet2);
        // The query names the division under two parameter names, and both are set to the current
        // division.
        SQLDataSet2->params().setValue(QStringLiteral("KAIKEI_KUBUN1"), KaikeiKubun);
        SQLDataSet2->params().setValue(QStringLiteral("KAIKEI_KUBUN2"), KaikeiKubun);
        // The closers are declared before the queries open and last until the iteration ends, so
        // both results can still be read while FillSheet writes them.
        QueryCloser statement{*SQLDataSet1};
        QueryCloser others{*SQLDataSet2};
        SQLDataSet1->open();
        SQLDataSet2->open();
        ConnectSheet(d.name);
        FillSheet();
    }
}

// Sheet 1 becomes the first division's sheet. From the second division on, sheet 1 is copied, with
// sheet k-1 as the copy's place, and sheet k is named after division k. With no divisions, nothing
// happens and FillBook writes nothing.
void TExlTsukibetsuSyukeiModule::PrepareSheets()
{
    if (m_divisions.isEmpty())
        return;
    DisplaySheet = m_divisions.first().name;
    for (int k = 1; k <= m_divisions.size(); ++k) {
        if (k > 1)
            Book->copySheet(Book->sheet(1), Book->sheet(k - 1));
        Book->sheet(k).setName(m_divisions[k - 1].name);
    }
}

// Returns, in result order, the indices of rows whose SYUSI_KUBUN equals side. An empty result or
// no matching row gives an empty list. FillSheet passes 1 for the upper blocks and 2 for the lower
// ones.
QVector<int> TExlTsukibetsuSyukeiModule::rowsOfSide(QueryDataSet& query, int side) const
{
    QVector<int> rows;
    const int field = query.requireField(QStringLiteral("SYUSI_KUBUN"));
    for (int i = 0; i < query.recordCount(); ++i) {
        if (query.rows()[i].value(field).toInt() == side)
            rows.push_back(i);
    }
    return rows;
}

void TExlTsukibetsuSyukeiModule::FillSheet()
{
    using xlsx::CellValue;

    // Title, organization and the date the book was made.
    QString year = QString::number(Nendo);
    // Dividing the era date number by 10000 leaves only its year part, which follows the era name.
    // The whole year text, era included, is then made full-width.
    if (NengoKubun != 0) {
        const EraDate era = ToEraDate(DateNumber(Kisyubi));
        year = EraNames[era.era].name.toString() + QString::number(era.date / 10000);
    }
    QString title = ToFullWidth(year) + QStringLiteral("年度 ") + CurrentOrganizationName + QStringLiteral(" 月別集計表");
    // The division suffix is added only when the year has more than one division.
    if (m_divisions.size() > 1)
        title += QStringLiteral("    (") + KaikeiKubunmei + u')';
    Sheet->range(QStringLiteral("A1")).setValue(CellValue::text(title));
    Sheet->range(QStringLiteral("A3")).setValue(CellValue::text(CurrentOrganizationName));
    QString made;
    // The era form gives the era name, era year, 年, month, 月, day and 日. Otherwise the date is
    // written as yyyy/MM/dd.
    const int today = MakeDateNumber(Sakuseibi.year(), Sakuseibi.month(), Sakuseibi.day());
    if (NengoKubun != 0) {
        const EraDate era = ToEraDate(today);
        made = EraNames[era.era].name.toString() + QString::number(era.date / 10000) + u'年'
            + QString::number(Sakuseibi.month()) + u'月' + QString::number(Sakuseibi.day()) + u'日';
    } else {
        made = Sakuseibi.toString(QStringLiteral("yyyy/MM/dd"));
    }
    Sheet->range(QStringLiteral("O3")).setValue(CellValue::text(QStringLiteral("作成日：") + made));

    // Month headings: each column is headed by the month of its closing day.
    int date = DateNumber(Kisyubi);
    // Each heading steps the start date on a month and takes the month of the day before. From
    // 20240401, the first step reaches 20240501, and the day before gives 4月. From 20240421, it
    // reaches 20240521, and the day before gives 5月. Headings go in row 4, columns 3 to 14.
    for (int i = 1; i <= 12; ++i) {
        date = AddOneMonth(date);
        const int month = PreviousDay(date) / 100 % 100;
        Sheet->cells(4, i + 2).setValue(CellValue::text(ToFullWidth(QString::number(month)) + u'月'));
    }
    Sheet->range(QStringLiteral("C6")).setValue(CellValue::number(static_cast<double>(m_openingBalance)));

    // The lower blocks first, so that rows inserted above do not move what is still to write.
    if (SQLDataSet2->recordCount() > 0) {
        // In each other-items block, a side with no rows has its two template rows hidden: rows
        // 25–26 for side 2, rows 23–24 for side 1.
        const QVector<int> expense = rowsOfSide(*SQLDataSet2, 2);
        if (!expense.isEmpty())
            writeOtherSection(25, expense);
        else
            Sheet->rows(25, 26).setHidden(true);
        const QVector<int> income = rowsOfSide(*SQLDataSet2, 1);
        if (!income.isEmpty())
            writeOtherSection(23, income);
        else
            Sheet->rows(23, 24).setHidden(true);
    } else {
        // With no other items at all, rows 19–27, the whole other-items part of the template, are
        // hidden.
        Sheet->rows(19, 27).setHidden(true);
    }
    // The side-2 statement block at row 14 is written before the side-1 block at row 7, so rows
    // added in the upper block come after the lower one is done.
    writeStatementSection(14, rowsOfSide(*SQLDataSet1, 2));
    writeStatementSection(7, rowsOfSide(*SQLDataSet1, 1));
    Sheet->range(QStringLiteral("C5")).select();
}

// Writes one side's statement rows from firstRow: the category name, the item name and twelve
// month amounts per row.
void TExlTsukibetsuSyukeiModule::writeStatementSection(int firstRow, const QVector<int>& rows)
{
    using xlsx::CellValue;
    const int n = rows.size();
    // With no rows, the block's template rows are left as they are, neither resized nor hidden.
    if (n == 0)
        return; // the template's empty rows stay
    // These fields describe the 14-column block at firstRow that EnsureDetailRows sizes for n
    // rows. They are set on every call because the two sections and writeOtherSection share them.
    KaisiRetsu = 1;
    Syuryoretsu = 14;
    RecGyo = 1;
    MeisaiGyosu = 3;
    KaisiGyo = firstRow;
    EnsureDetailRows(n);
    const QVector<Row>& data = SQLDataSet1->rows();
    const int bunrui = SQLDataSet1->requireField(QStringLiteral("BUNRUI"));
    const int bunruimei = SQLDataSet1->requireField(QStringLiteral("BUNRUIMEI"));
    const int kamokumei = SQLDataSet1->requireField(QStringLiteral("KAMOKUMEI"));
    int kingaku[12];
    for (int m = 0; m < 12; ++m)
        kingaku[m] = SQLDataSet1->requireField(QStringLiteral("KINGAKU%1").arg(m + 1));
    xlsx::CellArray values(n, 14);
    QVariant previous;
    for (int i = 0; i < n; ++i) {
        const Row& r = data[rows[i]];
        // The category name is written only on the first row or where BUNRUI differs from the row
        // above. Three items of one category show its name once. This relies on the query keeping
        // a category's items together.
        if (i == 0 || r.value(bunrui) != previous)
            values.at(i, 0) = TextCell(r.value(bunruimei));
        previous = r.value(bunrui);
        values.at(i, 1) = TextCell(r.value(kamokumei));
        for (int m = 0; m < 12; ++m)
            values.at(i, 2 + m) = NumberCell(r.value(kingaku[m]));
    }
    // One block write per section puts every value in at once, starting at column 1.
    WriteBlock(firstRow, 1, values);
}

// Writes one side's other-item rows: the item name, the carried amount and twelve month amounts.
// Each such block has two template rows. With three or more items, EnsureDetailRows is given n+1
// rows starting one row above firstRow. With one item, the second row is hidden. With two items,
// both template rows are used as they are.
void TExlTsukibetsuSyukeiModule::writeOtherSection(int firstRow, const QVector<int>& rows)
{
    const int n = rows.size();
    if (n >= 3) {
        KaisiRetsu = 1;
        Syuryoretsu = 14;
        RecGyo = 1;
        MeisaiGyosu = 3;
        KaisiGyo = firstRow - 1;
        EnsureDetailRows(n + 1);
    } else if (n == 1) {
        Sheet->rows(firstRow + 1, firstRow + 1).setHidden(true);
    }
    const QVector<Row>& data = SQLDataSet2->rows();
    const int kamokumei = SQLDataSet2->requireField(QStringLiteral("KAMOKUMEI"));
    const int kingaku0 = SQLDataSet2->requireField(QStringLiteral("KINGAKU0"));
    int kingaku[12];
    for (int m = 0; m < 12; ++m)
        kingaku[m] = SQLDataSet2->requireField(QStringLiteral("KINGAKU%1").arg(m + 1));
    xlsx::CellArray values(n, 14);
    for (int i = 0; i < n; ++i) {
        const Row& r = data[rows[i]];
        values.at(i, 0) = TextCell(r.value(kamokumei));
        // KINGAKU0, the carried amount, comes before the months and so sits in column 2, the
        // column that holds the item name in the statement blocks.
        values.at(i, 1) = NumberCell(r.value(kingaku0));
        for (int m = 0; m < 12; ++m)
            values.at(i, 2 + m) = NumberCell(r.value(kingaku[m]));
    }
    WriteBlock(firstRow, 1, values);
}

} // namespace tsubomi
