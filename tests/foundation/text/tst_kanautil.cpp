/*
 * Data-driven Qt tests pin down the text conversions in KanaUtil: widening and narrowing of ASCII
 * and half-width katakana, katakana to hiragana, blank trimming, cutting to a length, digit key
 * filtering, and the combined reading normalizer. Each `_data` method builds rows of input and
 * expected output, and its paired slot fetches one row and compares the result of a single call.
 * Two loop tests sweep whole character ranges to prove that narrowing undoes widening.
 * QTEST_APPLESS_MAIN runs everything without a QApplication, so none of these calls may need a
 * GUI.
 */
#include "foundation/text/KanaUtil.h"

#include <QTest>

using namespace tsubomi;

// Qt runs each private slot in declaration order, calling a `_data` slot first to fill the rows
// for the slot of the same name without the suffix.
class TestKanaUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toFullWidth_data();
    void toFullWidth();
    void toHalfWidth_data();
    void toHalfWidth();
    void asciiRoundTrip();
    void halfWidthKanaRoundTrip();
    void toHiragana_data();
    void toHiragana();
    void trimAllBlanks_data();
    void trimAllBlanks();
    void trimRightTo_data();
    void trimRightTo();
    void digitKeyAccepted_data();
    void digitKeyAccepted();
    void normalizeReading_data();
    void normalizeReading();
};

void TestKanaUtil::toFullWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A half-width kana followed by a half-width voiced mark becomes one code point, so ｶﾞ (two
    // characters) turns into ガ (one), while the ASCII blank widens to the ideographic blank
    // U+3000.
    QTest::newRow("kana, blank and letters") << QStringLiteral("ｶﾞｯｺｳ ABC") << QStringLiteral("ガッコウ\u3000ＡＢＣ");
    QTest::newRow("digits and lower case") << QStringLiteral("az09") << QStringLiteral("ａｚ０９");
    QTest::newRow("ASCII range ends") << QStringLiteral("!~") << QStringLiteral("！～");
    // Three ASCII characters do not take their FF01-block forms: the double quote becomes the
    // right double quotation mark U+201D, and the next two rows send the apostrophe to U+2019 and
    // the backslash to the full-width yen sign U+FFE5.
    QTest::newRow("double quote") << QStringLiteral("\"") << QStringLiteral("\u201D");
    QTest::newRow("apostrophe") << QStringLiteral("'") << QStringLiteral("\u2019");
    QTest::newRow("backslash") << QStringLiteral("\\") << QStringLiteral("\uFFE5");
    QTest::newRow("other punctuation") << QStringLiteral("#$%&()*+,-./:;<=>?@[]^_`{|}")
                                       << QStringLiteral("＃＄％＆（）＊＋，－．／：；＜＝＞？＠［］＾＿｀｛｜｝");
    QTest::newRow("half-width punctuation") << QStringLiteral("｡｢｣､･ｰ") << QStringLiteral("。「」、・ー");
    QTest::newRow("small kana") << QStringLiteral("ｧｨｩｪｫｬｭｮｯ") << QStringLiteral("ァィゥェォャュョッ");
    QTest::newRow("ka row voiced") << QStringLiteral("ｶﾞｷﾞｸﾞｹﾞｺﾞ") << QStringLiteral("ガギグゲゴ");
    QTest::newRow("sa row voiced") << QStringLiteral("ｻﾞｼﾞｽﾞｾﾞｿﾞ") << QStringLiteral("ザジズゼゾ");
    QTest::newRow("ta row voiced") << QStringLiteral("ﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞ") << QStringLiteral("ダヂヅデド");
    QTest::newRow("ha row voiced") << QStringLiteral("ﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞ") << QStringLiteral("バビブベボ");
    QTest::newRow("ha row semi-voiced") << QStringLiteral("ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ") << QStringLiteral("パピプペポ");
    QTest::newRow("vu") << QStringLiteral("ｳﾞ") << QStringLiteral("ヴ");
    QTest::newRow("plain rows") << QStringLiteral("ｱｶｻﾀﾅﾊﾏﾔﾗﾜｦﾝ") << QStringLiteral("アカサタナハマヤラワヲン");
    QTest::newRow("marks alone") << QStringLiteral("ﾞﾟ") << QStringLiteral("゛゜");
    // A mark joins only a kana that has a voiced or semi-voiced form; otherwise the pair stays two
    // characters and the mark is widened alone to U+309B or U+309C, as in ｱﾞ to ア゛.
    QTest::newRow("vowel with voiced mark") << QStringLiteral("ｱﾞ") << QStringLiteral("ア゛");
    QTest::newRow("wa with voiced mark") << QStringLiteral("ﾜﾞ") << QStringLiteral("ワ゛");
    QTest::newRow("ka with semi-voiced mark") << QStringLiteral("ｶﾟ") << QStringLiteral("カ゜");
    QTest::newRow("small tsu with voiced mark") << QStringLiteral("ｯﾞ") << QStringLiteral("ッ゛");
    // Only one mark joins a kana: ﾊﾞ joins to バ and the extra ﾟ is widened by itself.
    QTest::newRow("second mark stays alone") << QStringLiteral("ﾊﾞﾟ") << QStringLiteral("バ゜");
    // Joining is done only for half-width pairs; a mark after an already full-width kana is
    // widened but not merged.
    QTest::newRow("mark after full-width kana") << QStringLiteral("カﾞ") << QStringLiteral("カ゛");
    // The last character has no follower, so the look-ahead for a mark must stop at the end of the
    // text.
    QTest::newRow("letter last in text") << QStringLiteral("ﾃｽﾄ") << QStringLiteral("テスト");
    // Tab, CR, LF and DEL lie outside the printable range 0x21 to 0x7E and pass through unchanged.
    QTest::newRow("control characters stay") << QStringLiteral("a\tb\r\n\u007F") << QStringLiteral("ａ\tｂ\r\n\u007F");
    QTest::newRow("full width, hiragana, kanji stay") << QStringLiteral("Ａあガ会計　")
                                                      << QStringLiteral("Ａあガ会計　");
    // A null string in must give a string equal to the null string out.
    QTest::newRow("empty") << QString() << QString();
}

