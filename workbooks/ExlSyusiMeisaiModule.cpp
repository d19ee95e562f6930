/*
 * Builds the income/expense detail book from the ledger screen's work rows. FillBook reads the
 * fiscal year's dates and era setting, fixes the period and lists the divisions to write, and
 * PrepareSheets makes one sheet for each. For each division, FillBook computes the balance carried
 * into the year, opens the period's work rows, keeps the rows that pass the item filter in m_lines
 * and calls FillSheet, which writes the title, the carried line and the lines. readItems reads
 * item names and sides once into m_items, and every sheet uses them. FillSheet reads the state
 * FillBook set for the current division, so it relies on being called from that loop.
 */
#include "workbooks/ExlSyusiMeisaiModule.h"

#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/text/DateUtil.h"
#include "foundation/text/KanaUtil.h"

namespace tsubomi {

namespace {

// The work rows of this machine's run stamp and one division, dated from Kaisibi through Syuryobi
// inclusive. Dates are "yyyymmdd" strings, so string order is date order. SEQ_NO keeps rows of the
// same day in their entry order.
const QString kMeisaiSql = QStringLiteral(
    "select * from W_MEISAI\r\n"
    "where\r\n"
    " (CPU_NAME = :CPU_NAME)\r\n"
    " and\r\n"
    " (JIKOKU = :JIKOKU)\r\n"
    " and\r\n"
    " (KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n"
    " and\r\n"
    " (HIZUKE >= :Kaisibi)\r\n"
    " and\r\n"
    " (HIZUKE <= :Syuryobi)\r\n"
    "order by HIZUKE, SEQ_NO");
// Every item with its category's side. The inner join leaves out items whose category is missing,
// so readItems never knows them and their lines get no item name.
const QString kKamokuSql = QStringLiteral(
    "select\r\n"
    " K.CD,\r\n"
    " B.KESSANSYO_KUBUN,\r\n"
    " B.SYUSI_KUBUN,\r\n"
    " /*\r\n"
    " cast(case when (B.KESSANSYO_KUBUN = 1) then S.MEISYO || ' ' else '' end || K.MEISYO as varchar(15) character set UNICODE_FSS) as MEISYO,\r\n"
    " */\r\n"
    " K.MEISYO,\r\n"
    " K.BUNRUI,\r\n"
    " K.TOKUBETSU_CD\r\n"
    "from KAMOKU K\r\n"
    "inner join BUNRUI B\r\n"
    " on\r\n"
    "(B.CD = K.BUNRUI)\r\n"
    "left join SYUSI_KUBUN S\r\n"
    " on\r\n"
    " (S.CD = B.SYUSI_KUBUN)\r\n"
    "order by\r\n"
    " K.CD");
// The balance carried into the year for one division. It adds the year's budget amount of item 100
// to the year's KURIKOSI rows, counting side-1 items plus and all others minus. For example, 50000
// on a side-1 item 100 and 3000 carried on a side-2 item give 47000. Because this is a union, not
// union all, two identical source rows count once.
const QString kKurikosiSql = QStringLiteral(
    "select\r\n"
    " cast(sum(case when (BU.SYUSI_KUBUN = 1) then KU.KURIKOSI else KU.KURIKOSI * -1 end) as bigint) as KURIKOSI\r\n"
    "\r\n"
    "from\r\n"
    " (\r\n"
    " select\r\n"
    "  KAIKEI_KUBUN,\r\n"
    "  KAMOKU,\r\n"
    "  YOSAN as KURIKOSI \r\n"
    " from YOSAN\r\n"
    " where\r\n"
    "  (NENDO = :NENDO1)\r\n"
    "  and\r\n"
    "  (KAMOKU = 100)\r\n"
    " union\r\n"
    " select\r\n"
    "  KAIKEI_KUBUN,\r\n"
    "  KAMOKU,\r\n"
    "  KURIKOSI\r\n"
    " from KURIKOSI\r\n"
    " where\r\n"
    "  (NENDO = :NENDO2)\r\n"
    " ) as KU\r\n"
    "\r\n"
    "inner join KAMOKU KA\r\n"
    " on (KA.CD = KU.KAMOKU)\r\n"
    "\r\n"
    "inner join BUNRUI BU\r\n"
    " on (BU.CD = KA.BUNRUI)\r\n"
    "\r\n"
    "where\r\n"
    " (KU.KAIKEI_KUBUN = :KAIKEI_KUBUN)");
// Income and expense totals of the same work rows dated before the period's start. FillSheet uses
// them to move the year's opening balance forward to the period's first day.
const QString kZandakaSql = QStringLiteral(
    "select\r\n"
    " cast(sum(SYUNYU) as bigint) as SYUNYU,\r\n"
    " cast(sum(SISYUTSU) as bigint) as SISYUTSU\r\n"
    "from W_MEISAI W\r\n"
    "where\r\n"
    " (CPU_NAME = :CPU_NAME)\r\n"
    " and\r\n"
    " (JIKOKU = :JIKOKU)\r\n"
    " and\r\n"
    " (KAIKEI_KUBUN = :KAIKEI_KUBUN)\r\n"
    " and\r\n"
    " (HIZUKE < :Kaisibi)");
// Divisions in force in the year. A null start year counts as 0 and a null end year as 9999, so a
// division with no end year stays listed; both bounds take Nendo.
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
    "order by CD\r\n"
    "/*\r\n"
    "select distinct\r\n"
    " KAIKEI_KUBUN,\r\n"
    "cast(case when (CD = 3000) then '一般会計' else MEISYO end as varchar(10) character set UNICODE_FSS) as MEISYO\r\n"
    "from KAMOKU\r\n"
    "where\r\n"
    " (CD = 3000)\r\n"
    " or\r\n"
    " (TOKUBETSU_CD > 0)\r\n"
    "order by\r\n"
    " TOKUBETSU_CD\r\n"
    "*/");

// The item whose budget amount kKurikosiSql reads as carried in. Its name labels the carried line
// when the period starts on the year's first day.
constexpr int kItemCarriedIn = 100;

} // namespace

