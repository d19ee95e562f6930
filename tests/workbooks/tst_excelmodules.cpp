// The book framework: the run sequence, the growing of detail rows, the query parameters, the
// output folder, and the registration form.
#include "BookFixture.h"

#include "foundation/dataset/QueryDataSet.h"
#include "foundation/platform/Errors.h"
#include "workbooks/ExlTourokuYousiModule.h"
#include "workbooks/TsubomiExcelBaseModule.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <utime.h>

using namespace tsubomi;
using namespace tsubomi::test;
using xlsx::CellValue;

namespace {

/// A template with records of two rows from row 3 (3-4, 5-6 the pattern, 7-8) and their total
/// below, on a sheet "Data" after a sheet "Cover".
QString makeTemplate(const QString& path)
{
    // Column A of rows 3 to 8 holds "template r", so each row's origin shows after growing; C5
    // holds the pattern record's formula and B9 the total over all records.
    auto book = xlsx::Workbook::createBlank(xlsx::CellFormat{});
    xlsx::Worksheet& cover = book->sheet(1);
    cover.setName("Cover");
    xlsx::Worksheet& data = book->addSheet("Data");
    for (int r = 3; r <= 8; ++r)
        data.setValue(r, 1, CellValue::text(QString("template %1").arg(r)));
    data.setValue(5, 3, CellValue::formula("=B5*2"));
    data.setValue(9, 2, CellValue::formula("=SUM(B3:B8)"));
    book->saveAs(path, true);
    return path;
}

// The SHA-256 of the file's bytes, used to prove a file was left unchanged.
QByteArray digest(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A module whose FillBook grows the template's records to `records` and notes the calculation mode
// while filling and when released; with `fail` it throws after the growing, before the cover is
// written.
class GrowingModule : public TTsubomiExcelBaseModule
{
public:
    int records = 0;
    bool fail = false;
    bool filled = false;
    bool manualWhileFilling = false;
    // Starts true so that only a DisconnectAll meeting a book in automatic calculation makes it
    // false.
    bool manualAtEnd = true;

    void FillBook() override
    {
        filled = true;
        manualWhileFilling = Book->manualCalculation();
        ConnectSheet("Data");
        // These match makeTemplate: records from row 3, two rows each, three of them in the
        // template.
        KaisiGyo = 3;
        RecGyo = 2;
        MeisaiGyosu = 3;
        EnsureDetailRows(records);
        Sheet->range("B3").setValue(CellValue::number(records));
        if (fail)
            throw TsubomiError("書けません");
        Book->sheet("Cover").range("A1").setValue(CellValue::text("表紙"));
    }
    void DisconnectAll() override
    {
        if (Book)
            manualAtEnd = Book->manualCalculation();
        TTsubomiExcelBaseModule::DisconnectAll();
    }
};

} // namespace

class TestExcelModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void detailRows_data();
    void detailRows();
    void templateOrBook_data();
    void templateOrBook();
    void sheetShownAtTheEnd();
    void failureWhileFilling();
    void startFailure();
    void bindParams();
    void oldBooksGo();
    void registrationForm();

private:
    std::unique_ptr<BookFixture> m_f;
    QString m_template;
};

void TestExcelModules::initTestCase()
{
    prepareProcess();
    m_f = std::make_unique<BookFixture>();
    m_template = makeTemplate(m_f->org.program.path() + "grow.xltx");
}

// The template holds three records in rows 3 to 8 with the total in row 9. Each record past three
// adds two rows: four records move the total to row 11 over B3:B10, and ten add 14 rows, putting
// it in row 23 over B3:B22. No records leave the total in row 9.
void TestExcelModules::detailRows_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("totalRow");
    QTest::addColumn<QString>("total");
    QTest::newRow("none") << 0 << 9 << "=SUM(B3:B8)";
    QTest::newRow("as many as the template has") << 3 << 9 << "=SUM(B3:B8)";
    QTest::newRow("one more") << 4 << 11 << "=SUM(B3:B10)";
    QTest::newRow("ten") << 10 << 23 << "=SUM(B3:B22)";
}