void TestKanaUtil::toFullWidth()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ToFullWidth(text), expected);
}

void TestKanaUtil::toHalfWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The reverse of the first widening row: ガ splits back into ｶ plus ﾞ and U+3000 narrows to an
    // ASCII blank.
    QTest::newRow("kana, blank and letters") << QStringLiteral("ガッコウ\u3000ＡＢＣ") << QStringLiteral("ｶﾞｯｺｳ ABC");
    QTest::newRow("digits and lower case") << QStringLiteral("ａｚ０９") << QStringLiteral("az09");
    // Both the typographic forms and the FF02, FF07 and FF3C forms narrow to the same ASCII, so
    // narrowing is many-to-one even though widening picks one target.
    QTest::newRow("quote, apostrophe, yen") << QStringLiteral("\u201D\u2019\uFFE5") << QStringLiteral("\"'\\");
    QTest::newRow("full-width forms of quote etc.") << QStringLiteral("＂＇＼") << QStringLiteral("\"'\\");
    QTest::newRow("punctuation") << QStringLiteral("。「」、・ー～") << QStringLiteral("｡｢｣､･ｰ~");
    QTest::newRow("voiced") << QStringLiteral("ガザダバ") << QStringLiteral("ｶﾞｻﾞﾀﾞﾊﾞ");
    QTest::newRow("semi-voiced") << QStringLiteral("パピプペポ") << QStringLiteral("ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ");
    QTest::newRow("vu") << QStringLiteral("ヴ") << QStringLiteral("ｳﾞ");
    QTest::newRow("marks") << QStringLiteral("゛゜") << QStringLiteral("ﾞﾟ");
    QTest::newRow("small kana") << QStringLiteral("ァィゥェォャュョッ") << QStringLiteral("ｧｨｩｪｫｬｭｮｯ");
    // Katakana with no half-width counterpart are left as they are rather than decomposed.
    QTest::newRow("kana without half-width form stay") << QStringLiteral("ヵヶヮヰヱヷ")
                                                       << QStringLiteral("ヵヶヮヰヱヷ");
    QTest::newRow("hiragana and kanji stay") << QStringLiteral("がっこう会計") << QStringLiteral("がっこう会計");
    QTest::newRow("half width stays") << QStringLiteral("ｱA1 ") << QStringLiteral("ｱA1 ");
    // Only the closing quotation marks narrow; U+201C and U+2018 have no ASCII target here.
    QTest::newRow("typographic opening quotes stay") << QStringLiteral("\u201C\u2018")
                                                     << QStringLiteral("\u201C\u2018");
}

