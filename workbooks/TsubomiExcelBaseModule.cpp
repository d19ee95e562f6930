/*
 * Base of the book outputs that read the organization's database. The constructor sets the run
 * defaults (the current fiscal year, a run stamp of now and this computer's name) and creates the
 * fiscal-year query and the main line query on the shared connection. RunWorkbook keeps one
 * connection attachment across the whole base run and turns database errors into a message for the
 * user. FillBook binds and opens SQLDataSet1 and then calls FillSheet, which subclasses fill. Free
 * helpers turn column values into cells.
 */
#include "workbooks/TsubomiExcelBaseModule.h"

#include "foundation/db/DataModule.h"
#include "foundation/db/FbApi.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QCoreApplication>
#include <QDateTime>

namespace tsubomi {

namespace {

const QString kNendoSql = QStringLiteral("select * from NENDO\r\nwhere\r\n (NENDO = :Nendo)");

} // namespace

int DateNumber(const QString& text)
{
    bool ok = false;
    // Surrounding blanks are ignored: " 123 " gives 123, while "" or "abc" gives 0.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

xlsx::CellValue TextCell(const QVariant& v)
{
    const QString s = v.isNull() ? QString() : v.toString();
    // Null and an empty text both become an empty cell, so no empty string is ever written.
    return s.isEmpty() ? xlsx::CellValue() : xlsx::CellValue::text(s);
}

xlsx::CellValue NumberCell(const QVariant& v)
{
    return v.isNull() ? xlsx::CellValue() : xlsx::CellValue::number(v.toDouble());
}

QString TrimTrailingBlanks(const QString& s)
{
    qsizetype n = s.size();
    // Only trailing whitespace is removed; leading blanks stay.
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

TTsubomiExcelBaseModule::TTsubomiExcelBaseModule()
    : Nendo(CurrentFiscalYear)
    , Jikoku(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
    , CpuName(GetComputerNameText())
    , NendoSQL(std::make_unique<QueryDataSet>(QStringLiteral("NendoSQL"), SharedConnection(), kNendoSql))
    , SQLDataSet1(std::make_unique<QueryDataSet>(QStringLiteral("SQLDataSet1"), SharedConnection()))
{
}

TTsubomiExcelBaseModule::~TTsubomiExcelBaseModule() = default;

QString TTsubomiExcelBaseModule::TemplateFolder()
{
    return programFolder() + QStringLiteral("Template/");
}

void TTsubomiExcelBaseModule::RunWorkbook()
{
    // Between two queries no data set is open, and the connection would close and open again.
    Connection::Use use(SharedConnection());
    try {
        TExcelBaseModule1::RunWorkbook();
    } catch (const DbError& e) {
        // The engine speaks English: the user is told first what did not happen.
        throw TsubomiError(QStringLiteral("帳票を作成できませんでした。データベースからの集計を失敗しました。\r\n\r\n") + e.message());
    }
}

void TTsubomiExcelBaseModule::FillBook()
{
    BindParams(*SQLDataSet1);
    // The closer closes the query whether FillSheet returns normally or throws.
    QueryCloser closer{*SQLDataSet1};
    SQLDataSet1->open();
    FillSheet();
}

void TTsubomiExcelBaseModule::FillSheet()
{
}

void TTsubomiExcelBaseModule::BindParams(QueryDataSet& query)
{
    Params& p = query.params();
    // Only parameters that the query text declares are set, so one method serves queries with
    // different parameter sets.
    if (p.contains(QStringLiteral("CPU_NAME")))
        p.setValue(QStringLiteral("CPU_NAME"), CpuName);
    if (p.contains(QStringLiteral("JIKOKU")))
        p.setValue(QStringLiteral("JIKOKU"), Jikoku);
    if (p.contains(QStringLiteral("NENDO")))
        p.setValue(QStringLiteral("NENDO"), Nendo);
    if (p.contains(QStringLiteral("KAIKEI_KUBUN")))
        p.setValue(QStringLiteral("KAIKEI_KUBUN"), KaikeiKubun);
}

void TTsubomiExcelBaseModule::EnsureDetailRows(int n)
{
    // Nothing is inserted when the template already has enough records. With k=6, r=1, m=3 and
    // n=5: first=8 and last=6+1*(5-3+2)-1=9, so rows 8–9 are inserted before the old last record
    // and filled with copies of row 7, the second record, and the area becomes rows 6–10, five
    // records.
    if (n > MeisaiGyosu) {
        const int r = RecGyo;
        const int k = KaisiGyo;
        const int m = MeisaiGyosu;
        const int first = k + 2 * r;
        const int last = k + r * (n - m + 2) - 1;
        Sheet->select();
        Sheet->rows(first, last).insertRows();
        Sheet->rows(k + r, k + 2 * r - 1).copyRows();
        Sheet->rows(first, last).select();
        Sheet->paste();
    }
    // Pending events are processed during a long fill; this is skipped when no QCoreApplication
    // exists.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TTsubomiExcelBaseModule::WriteBlock(int row, int column, const xlsx::CellArray& values)
{
    // A block of no rows would reach above its first row: nothing is written.
    if (values.rows() <= 0 || values.columns() <= 0)
        return;
    // The range spans values.rows() × values.columns() cells from (row, column); for example, a
    // 3×2 array at (6, 1) fills A6:B8.
    xlsx::Range(*Sheet, row, column, row + values.rows() - 1, column + values.columns() - 1).setValues(values);
}

} // namespace tsubomi