// All queries share the connection. SQLDataSet1 is given the ledger-row query, and the book is
// made from the 収支明細書 template.
TExlSyusiMeisaiModule::TExlSyusiMeisaiModule()
    : KamokuSQL(std::make_unique<QueryDataSet>(QStringLiteral("KamokuSQL"), SharedConnection(), kKamokuSql))
    , KurikosiSQL(std::make_unique<QueryDataSet>(QStringLiteral("KurikosiSQL"), SharedConnection(), kKurikosiSql))
    , ZandakaSQL(std::make_unique<QueryDataSet>(QStringLiteral("ZandakaSQL"), SharedConnection(), kZandakaSql))
    , KaikeiKubunSQL(
          std::make_unique<QueryDataSet>(QStringLiteral("KaikeiKubunSQL"), SharedConnection(), kKaikeiKubunSql))
{
    setBookmei(TemplateFolder() + QStringLiteral("収支明細書.xltx"));
    SQLDataSet1->setSql(kMeisaiSql);
}

TExlSyusiMeisaiModule::~TExlSyusiMeisaiModule() = default;

// Cutting trailing blanks lets an all-blank date count as empty, so FillBook falls back to the
// year's first day.
void TExlSyusiMeisaiModule::setKaisibi(const QString& date)
{
    m_kaisibi = TrimTrailingBlanks(date);
}

void TExlSyusiMeisaiModule::setSyuryobi(const QString& date)
{
    m_syuryobi = TrimTrailingBlanks(date);
}

// Loads items once per module and caches them across divisions and calls. A repeated CD keeps the
// last row read.
void TExlSyusiMeisaiModule::readItems()
{
    if (m_itemsRead)
        return;
    QueryCloser closer{*KamokuSQL};
    KamokuSQL->open();
    const int cd = KamokuSQL->requireField(QStringLiteral("CD"));
    const int name = KamokuSQL->requireField(QStringLiteral("MEISYO"));
    const int side = KamokuSQL->requireField(QStringLiteral("SYUSI_KUBUN"));
    for (const Row& r : KamokuSQL->rows())
        m_items.insert(r.value(cd).toInt(), Item{r.value(name).toString(), r.value(side).toInt()});
    m_itemsRead = true;
}