void TestKanaUtil::toHalfWidth()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ToHalfWidth(text), expected);
}

void TestKanaUtil::asciiRoundTrip()
{
    // Every printable ASCII character from blank 0x20 to tilde 0x7E must widen to exactly one
    // different character and narrow back to itself; the blank's partner is U+3000.
    for (char16_t c = 0x20; c <= 0x7E; ++c) {
        const QString half(QChar{c});
        const QString full = ToFullWidth(half);
        QCOMPARE(full.size(), 1);
        QVERIFY2(full != half, qPrintable(half));
        QCOMPARE(ToHalfWidth(full), half);
    }
}

// Every half-width katakana alone and with each mark: ToHalfWidth undoes ToFullWidth.
void TestKanaUtil::halfWidthKanaRoundTrip()
{
    // 0xFF61 to 0xFF9F is the half-width block of punctuation, kana, the long sound mark and both
    // marks, so every pairing of any of them with either mark is tried.
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
        for (const QString& tail : {QString(), QStringLiteral("ﾞ"), QStringLiteral("ﾟ")}) {
            const QString half = QChar{c} + tail;
            const QString full = ToFullWidth(half);
            // Widening may join two characters into one but never grows the text, so ｶﾞ of length
            // 2 may give ガ of length 1 and never more.
            QVERIFY2(full.size() <= half.size(), qPrintable(QString::number(c, 16)));
            for (const QChar f : full)
                QVERIFY2(f.unicode() < 0xFF61, qPrintable(QString::number(c, 16)));
            // For a pair that cannot join, such as ｱﾞ giving ア゛, the round trip still holds
            // because ゛ narrows to ﾞ.
            QCOMPARE(ToHalfWidth(full), half);
        }
    }
}

void TestKanaUtil::toHiragana_data()
{
    QTest::addColumn<QString>("text");
    // When the flag is set the text is widened first, so half-width kana and their marks take part
    // in the shift to hiragana.
    QTest::addColumn<bool>("halfWidthToo");
    QTest::addColumn<QString>("expected");

    QTest::newRow("katakana") << QStringLiteral("カタカナ") << false << QStringLiteral("かたかな");
    // ァ U+30A1 and ヶ U+30F6 are the ends of the shifted range; each maps to the hiragana 0x60
    // below it, ぁ and ゖ.
    QTest::newRow("range ends") << QStringLiteral("ァヶ") << false << QStringLiteral("ぁゖ");
    QTest::newRow("voiced and vu") << QStringLiteral("ガパヴ") << false << QStringLiteral("がぱゔ");
    // ヷ lies past ヶ, and ー, ・ and ゛ have no hiragana partner, so all stay katakana-block
    // characters.
    QTest::newRow("beyond range stays") << QStringLiteral("ヷー・゛") << false << QStringLiteral("ヷー・゛");
    QTest::newRow("half width stays without flag") << QStringLiteral("ｶﾞｯｺｳ") << false << QStringLiteral("ｶﾞｯｺｳ");
    QTest::newRow("half width with flag") << QStringLiteral("ｶﾞｯｺｳ") << true << QStringLiteral("がっこう");
    QTest::newRow("semi-voiced with flag") << QStringLiteral("ﾊﾟﾝ") << true << QStringLiteral("ぱん");
    QTest::newRow("vu with flag") << QStringLiteral("ｳﾞ") << true << QStringLiteral("ゔ");
    // ﾜﾞ widens to ワ゛ because ワ has no voiced form; only ワ then shifts, leaving わ゛.
    QTest::newRow("pair without voiced form") << QStringLiteral("ﾜﾞ") << true << QStringLiteral("わ゛");
    // The widened long sound mark ー is outside the shifted range and is kept.
    QTest::newRow("long sound mark with flag") << QStringLiteral("ｶｰﾄﾞ") << true << QStringLiteral("かーど");
    QTest::newRow("mark alone with flag") << QStringLiteral("ﾞ") << true << QStringLiteral("゛");
    // The flag widens kana only; ASCII letters, digits and the blank keep their width.
    QTest::newRow("ASCII not widened") << QStringLiteral("AB ｱ1") << true << QStringLiteral("AB あ1");
    QTest::newRow("mixed widths") << QStringLiteral("ヤマダﾀﾛｳ") << true << QStringLiteral("やまだたろう");
    QTest::newRow("hiragana and kanji stay") << QStringLiteral("やま田") << true << QStringLiteral("やま田");
}

