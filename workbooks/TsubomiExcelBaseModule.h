#pragma once

#include "workbooks/ExcelBaseModule1.h"

#include "foundation/dataset/QueryDataSet.h"

#include <memory>

namespace tsubomi {

/// The link of a book output to the organization's database: fiscal year, run stamp, the
/// work-table key and query parameters, and the growing of a template's detail rows.
class TTsubomiExcelBaseModule : public TExcelBaseModule1
{
public:
    TTsubomiExcelBaseModule();
    ~TTsubomiExcelBaseModule() override;

    /// Fiscal year; the current one of the login until the caller sets its screen's.
    int Nendo;
    /// Run stamp "yyyymmddhhmmss" of the work rows to read; now until the caller sets its screen's.
    QString Jikoku;
    /// Owner of the work rows to read (CPU_NAME of the work-table key); this computer's name until
    /// the caller sets its screen's.
    QString CpuName;

    int KaisiGyo = 0;    ///< first sheet row of the detail area being written
    int KaisiRetsu = 0;  ///< its first column
    int Syuryoretsu = 0; ///< its last column
    int RecGyo = 1;      ///< sheet rows per record
    int MeisaiGyosu = 0; ///< records the template provides
    int KaikeiKubun = 0;
    QString KaikeiKubunmei;
    int NengoKubun = 0;

    std::unique_ptr<QueryDataSet> NendoSQL;
    std::unique_ptr<QueryDataSet> SQLDataSet1;

    /// Folder of the templates, with a trailing "/": "Template/" in the program folder.
    static QString TemplateFolder();

    /// The run, on one attachment to the database from its first query to its last.
    void RunWorkbook() override;
    void FillBook() override;
    virtual void FillSheet();
    /// CPU_NAME, JIKOKU, NENDO and KAIKEI_KUBUN, for those the query has.
    virtual void BindParams(QueryDataSet& query);
    /// Grows the detail area to n records: copies of the second record are inserted before the
    /// last one, so that the template's formulas over the area take in every record.
    virtual void EnsureDetailRows(int n);

protected:
    /// Writes a block of values from (row, column) in one call; nothing when it has no rows.
    void WriteBlock(int row, int column, const xlsx::CellArray& values);
};

/// A date text "yyyymmdd" as the number yyyymmdd; 0 when it is no number.
int DateNumber(const QString& text);

/// Closes a query when the step that opened it ends, failed or not.
struct QueryCloser {
    QueryDataSet& query;
    ~QueryCloser() { query.close(); }
};

/// A column's value as a text cell; null or an empty text is no value.
xlsx::CellValue TextCell(const QVariant& v);
/// A column's value as a number cell; null is no value.
xlsx::CellValue NumberCell(const QVariant& v);
/// A text without its trailing blanks (fixed-length columns come padded).
QString TrimTrailingBlanks(const QString& s);

} // namespace tsubomi