void TExlSyusiMeisaiModule::FillBook()
{
    // The fiscal year.
    NendoSQL->params().setValue(QStringLiteral("Nendo"), Nendo);
    {
        QueryCloser closer{*NendoSQL};
        NendoSQL->open();
        // With no base data for the year, the book cannot be dated, so the error carries the year
        // for the message.
        if (NendoSQL->isEmpty())
            throw TsubomiError(QString::number(Nendo) + QStringLiteral("年度の基礎データが設定されていません。"));
        Kisyubi = TrimTrailingBlanks(NendoSQL->value(QStringLiteral("KISYUBI")).toString());
        Kimatsubi = TrimTrailingBlanks(NendoSQL->value(QStringLiteral("KIMATSUBI")).toString());
        NengoKubun = NendoSQL->value(QStringLiteral("NENGO_KUBUN")).toInt();
    }
    // An empty bound takes the year's own bound, e.g. Kaisibi "" with Kisyubi 20240401 gives
    // m_first 20240401.
    m_first = m_kaisibi.isEmpty() ? Kisyubi : m_kaisibi;
    m_last = m_syuryobi.isEmpty() ? Kimatsubi : m_syuryobi;

    // The divisions of the year; with an item filter in one division, that one only.
    m_divisions.clear();
    {
        KaikeiKubunSQL->params().setValue(QStringLiteral("KAISI_NENDO"), Nendo);
        KaikeiKubunSQL->params().setValue(QStringLiteral("SYURYO_NENDO"), Nendo);
        QueryCloser closer{*KaikeiKubunSQL};
        KaikeiKubunSQL->open();
        const int cd = KaikeiKubunSQL->requireField(QStringLiteral("KAIKEI_KUBUN"));
        const int name = KaikeiKubunSQL->requireField(QStringLiteral("MEISYO"));
        // Counted before the filter, so the title's division suffix depends on how many divisions
        // the year has, not on how many are written.
        m_divisionsInYear = KaikeiKubunSQL->recordCount();
        for (const Row& r : KaikeiKubunSQL->rows()) {
            const int code = r.value(cd).toInt();
            // The filter applies only with both an item and a division set; an item filter with
            // TaisyoKubun -1 still writes every division.
            if (SiteiKamoku != 0 && TaisyoKubun != -1 && code != TaisyoKubun)
                continue;
            m_divisions.push_back(Division{code, r.value(name).toString()});
        }
    }
    PrepareSheets();

    for (const Division& d : m_divisions) {
        KaikeiKubun = d.code;
        KaikeiKubunmei = d.name;

        KurikosiSQL->params().setValue(QStringLiteral("NENDO1"), Nendo);
        KurikosiSQL->params().setValue(QStringLiteral("NENDO2"), Nendo);
        BindParams(*KurikosiSQL);
        {
            QueryCloser closer{*KurikosiSQL};
            KurikosiSQL->open();
            // No row gives 0. Both year parameters take Nendo, and the division comes from the
            // KaikeiKubun just set.
            m_openingBalance = KurikosiSQL->isEmpty() ? 0 : KurikosiSQL->value(QStringLiteral("KURIKOSI")).toLongLong();
        }

        BindParams(*SQLDataSet1);
        SQLDataSet1->params().setValue(QStringLiteral("Kaisibi"), m_first);
        SQLDataSet1->params().setValue(QStringLiteral("Syuryobi"), m_last);
        // This closer lives until the loop body ends, so the rows stay readable while FillSheet
        // writes them.
        QueryCloser lines{*SQLDataSet1};
        SQLDataSet1->open();
        readItems();
        m_lines.clear();
        // m_lines holds indices into SQLDataSet1's rows, not copies. With SiteiKamoku 0, every row
        // is kept.
        m_lines.reserve(SQLDataSet1->recordCount());
        const int kamoku = SQLDataSet1->requireField(QStringLiteral("KAMOKU"));
        for (int i = 0; i < SQLDataSet1->recordCount(); ++i) {
            if (SiteiKamoku == 0 || SQLDataSet1->rows()[i].value(kamoku).toInt() == SiteiKamoku)
                m_lines.push_back(i);
        }
        // The sheet is looked up by the division name that PrepareSheets gave it.
        ConnectSheet(d.name);
        FillSheet();
    }
}

// Sheet 1 of the template becomes the first division's sheet. From the second division on, sheet 1
// is copied, with sheet k-1 as the copy's place, so sheet k carries division k's name. With no
// divisions, nothing is renamed and FillBook writes no sheet.
void TExlSyusiMeisaiModule::PrepareSheets()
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