void TestExcelModules::detailRows()
{
    QFETCH(int, records);
    QFETCH(int, totalRow);
    QFETCH(QString, total);
    GrowingModule m;
    m.setBookmei(m_template);
    m.records = records;
    m.Execute();
    auto book = xlsx::Workbook::load(m.shownBook());
    xlsx::Worksheet& s = book->sheet("Data");
    QCOMPARE(s.formula(totalRow, 2), total);
    // The first record, copies of the second, the last record.
    QCOMPARE(s.value(4, 1).toText(), QString("template 4"));
    // The last record's first row; for four records it is 9, so rows 7-8 are the one copy of the
    // pattern and C7 reads =B7*2.
    const int last = totalRow - 2;
    QCOMPARE(s.value(last, 1).toText(), QString("template 7"));
    QCOMPARE(s.value(last + 1, 1).toText(), QString("template 8"));
    // Every pair from row 7 up to the last record is a copy of the pattern rows 5-6, its formula
    // moved to its own row.
    for (int r = 7; r < last; r += 2) {
        QCOMPARE(s.value(r, 1).toText(), QString("template 5"));
        QCOMPARE(s.value(r + 1, 1).toText(), QString("template 6"));
        QCOMPARE(s.formula(r, 3), QString("=B%1*2").arg(r));
    }
}

void TestExcelModules::templateOrBook_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("asTemplate");
    // Whether a source is a template goes by its extension without regard to case, and .XLT counts
    // as well as .xltx.
    QTest::newRow("xlt upper case") << ".XLT" << true;
    QTest::newRow("xltx") << ".xltx" << true;
    QTest::newRow("Xltx") << ".Xltx" << true;
    QTest::newRow("book") << ".xlsx" << false;
}

void TestExcelModules::templateOrBook()
{
    QFETCH(QString, extension);
    QFETCH(bool, asTemplate);
    const QString path = m_f->org.program.path() + "Template/Grow" + extension;
    // QFile::copy does not overwrite, so a copy left by an earlier row is removed first.
    QFile::remove(path);
    QVERIFY(QFile::copy(m_template, path));
    const QByteArray before = digest(path);
    GrowingModule m;
    m.setBookmei(path);
    m.records = 5;
    m.Execute();
    QCOMPARE(digest(path), before); // the template itself stays as it was
    // The shown book's name starts with the template's base name, then "_".
    QCOMPARE(QFileInfo(m.shownBook()).completeBaseName().section('_', 0, 0), QString("Grow"));
    // Templates, .XLT ones too, come out as .xltx; books come out as .xlsx.
    QCOMPARE(m.shownBook().endsWith(".xltx"), asTemplate);
    QCOMPARE(m.shownBook().endsWith(".xlsx"), !asTemplate);
    const QByteArray types = [&] {
        QFile f(m.shownBook());
        f.open(QIODevice::ReadOnly);
        return QByteArray::fromStdString(xlsx::Package::fromBytes(f.readAll(), "x").part("[Content_Types].xml"));
    }();
    // The package's content types name a template main part only when the source was a template.
    QCOMPARE(types.contains("template.main+xml"), asTemplate);
}

void TestExcelModules::sheetShownAtTheEnd()
{
    GrowingModule m;
    m.setBookmei(m_template);
    m.setSheetmei("Cover");
    // setSheetmei sets DisplaySheet; Execute then leaves that sheet active, though FillBook
    // connected "Data" last.
    QCOMPARE(m.DisplaySheet, QString("Cover"));
    m.Execute();
    auto book = xlsx::Workbook::load(m.shownBook());
    QCOMPARE(book->activeSheet()->name(), QString("Cover"));
    QCOMPARE(book->sheet("Cover").value(1, 1).toText(), QString("表紙"));
}

void TestExcelModules::failureWhileFilling()
{
    m_f->org.dialogs.openedFiles.clear();
    const QStringList before = m_f->bookFiles();
    GrowingModule m;
    m.setBookmei(m_template);
    // More records than the template has, so the failure comes after rows were added.
    m.records = 6;
    m.fail = true;
    try {
        m.Execute();
        QFAIL("the failure did not reach the caller");
    } catch (const TsubomiError& e) {
        QCOMPARE(e.message(), QString("書けません"));
    }
    QVERIFY(m.manualWhileFilling);
    QVERIFY(!m.manualAtEnd); // calculation back to automatic, also after the failure
    // The book is released, none is shown or opened, the output folder's files are as before, and
    // every beginBusy was matched.
    QVERIFY(!m.Book);
    QVERIFY(m.shownBook().isEmpty());
    QCOMPARE(m_f->bookFiles(), before);
    QVERIFY(m_f->org.dialogs.openedFiles.isEmpty());
    QCOMPARE(m_f->org.dialogs.busyDepth(), 0);
}