void TestKanaUtil::toHiragana()
{
    QFETCH(QString, text);
    QFETCH(bool, halfWidthToo);
    QFETCH(QString, expected);
    QCOMPARE(ToHiragana(text, halfWidthToo), expected);
}

void TestKanaUtil::trimAllBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Blanks here are the ASCII blank and U+3000, removed from both ends only.
    QTest::newRow("spaces") << QStringLiteral("  abc  ") << QStringLiteral("abc");
    QTest::newRow("mixed blanks, inner kept") << QStringLiteral("\u3000 a b\u3000c \u3000")
                                              << QStringLiteral("a b\u3000c");
    QTest::newRow("only blanks") << QStringLiteral(" \u3000 ") << QString();
    // Tab is not a blank for this function, so the text comes back untouched.
    QTest::newRow("tabs are not blanks") << QStringLiteral("\tabc\t") << QStringLiteral("\tabc\t");
    QTest::newRow("nothing to trim") << QStringLiteral("山田") << QStringLiteral("山田");
    QTest::newRow("empty") << QString() << QString();
}

void TestKanaUtil::trimAllBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimAllBlanks(text), expected);
}

void TestKanaUtil::trimRightTo_data()
{
    QTest::addColumn<QString>("text");
    // maxChars is a count of UTF-16 units, not of bytes or display columns.
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");

    QTest::newRow("trailing blanks") << QStringLiteral("abc   ") << 10 << QStringLiteral("abc");
    QTest::newRow("leading blanks kept") << QStringLiteral("  abc") << 10 << QStringLiteral("  abc");
    QTest::newRow("cut") << QStringLiteral("abcdef") << 3 << QStringLiteral("abc");
    // Trailing blanks go before the cut; here "ab" is shorter than 3 and no cut happens.
    QTest::newRow("trim before cut") << QStringLiteral("ab      ") << 3 << QStringLiteral("ab");
    QTest::newRow("exact length") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
    // The blank kept at the end of "ab " shows the right trim happens before the cut, not after
    // it.
    QTest::newRow("cut leaves inner blank") << QStringLiteral("ab cd") << 3 << QStringLiteral("ab ");
    QTest::newRow("Japanese counts characters") << QStringLiteral("あいうえお") << 2 << QStringLiteral("あい");
    // Unlike TrimAllBlanks, the right trim also drops CR and LF.
    QTest::newRow("trailing line break") << QStringLiteral("abc\r\n") << 10 << QStringLiteral("abc");
    // The emoji takes two UTF-16 units; a limit of 2 would end on its high surrogate, so the whole
    // pair is dropped and only "a" is left.
    QTest::newRow("surrogate pair not split") << QStringLiteral("a\U0001F600") << 2 << QStringLiteral("a");
    QTest::newRow("surrogate pair kept whole") << QStringLiteral("a\U0001F600") << 3 << QStringLiteral("a\U0001F600");
    // A limit of zero or below yields an empty string rather than failing.
    QTest::newRow("zero") << QStringLiteral("abc") << 0 << QString();
    QTest::newRow("negative") << QStringLiteral("abc") << -1 << QString();
    QTest::newRow("only blanks") << QStringLiteral("   ") << 10 << QString();
}

