/*
 * Tests one maintenance window class in its two faces. TTekiyoMaintForm edits descriptions in
 * TEKIYO with the reading in KENSAKU_MOJI, and TAiteMaintForm edits counterparties in AITE with
 * the reading in FURIGANA. Each data row names a table, and readingOf and openWindow turn that
 * name into the reading column and the window, so one test body covers both. A GridDriver types
 * into the grid and clicks its rows, and stored() reads the table straight back with SQL. Leaving
 * an edited row is what writes it, and init seeds two rows per table so there is always another
 * row to move to.
 */
#include "GridDriver.h"

#include "foundation/db/DataModule.h"
#include "foundation/settings/KyotsuUnit.h"
#include "masters/TekiyoMaintForm.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <QtTest>

using namespace tsubomi;
using test::GridDriver;

// The description and the counterparty windows: one window class with two faces, tested side by
// side ("TEKIYO" or "AITE" in the tables).
class TestTekiyoMaint : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and dropped in cleanup, so each test row starts from a freshly seeded
    // database.
    std::unique_ptr<test::OrganizationFixture> m_fx;

    // Any name other than "TEKIYO" maps to FURIGANA.
    static QString readingOf(const QString& table) { return table == "TEKIYO" ? "KENSAKU_MOJI" : "FURIGANA"; }

    std::unique_ptr<TTekiyoMaintForm> openWindow(const QString& table)
    {
        // Held through the base class; any name other than "TEKIYO" opens TAiteMaintForm.
        std::unique_ptr<TTekiyoMaintForm> w;
        if (table == "TEKIYO")
            w = std::make_unique<TTekiyoMaintForm>();
        else
            w = std::make_unique<TAiteMaintForm>();
        w->show();
        return w;
    }

    /// Every row as stored, "text|reading", in the window's order.
    QStringList stored(const QString& table)
    {
        QStringList out;
        // Ordered by MEISYO, so two calls compare by content whatever order the window keeps its
        // rows in.
        for (const Row& r : test::query(m_fx->file, QStringLiteral("select MEISYO, %1 from %2 order by MEISYO")
                                                        .arg(readingOf(table), table))) {
            // A NULL reading is written as "null", which tells it apart from an empty string; the
            // blank case expects NULL.
            out << r.value(0).toString() + "|" + (r.value(1).isNull() ? QStringLiteral("null") : r.value(1).toString());
        }
        return out;
    }

    static int rowOf(GridDriver& g, const QString& text)
    {
        // Scans the dataset behind the grid rather than the table, so it finds rows as the window
        // holds them now; it returns -1 when no row has that text.
        for (int r = 0; r < g.ds().recordCount(); ++r) {
            if (g.ds().valueAt(r, "MEISYO").toString() == text)
                return r;
        }
        return -1;
    }

    static void goTo(GridDriver& g, const QString& text)
    {
        const int row = rowOf(g, text);
        // A missing text fails the test, with the text itself as the message.
        QVERIFY2(row >= 0, qPrintable(text));
        g.click(row);
    }

