/*
 * BookFixture stacks an OrganizationFixture on a copy of the sample database, copies the built
 * book templates into its program folder, and sends made books to its own temporary folder until
 * it goes. addLines, exec and scalar all run through SharedConnection(). Each row addLines inserts
 * carries this computer's name and the fixed jikoku, with SEQ_NO counting on across calls.
 */
#pragma once

// What the book tests share: a copy of the sample organization, work rows written straight into
// W_MEISAI under a run stamp of the test's own, and a folder of their own for the books made.

#include "support/LibreOffice.h"
#include "support/TestSupport.h"

#include "foundation/db/DataModule.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/SystemUtil.h"
#include "workbooks/SpreadsheetApplication.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariant>

#include <vector>

namespace tsubomi::test {

// The three QVariant fields are bound unchanged, so a default-constructed one is passed on as an
// invalid QVariant.
struct LedgerLine {
    QString date; ///< yyyymmdd
    QString aite;
    QString tekiyo;
    QVariant kamoku;
    QVariant syunyu;
    QVariant sisyutsu;
};

class BookFixture
{
public:
    BookFixture()
        : org(QStringLiteral("北町会"), sampleDatabase())
    {
        org.program.addBookTemplates();
        // Runs in the body because the output folder is the path of books, which exists only after
        // the member list.
        setBookOutputFolder(books.path());
    }
    ~BookFixture() { setBookOutputFolder(QString()); }

    /// Work rows of one division under the fixture's run stamp.
    void addLines(int nendo, int division, const std::vector<LedgerLine>& lines)
    {
        // One statement serves every line; only its parameters change between executions.
        Statement insert(SharedConnection(),
                         QStringLiteral("insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, NENDO, KAIKEI_KUBUN, HIZUKE, "
                                        "MMDD, AITE, TEKIYO, KAMOKU, SYUNYU, SISYUTSU, KOUSIN_FLAG) values (:CPU_NAME, "
                                        ":JIKOKU, :SEQ_NO, :NENDO, :KAIKEI_KUBUN, :HIZUKE, :MMDD, :AITE, :TEKIYO, "
                                        ":KAMOKU, :SYUNYU, :SISYUTSU, 0)"));
        for (const LedgerLine& l : lines) {
            Params& p = insert.params();
            p.setValue(QStringLiteral("CPU_NAME"), GetComputerNameText());
            p.setValue(QStringLiteral("JIKOKU"), jikoku);
            // m_seq is never reset, so SEQ_NO stays unique under the one stamp across calls: two
            // calls of two lines give 1, 2, 3, 4.
            p.setValue(QStringLiteral("SEQ_NO"), ++m_seq);
            p.setValue(QStringLiteral("NENDO"), nendo);
            p.setValue(QStringLiteral("KAIKEI_KUBUN"), division);
            p.setValue(QStringLiteral("HIZUKE"), l.date);
            // The last four characters of the date: "20240415" gives "0415".
            p.setValue(QStringLiteral("MMDD"), l.date.mid(4));
            // An empty name or summary is bound as an invalid QVariant rather than as an empty
            // string.
            p.setValue(QStringLiteral("AITE"), l.aite.isEmpty() ? QVariant() : QVariant(l.aite));
            p.setValue(QStringLiteral("TEKIYO"), l.tekiyo.isEmpty() ? QVariant() : QVariant(l.tekiyo));
            p.setValue(QStringLiteral("KAMOKU"), l.kamoku);
            p.setValue(QStringLiteral("SYUNYU"), l.syunyu);
            p.setValue(QStringLiteral("SISYUTSU"), l.sisyutsu);
            insert.execute();
        }
    }

    void exec(const QString& sql)
    {
        Statement s(SharedConnection(), sql);
        s.execute();
    }

    QVariant scalar(const QString& sql)
    {
        Statement s(SharedConnection(), sql);
        const ResultSet r = s.query();
        // The first column of the first row; an invalid QVariant when the query finds no row.
        return r.rows.isEmpty() ? QVariant() : r.rows.front().value(0);
    }

    /// The books left in the output folder.
    QStringList bookFiles() const { return QDir(books.path()).entryList(QDir::Files | QDir::Hidden); }

    OrganizationFixture org;
    QTemporaryDir books;
    const QString jikoku = QStringLiteral("20240701093000");

private:
    int m_seq = 0;
};

} // namespace tsubomi::test