void TestKanaUtil::trimRightTo()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    QCOMPARE(TrimRightTo(text, maxChars), expected);
}

void TestKanaUtil::digitKeyAccepted_data()
{
    // Only the ASCII digits 0 to 9 and backspace 0x08 are accepted; every other character,
    // including Enter and signs, is refused.
    QTest::addColumn<QChar>("ch");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0") << QChar(u'0') << true;
    QTest::newRow("9") << QChar(u'9') << true;
    QTest::newRow("backspace") << QChar(0x0008) << true;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("plus") << QChar(u'+') << false;
    QTest::newRow("decimal point") << QChar(u'.') << false;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("blank") << QChar(u' ') << false;
    QTest::newRow("Enter") << QChar(u'\r') << false;
    // Digits from other scripts are refused too, so acceptance is not a general Unicode digit
    // test.
    QTest::newRow("full-width digit") << QChar(0xFF10) << false;
    QTest::newRow("Arabic-Indic digit") << QChar(0x0663) << false;
}

void TestKanaUtil::digitKeyAccepted()
{
    QFETCH(QChar, ch);
    QFETCH(bool, accepted);
    QCOMPARE(DigitKeyAccepted(ch), accepted);
}

void TestKanaUtil::normalizeReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");

    QTest::newRow("half-width kana and letters") << QStringLiteral(" ｶﾞｯｺｳ abc ") << 10
                                                 << QStringLiteral("がっこう\u3000ＡＢＣ");
    QTest::newRow("ideographic blanks trimmed") << QStringLiteral("\u3000ヤマダ\u3000") << 10
                                                << QStringLiteral("やまだ");
    // Letters that are already full width are upper-cased as well.
    QTest::newRow("full-width lower case") << QStringLiteral("ａｂｃ") << 10 << QStringLiteral("ＡＢＣ");
    QTest::newRow("digits widened") << QStringLiteral("abc123") << 20 << QStringLiteral("ＡＢＣ１２３");
    QTest::newRow("cut to column") << QStringLiteral("ヤマダタロウ") << 3 << QStringLiteral("やまだ");
    // Six half-width characters join into three full-width ones before the cut, so a limit of 3
    // keeps all three syllables.
    QTest::newRow("pairs joined before cut") << QStringLiteral("ｶﾞｷﾞｸﾞ") << 3 << QStringLiteral("がぎぐ");
    // The leading blanks are trimmed before the cut; otherwise they would fill the three places.
    QTest::newRow("trimmed before cut") << QStringLiteral("   ﾔﾏﾀﾞ") << 3 << QStringLiteral("やまだ");
    QTest::newRow("hiragana stays") << QStringLiteral("やまだ") << 10 << QStringLiteral("やまだ");
    // The apostrophe and backslash take the same targets as in ToFullWidth, U+2019 and U+FFE5,
    // while letters are widened and upper-cased.
    QTest::newRow("quote and backslash") << QStringLiteral("o'k\\") << 10 << QStringLiteral("Ｏ\u2019Ｋ\uFFE5");
    // Text made only of blanks normalizes to an empty string.
    QTest::newRow("blank") << QStringLiteral(" \u3000") << 10 << QString();
}

void TestKanaUtil::normalizeReading()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    QCOMPARE(NormalizeReading(text, maxChars), expected);
}

// Builds main() without constructing a QApplication, which suits these pure string functions.
QTEST_APPLESS_MAIN(TestKanaUtil)

#include "tst_kanautil.moc"
