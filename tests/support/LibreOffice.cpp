/*
 * Converts spreadsheet books with a headless soffice that always runs against one temporary
 * profile, and reads the results back as text. The constructor checks that soffice exists, reads
 * its major.minor version and seeds the profile with it, and only then marks the object valid;
 * sheets() and toPdf() do nothing on an invalid object. Both go through convert(), which leaves
 * soffice's stderr in failure() as the only hint, since callers judge success by the files that
 * appear. sheets() writes each batch to a new csvN folder under the work directory and parses
 * every CSV file there into a SheetText.
 */
#include "LibreOffice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace tsubomi::test {

namespace {

// Splits CSV text into rows of fields: a doubled quote inside quotes is one quote, commas and
// newlines inside quotes stay in the field, and a carriage return outside quotes is dropped.
// Example: a,"x""y" followed by a newline gives one row {a, x"y}.
QVector<QStringList> parseCsv(const QString& text)
{
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // Whether the current line has begun; it lets a last line without a final newline count, while
    // a trailing newline adds no empty row, so "a,b" with or without a newline after it gives one
    // row.
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            row << field;
            field.clear();
            any = true;
        } else if (c == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else if (c != u'\r') {
            field += c;
            any = true;
        }
    }
    if (any) {
        row << field;
        rows << row;
    }
    return rows;
}

} // namespace

// Column letters count in base 26 with A as 1: "AB" is 1*26+2 = 28, index 27. Lower case, "$"
// signs, row 0 or a row past the export give an empty string, and so does a column past the row's
// length, through value().
QString SheetText::cell(const QString& a1) const
{
    static const QRegularExpression re(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    const auto m = re.match(a1);
    if (!m.hasMatch())
        return {};
    int col = 0;
    for (QChar ch : m.captured(1))
        col = col * 26 + (ch.unicode() - u'A' + 1);
    const int row = m.captured(2).toInt();
    if (row < 1 || row > rows.size())
        return {};
    return rows[row - 1].value(col - 1);
}

LibreOffice::LibreOffice()
{
    // Without soffice the object stays invalid, with the reason in failure().
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        m_failure = QStringLiteral("soffice is not installed (tools/install-deps.sh installs it)");
        return;
    }
    QProcess version;
    version.start(QStringLiteral("soffice"), {QStringLiteral("--version")});
    version.waitForFinished(60000);
    const QString out = QString::fromUtf8(version.readAllStandardOutput());
    // The first digits.digits run in the output is taken, so "24.2.1" gives 24 and 2 and the
    // profile records 24.2.
    const auto m = QRegularExpression(QStringLiteral("(\\d+)\\.(\\d+)")).match(out);
    if (!m.hasMatch()) {
        m_failure = QStringLiteral("soffice --version said: ") + out;
        return;
    }
    // A profile that believes it has met this version before skips the first-start work.
    QDir().mkpath(m_profile.path() + QStringLiteral("/user"));
    QFile xcu(m_profile.path() + QStringLiteral("/user/registrymodifications.xcu"));
    xcu.open(QIODevice::WriteOnly);
    xcu.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                             "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                             "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                             "oor:op=\"fuse\"><value>%1.%2</value></prop></item>\n"
                             "</oor:items>\n")
                  .arg(m.captured(1), m.captured(2))
                  .toUtf8());
    xcu.close();
    // Valid only when both temporary folders were made as well.
    m_valid = m_profile.isValid() && m_work.isValid();
}

bool LibreOffice::convert(const QStringList& books, const QString& filter, const QString& outFolder)
{
    QProcess p;
    // soffice takes the profile as a file URL, not as a plain path.
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     filter, QStringLiteral("--outdir"), outFolder};
    args << books;
    p.start(QStringLiteral("soffice"), args);
    // Three minutes per batch; on timeout the process is killed and reaped so that no soffice
    // outlives the call.
    if (!p.waitForFinished(180000)) {
        m_failure = QStringLiteral("soffice did not finish");
        p.kill();
        p.waitForFinished();
        return false;
    }
    // soffice exits 0 even when it failed: the callers look for the files.
    m_failure = QString::fromUtf8(p.readAllStandardError());
    return true;
}

QVector<QMap<QString, SheetText>> LibreOffice::sheets(const QStringList& books, bool formulas)
{
    QVector<QMap<QString, SheetText>> result(books.size());
    if (!m_valid)
        return result;
    // A new folder per call keeps CSV files of earlier batches from being read as this batch's
    // sheets.
    const QString out = m_work.path() + QStringLiteral("/csv%1").arg(++m_batch);
    QDir().mkpath(out);
    // The one varying option chooses between formula texts (true) and computed values (false).
    const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,%1,false,-1")
                               .arg(formulas ? QStringLiteral("true") : QStringLiteral("false"));
    if (!convert(books, filter, out))
        return result;
    const QStringList files = QDir(out).entryList({QStringLiteral("*.csv")}, QDir::Files);
    for (int i = 0; i < books.size(); ++i) {
        // Each sheet's file is named after the book, a dash and the sheet, so for book "x.xlsx"
        // the file "x-Data.csv" is sheet "Data": mid skips "x-" and drops the four characters of
        // ".csv".
        const QString base = QFileInfo(books[i]).completeBaseName() + u'-';
        for (const QString& f : files) {
            if (!f.startsWith(base))
                continue;
            QFile file(out + u'/' + f);
            file.open(QIODevice::ReadOnly);
            const QString sheet = f.mid(base.size(), f.size() - base.size() - 4);
            result[i][sheet].rows = parseCsv(QString::fromUtf8(file.readAll()));
        }
    }
    return result;
}

QString LibreOffice::toPdf(const QString& book, const QString& outFolder)
{
    if (!m_valid || !convert({book}, QStringLiteral("pdf"), outFolder))
        return {};
    // The PDF takes the book's base name; its presence is the only proof that the conversion
    // worked.
    const QString pdf = outFolder + u'/' + QFileInfo(book).completeBaseName() + QStringLiteral(".pdf");
    return QFile::exists(pdf) ? pdf : QString();
}

} // namespace tsubomi::test