// These fields describe the detail block from row 6, columns 1–6, that EnsureDetailRows sizes for
// the n kept lines before anything is written.
void TExlSyusiMeisaiModule::FillSheet()
{
    using xlsx::CellValue;
    const int n = m_lines.size();
    KaisiGyo = 6;
    KaisiRetsu = 1;
    Syuryoretsu = 6;
    RecGyo = 1;
    MeisaiGyosu = 3;
    EnsureDetailRows(n);

    // Title: the year (in the era when the year is kept so), the organization, the division.
    QString year = QString::number(Nendo);
    if (NengoKubun != 0) {
        const EraDate era = ToEraDate(DateNumber(Kisyubi));
        // Dividing the era date number by 10000 leaves only its year part, which follows the era
        // name.
        year = EraNames[era.era].name.toString() + QString::number(era.date / 10000);
    }
    QString title = year + QStringLiteral("年度 ") + CurrentOrganizationName + QStringLiteral(" 収支明細書");
    if (m_divisionsInYear > 1)
        title += QStringLiteral("    (") + KaikeiKubunmei + u')';
    Sheet->range(QStringLiteral("A2")).setValue(CellValue::text(title));

    if (SiteiKamoku != 0) {
        readItems();
        const auto it = m_items.constFind(SiteiKamoku);
        if (it != m_items.constEnd()) {
            // Only a side-2 item puts -1 in B1; a side-1 item leaves the template's value there.
            if (it->side == 2)
                Sheet->range(QStringLiteral("B1")).setValue(CellValue::number(-1));
            Sheet->range(QStringLiteral("A3")).setValue(CellValue::text(it->name));
        }
        // G4 is cleared whenever an item filter is set, even for an item code missing from
        // m_items.
        Sheet->range(QStringLiteral("G4")).setValue(CellValue::text(QString()));
    }

    // The period is shown only when it is narrower than the year; "yyyymmdd" strings compare as
    // dates.
    if (m_first > Kisyubi || m_last < Kimatsubi)
        Sheet->range(QStringLiteral("G3"))
            .setValue(CellValue::text(FormatDateForSheet(m_first, NengoKubun) + QStringLiteral(" ～ ")
                                      + FormatDateForSheet(m_last, NengoKubun)));

    // The carried line is written only without an item filter. Its date is the day before the
    // period, e.g. 20240331 for a period from 20240401.
    if (SiteiKamoku == 0) {
        // The line carried into the period.
        Sheet->range(QStringLiteral("A5"))
            .setValue(CellValue::text(FormatDateForSheet(QString::number(PreviousDay(DateNumber(m_first))), NengoKubun)));
        qint64 balance = m_openingBalance;
        // A period starting after the year's first day carries the year's balance plus the earlier
        // rows' net. For example, 100000 carried with 30000 in and 45000 out before the start
        // gives 85000.
        if (m_first != Kisyubi) {
            Sheet->range(QStringLiteral("C5")).setValue(CellValue::text(QStringLiteral("繰越")));
            ZandakaSQL->params().setValue(QStringLiteral("Kaisibi"), m_first);
            BindParams(*ZandakaSQL);
            QueryCloser closer{*ZandakaSQL};
            ZandakaSQL->open();
            if (!ZandakaSQL->isEmpty())
                balance += ZandakaSQL->value(QStringLiteral("SYUNYU")).toLongLong()
                    - ZandakaSQL->value(QStringLiteral("SISYUTSU")).toLongLong();
        } else {
            readItems();
            // When item 100 is unknown, the label falls back to 前年度繰越.
            const auto it = m_items.constFind(kItemCarriedIn);
            Sheet->range(QStringLiteral("C5"))
                .setValue(CellValue::text(it != m_items.constEnd() ? it->name : QStringLiteral("前年度繰越")));
        }
        Sheet->range(QStringLiteral("G5")).setValue(CellValue::number(static_cast<double>(balance)));
    }

    // The lines: a date only where it changes; texts as texts, amounts as numbers.
    const QVector<Row>& rows = SQLDataSet1->rows();
    const int hizuke = SQLDataSet1->requireField(QStringLiteral("HIZUKE"));
    const int aite = SQLDataSet1->requireField(QStringLiteral("AITE"));
    const int tekiyo = SQLDataSet1->requireField(QStringLiteral("TEKIYO"));
    const int kamoku = SQLDataSet1->requireField(QStringLiteral("KAMOKU"));
    const int syunyu = SQLDataSet1->requireField(QStringLiteral("SYUNYU"));
    const int sisyutsu = SQLDataSet1->requireField(QStringLiteral("SISYUTSU"));
    xlsx::CellArray values(n, 6);
    QString previous;
    for (int i = 0; i < n; ++i) {
        const Row& r = rows[m_lines[i]];
        const QString date = r.value(hizuke).toString();
        // A date is written only on a sheet's first line or where it differs from the line above,
        // so a day's later lines leave column A empty.
        if (i == 0 || date != previous)
            values.at(i, 0) = CellValue::text(FormatDateForSheet(date, NengoKubun));
        previous = date;
        values.at(i, 1) = TextCell(r.value(aite));
        values.at(i, 2) = TextCell(r.value(tekiyo));
        const auto item = m_items.constFind(r.value(kamoku).toInt());
        // The name is written only for a known, non-null item code; otherwise the cell stays
        // empty.
        if (item != m_items.constEnd() && !r.value(kamoku).isNull())
            values.at(i, 3) = TextCell(item->name);
        values.at(i, 4) = NumberCell(r.value(syunyu));
        values.at(i, 5) = NumberCell(r.value(sisyutsu));
    }
    // All n lines go to the sheet in one block from row 6, column 1, the block EnsureDetailRows
    // sized above.
    WriteBlock(KaisiGyo, KaisiRetsu, values);
    Sheet->range(QStringLiteral("A5")).select();
}

} // namespace tsubomi