void TestExcelModules::startFailure()
{
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The output folder would lie under a plain file, so it cannot be made and the start fails.
    setBookOutputFolder(dir.path() + "/file/books");
    GrowingModule m;
    m.setBookmei(m_template);
    try {
        m.Execute();
        // The output folder is restored on both paths before any check, since QFAIL returns from
        // the test at once.
        setBookOutputFolder(m_f->books.path());
        QFAIL("the start did not fail");
    } catch (const TsubomiError& e) {
        setBookOutputFolder(m_f->books.path());
        QVERIFY2(e.message().startsWith("Excelの起動を失敗しました。\r\n\r\n"), qPrintable(e.message()));
        QVERIFY2(e.message().contains(dir.path() + "/file/books"), qPrintable(e.message()));
    }
    // The start failure comes before FillBook is ever called.
    QVERIFY(!m.filled);
}

void TestExcelModules::bindParams()
{
    TTsubomiExcelBaseModule m;
    m.Nendo = 2031;
    m.Jikoku = "20310401120000";
    m.KaikeiKubun = 7;
    QueryDataSet q("q", SharedConnection(),
                   "select * from W_MEISAI where CPU_NAME = :cpu_name and JIKOKU = :Jikoku and NENDO = :nendo "
                   "and KAIKEI_KUBUN = :KAIKEI_KUBUN and HIZUKE >= :Kaisibi");
    q.params().setValue("Kaisibi", "20310401");
    // BindParams fills CPU_NAME, JIKOKU, NENDO and KAIKEI_KUBUN from the module though the SQL
    // spells them :cpu_name, :Jikoku and :nendo, and leaves Kaisibi, set beforehand, as it was.
    m.BindParams(q);
    QCOMPARE(q.params().value("CPU_NAME").toString(), GetComputerNameText());
    QCOMPARE(q.params().value("JIKOKU").toString(), QString("20310401120000"));
    QCOMPARE(q.params().value("NENDO").toInt(), 2031);
    QCOMPARE(q.params().value("KAIKEI_KUBUN").toInt(), 7);
    QCOMPARE(q.params().value("Kaisibi").toString(), QString("20310401"));
    QueryDataSet none("none", SharedConnection(), "select * from KANRI");
    m.BindParams(none); // a query without these parameters takes none
}

void TestExcelModules::oldBooksGo()
{
    QTemporaryDir dir;
    setBookOutputFolder(dir.path());
    auto make = [&](const QString& name, int daysOld) {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        struct utimbuf times;
        // Access and modification times both set daysOld days back.
        times.actime = times.modtime = QDateTime::currentDateTime().addDays(-daysOld).toSecsSinceEpoch();
        utime(QFile::encodeName(path).constData(), &times);
    };
    make("収支明細書_old.xltx", 8);
    make("収支明細書_open.xltx", 30);
    make(".~lock.収支明細書_open.xltx#", 0);
    make("月別集計表_new.xltx", 6);
    // The list expected afterwards shows the rule: the book 8 days old goes; the one 6 days old
    // stays, as does a 30-day-old book beside a lock file ".~lock.NAME#", and the lock file
    // itself.
    PurgeOldBooks();
    setBookOutputFolder(m_f->books.path());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{".~lock.収支明細書_open.xltx#", "収支明細書_open.xltx", "月別集計表_new.xltx"}));
}

void TestExcelModules::registrationForm()
{
    m_f->org.dialogs.openedFiles.clear();
    // The form lives in the program's Template folder, which BookFixture filled.
    const QString form = TExlTourokuYousiModule::FormPath();
    QCOMPARE(form, m_f->org.program.path() + "Template/科目分類／科目登録用紙.xlsx");
    const QByteArray before = digest(form);
    // Constructing the module is all it takes to open the form through the dialog service.
    TExlTourokuYousiModule open;
    QCOMPARE(m_f->org.dialogs.openedFiles, QStringList{form}); // the form itself, not a copy
    QCOMPARE(digest(form), before);

    LibreOffice office;
    QVERIFY2(office.isValid(), qPrintable(office.failure()));
    // Computed values, not formulas; QMap keys come back in sorted order.
    const auto sheets = office.sheets(form, false);
    QCOMPARE(sheets.keys(), (QStringList{"科目(集計項目)", "科目分類"}));
    QCOMPARE(sheets.value("科目分類").cell("A1"), QString("科目分類　登録用紙"));
    QCOMPARE(sheets.value("科目分類").cell("B5"), QString("分類名"));
    QCOMPARE(sheets.value("科目(集計項目)").cell("D5"), QString("科目名"));

    // With the form gone, construction throws an error that names its path.
    QFile::remove(form);
    try {
        TExlTourokuYousiModule missing;
        QFAIL("a missing form was opened");
    } catch (const TsubomiError& e) {
        QVERIFY2(e.message().contains(form), qPrintable(e.message()));
    }
}

// A test program without a GUI; QTest's main runs the private slots in declaration order,
// initTestCase first.
QTEST_GUILESS_MAIN(TestExcelModules)
#include "tst_excelmodules.moc"