private Q_SLOTS:
    void initTestCase() { test::prepareProcess(); }

    void init()
    {
        m_fx = std::make_unique<test::OrganizationFixture>("北町会");
        // Two rows per table give a first row and another row to move to: 会費 and 電気料 in TEKIYO,
        // 北電力 and 山田商店 in AITE.
        test::execute(m_fx->file, {
                                      "insert into TEKIYO (MEISYO, KENSAKU_MOJI) values ('会費', 'かいひ')",
                                      "insert into TEKIYO (MEISYO, KENSAKU_MOJI) values ('電気料', 'でんき')",
                                      "insert into AITE (MEISYO, FURIGANA) values ('北電力', 'きたでんりょく')",
                                      "insert into AITE (MEISYO, FURIGANA) values ('山田商店', 'やまだ')",
                                  });
    }

    void cleanup()
    {
        QVERIFY2(m_fx->dialogs.unexpected().isEmpty(), qPrintable(m_fx->dialogs.unexpected().join("|")));
        m_fx.reset();
    }

    void theGridShowsTheListWithItsReadings_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("descriptions") << "TEKIYO" << "摘要設定" << QStringList{"摘要", "ふりがな"}
                                      << QStringList{"会費", "電気料"};
        QTest::newRow("counterparties") << "AITE" << "入金先／支払先 設定" << QStringList{"名称", "ふりがな"}
                                        << QStringList{"北電力", "山田商店"};
    }

    void theGridShowsTheListWithItsReadings()
    {
        QFETCH(QString, table);
        QFETCH(QString, caption);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, texts);
        auto w = openWindow(table);
        GridDriver g(*w);
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(g.titles(), titles);
        // The grid shows the seeded texts in the order listed in the data row.
        QCOMPARE(g.shown("MEISYO"), texts);
        // Both columns take the input method.
        for (const GridColumn& c : w->DBGrid1->dataModel()->columns())
            QVERIFY2(c.inputMethod == InputMethod::On, qPrintable(c.field));
    }

    void readingsAreStoredInTheirSearchForm_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reading");
        // Half-width katakana becomes hiragana: ｶｲﾋ gives かいひ.
        QTest::newRow("half-width katakana") << "AITE" << "ｶｲﾋ" << "かいひ";
        // A half-width voiced mark joins its letter (ｶﾞ gives が), and the blanks around the text
        // are trimmed.
        QTest::newRow("voiced half-width katakana") << "TEKIYO" << " ｶﾞｯｺｳ " << "がっこう";
        // Latin letters become full-width capitals.
        QTest::newRow("letters") << "AITE" << "abc" << "ＡＢＣ";
        // Description readings keep 10 characters: 13 are typed and 10 stored.
        QTest::newRow("description cut to 10") << "TEKIYO" << "あいうえおかきくけこさしす" << "あいうえおかきくけこ";
        // Counterparty readings keep 20 characters: 22 are typed and 20 stored.
        QTest::newRow("counterparty cut to 20")
            << "AITE" << "あいうえおかきくけこさしすせそたちつてとなに" << "あいうえおかきくけこさしすせそたちつてと";
        // A full-width and a half-width space trim to nothing, which is stored as NULL.
        QTest::newRow("blank") << "TEKIYO" << "\u3000 " << "null";
    }

    void readingsAreStoredInTheirSearchForm()
    {
        QFETCH(QString, table);
        QFETCH(QString, typed);
        QFETCH(QString, reading);
        auto w = openWindow(table);
        GridDriver g(*w);
        // This is the text of the grid's first row, which the typing below edits.
        const QString text = g.shown("MEISYO").first();
        QVERIFY(g.type(readingOf(table), typed));
        // Moving to row 1 leaves the edited row, and that writes it.
        g.click(1);
        QVERIFY2(m_fx->dialogs.shown().isEmpty(), qPrintable(m_fx->dialogs.texts().join("|")));
        // In both tables the grid's first row is also first by MEISYO, as the grid test shows, so
        // the first stored line is the edited row.
        QCOMPARE(stored(table).first(), text + "|" + reading);
    }

    void newTextsAreTrimmedAndCut_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // A leading U+3000 and space and a trailing space are trimmed from the text.
        QTest::newRow("description") << "TEKIYO" << "\u3000 町内清掃用品代 " << "町内清掃用品代";
        // Descriptions keep 50 characters: 55 are typed and 50 stored.
        QTest::newRow("description of 55 characters") << "TEKIYO" << QString(55, QChar(u'あ')) << QString(50, QChar(u'あ'));
        // Counterparty texts keep 10 characters: 12 are typed (11 plus 前), and the first 10 are
        // stored.
        QTest::newRow("counterparty of 12 characters") << "AITE" << "さくら町みどり商店会館" + QString("前")
                                                       << "さくら町みどり商店会";
    }

    void newTextsAreTrimmedAndCut()
    {
        QFETCH(QString, table);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        auto w = openWindow(table);
        GridDriver g(*w);
        w->TsuikaBtn->click();
        // A new row starts with the cursor in the text column.
        QCOMPARE(w->DBGrid1->selectedField(), QStringLiteral("MEISYO"));
        QVERIFY(g.type("MEISYO", typed));
        // A reading is given so that the new row is not a blank one, which would be dropped, as
        // the last test shows.
        QVERIFY(g.type(readingOf(table), "ｱ"));
        // Clicks whichever seeded row is not current: a new row at 0 goes to row 1, and a new row
        // anywhere else goes to row 0.
        g.click(g.ds().recNo() == 0 ? 1 : 0);
        QVERIFY2(m_fx->dialogs.shown().isEmpty(), qPrintable(m_fx->dialogs.texts().join("|")));
        QVERIFY2(stored(table).contains(text + "|あ"), qPrintable(stored(table).join(", ")));
        // Two seeded rows plus the new one.
        QCOMPARE(stored(table).size(), 3);
    }

    void renamingKeepsTheListFreeOfDuplicates_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("description") << "TEKIYO" << "電気料" << "会費" << "摘要が重複しています。";
        QTest::newRow("counterparty") << "AITE" << "山田商店" << "北電力" << "名称が重複しています。";
    }

    void renamingKeepsTheListFreeOfDuplicates()
    {
        QFETCH(QString, table);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        const QStringList before = stored(table);
        auto w = openWindow(table);
        GridDriver g(*w);

        // Renamed to another entry's text: refused, the row stays where it is, in editing.
        goTo(g, from);
        // Kept to prove that the refused row is still the current one afterwards.
        const int here = g.ds().recNo();
        QVERIFY(g.type("MEISYO", to));
        g.click(here == 0 ? 1 : 0);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
        QVERIFY(g.editing());
        QCOMPARE(g.ds().recNo(), here);
        // Nothing reaches the table while the duplicate is refused.
        QCOMPARE(stored(table), before);
        // Cancel drops the edit, so the next step starts from the stored rows.
        w->CancelBtn->click();

        // A new entry with that text: refused as well.
        m_fx->dialogs.clear();
        w->TsuikaBtn->click();
        // The leading blank is trimmed before the duplicate check, so this is still a duplicate.
        QVERIFY(g.type("MEISYO", " " + to));
        g.click(g.ds().recNo() == 0 ? 1 : 0);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
        w->CancelBtn->click();

        // Only the reading changed: accepted; then a free text: written under the new text.
        m_fx->dialogs.clear();
        goTo(g, from);
        // The row keeps its own text, which is not a duplicate of itself; ﾍﾞﾂ is stored as べつ.
        QVERIFY(g.type(readingOf(table), "ﾍﾞﾂ"));
        g.click(g.ds().recNo() == 0 ? 1 : 0);
        // Looked up again by text, so this step does not depend on where the written row now sits.
        goTo(g, from);
        QVERIFY(g.type("MEISYO", "新しい名前"));
        g.click(g.ds().recNo() == 0 ? 1 : 0);
        QVERIFY2(m_fx->dialogs.shown().isEmpty(), qPrintable(m_fx->dialogs.texts().join("|")));
        // Both edits were written, and none is left pending.
        QVERIFY(!g.ds().hasChanges());
        QStringList after = before;
        // Drops the stored line for `from`, whatever its reading, and adds the renamed one. Both
        // lists are sorted because the new text need not sort where the old one did.
        after.removeAt(after.indexOf(QRegularExpression("^" + from + "\\|.*")));
        after << "新しい名前|べつ";
        after.sort();
        QStringList now = stored(table);
        now.sort();
        QCOMPARE(now, after);
    }

    void aBlankTextIsRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("description") << "TEKIYO" << "摘要を入力してください。";
        QTest::newRow("counterparty") << "AITE" << "名称を入力してください。";
    }

    void aBlankTextIsRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, message);
        const QStringList before = stored(table);
        auto w = openWindow(table);
        GridDriver g(*w);
        // A new row with a reading but no text.
        w->TsuikaBtn->click();
        // A new row with a reading but no text.
        QVERIFY(g.type(readingOf(table), "ｱｲ"));
        g.click(g.ds().recNo() == 0 ? 1 : 0);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
        // After the refusal, the cursor is put back on the text column.
        QCOMPARE(w->DBGrid1->selectedField(), QStringLiteral("MEISYO"));
        w->CancelBtn->click();
        // An entry's text blanked.
        m_fx->dialogs.clear();
        g.click(0);
        // A lone U+3000 trims to a blank text.
        QVERIFY(g.type("MEISYO", "\u3000"));
        g.click(1);
        QCOMPARE(m_fx->dialogs.texts(), QStringList{message});
        // The refused row stays in editing, and the table is unchanged.
        QVERIFY(g.editing());
        QCOMPARE(stored(table), before);
        w->CancelBtn->click();
    }

    void aBlankNewRowAndDeletedRowsGoSilently_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("descriptions") << "TEKIYO";
        QTest::newRow("counterparties") << "AITE";
    }

    void aBlankNewRowAndDeletedRowsGoSilently()
    {
        QFETCH(QString, table);
        auto w = openWindow(table);
        GridDriver g(*w);
        w->TsuikaBtn->click();
        QVERIFY(g.type("MEISYO", "x"));
        // The text is typed and then blanked, so the row counts as modified even though every
        // field ends up blank.
        QVERIFY(g.type("MEISYO", " "));
        QVERIFY(g.type(readingOf(table), "\u3000"));
        QVERIFY(g.ds().isModified());
        g.click(g.ds().recNo() == 0 ? 1 : 0);
        // Leaving the row drops it without a message, and only the two seeded rows remain.
        QCOMPARE(g.ds().recordCount(), 2);
        // Ledger lines keep the text itself: entries go without any check or question.
        w->SakujyoBtn->click();
        // Two deletes remove both seeded rows, with no question shown.
        w->SakujyoBtn->click();
        QVERIFY(m_fx->dialogs.shown().isEmpty());
        QVERIFY(stored(table).isEmpty());
    }
};

QTEST_MAIN(TestTekiyoMaint)
#include "tst_tekiyomaint.moc"
