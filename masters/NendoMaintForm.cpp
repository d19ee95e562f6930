/*
 * Maintains the NENDO row of one fiscal year on top of the base entry form, which loads and saves
 * it through SQLDataSet1 and ClientDataSet1. It adds field labels and ranges, a first-day handler
 * that moves the last day, and date checks before posting. On save it copies the officers to their
 * YOSAN_ twins while the year has no budget. The copy button reads the previous year's row through
 * ZennenSQL and derives the new period from that row's last day. It then rebuilds the date lines,
 * advances year numbers inside comment texts through RenewYearLabel and FoldedText, and copies the
 * remaining columns unchanged. InportBtn is enabled only in the edit state.
 */
#include "masters/NendoMaintForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"
#include "foundation/text/DateUtil.h"
#include "foundation/text/KanaUtil.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace tsubomi
{

// The main and previous-year queries use the same text and differ only in the Nendo value they are
// run with.
const QString TNendoMaintForm::kMainSql = QStringLiteral("select * from NENDO\r\nwhere\r\n (NENDO = :Nendo)");
const QString TNendoMaintForm::kZennenSql = QStringLiteral("select * from NENDO\r\nwhere\r\n (NENDO = :Nendo)");
// Only emptiness matters, so the check reads at most one budget row.
const QString TNendoMaintForm::kYosanCheckSql
    = QStringLiteral("select first 1 * from YOSAN\r\nwhere\r\n (NENDO = :Nendo)");

namespace
{

    // U+3000, the full-width blank, which may stand between a year and 年 in the statement texts.
    constexpr char16_t kIdeographicSpace = u'\u3000';

    const QString& notUsedHint()
    {
        static const QString s = QStringLiteral("この項目は使用していないので入力しなくても問題ありません。");
        return s;
    }

    const QString& dateHint()
    {
        static const QString s = QStringLiteral("年は西暦４桁で入力してください。");
        return s;
    }

    const QString& titleHint()
    {
        static const QString s = QStringLiteral("決算書に出力する役職名を入力します。");
        return s;
    }

    const QString& nameHint()
    {
        static const QString s = QStringLiteral("決算書に出力する氏名を入力します。");
        return s;
    }

    /// The officer columns that a copy also writes to their budget-statement twins (YOSAN_ + name).
    const QStringList& officerColumns()
    {
        static const QStringList s = { QStringLiteral("YAKUSYOKU"), QStringLiteral("DAIHYOSYA"),
            QStringLiteral("KAIKEI_YAKUSYOKU"), QStringLiteral("KAIKEI1"), QStringLiteral("KAIKEI2") };
        return s;
    }

    // For example, KAIKEI1 becomes YOSAN_KAIKEI1.
    QString budgetTwin(const QString& officerColumn)
    {
        return QStringLiteral("YOSAN_") + officerColumn;
    }

    QString trimRight(const QString& text)
    {
        // With the text's own length as the limit, nothing is cut by length. Date texts go through
        // this before they are checked or compared.
        return TrimRightTo(text, static_cast<int>(text.size()));
    }

    QString fullWidthNumber(int n)
    {
        // For example, 2024 becomes "２０２４".
        return ToFullWidth(QString::number(n));
    }

    QString eraName(int era)
    {
        // era indexes EraNames directly, so it must be a value that ToEraDate returned.
        return EraNames[era].name.toString();
    }

    /// A text in its full-width form, with for every character of that form the position of the
    /// character(s) of the original it came from, so that a match found in the full-width form can be
    /// replaced in the original. A half-width kana with its voiced mark becomes one character.
    struct FoldedText {
        // The full-width form that searches run against.
        QString text;
        QVector<int> origin; // origin[i]: start of text[i] in the original; origin[size] = original size

        explicit FoldedText(const QString& original)
        {
            const QStringView view(original);
            int i = 0;
            while (i < original.size()) {
                // The last character has no partner, so it is always folded alone.
                if (i + 1 < original.size()) {
                    const QString pair = ToFullWidth(view.mid(i, 2));
                    // Two characters that fold into one, such as a half-width kana followed by its
                    // voiced mark, are consumed together. For "ｶﾞ年", text becomes "ガ年" and origin
                    // becomes [0, 2, 3].
                    if (pair.size() == 1) {
                        text += pair;
                        origin << i;
                        i += 2;
                        continue;
                    }
                }
                text += ToFullWidth(view.mid(i, 1));
                origin << i;
                ++i;
            }
            // Closing entry, so that replaced can read origin[to] when to is the size of text.
            origin << static_cast<int>(original.size());
        }

        /// The original with the characters that make up text[from, to) replaced.
        QString replaced(const QString& original, int from, int to, const QString& replacement) const
        {
            // With "ｶﾞ年", from 1 and to 2, this keeps left(2), inserts replacement and keeps
            // mid(3). The replacement is inserted as given, so half-width digits in the original
            // come back full-width.
            return original.left(origin[from]) + replacement + original.mid(origin[to]);
        }
    };

    QString withoutIdeographicSpaces(QString s)
    {
        // Only U+3000 is removed; ordinary spaces still make the compared span differ from the
        // year.
        s.remove(QChar(kIdeographicSpace));
        return s;
    }

    QLabel* fieldLabel(const QString& text, const QString& hint, QWidget* buddy, const char* name, QWidget* parent)
    {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QLatin1String(name));
        label->setToolTip(hint);
        // The buddy lets the caption's mnemonic move the focus to the box.
        label->setBuddy(buddy);
        return label;
    }

} // namespace

TNendoMaintForm::TNendoMaintForm(QWidget* parent)
    : TTsubomiBaseForm2(parent)
    , ZennenSQL(std::make_unique<QueryDataSet>(QStringLiteral("ZennenSQL"), SharedConnection(), kZennenSql))
    , YosanCheckSQL(std::make_unique<QueryDataSet>(QStringLiteral("YosanCheckSQL"), SharedConnection(), kYosanCheckSql))
{
    setObjectName(QStringLiteral("NendoMaintForm"));
    setWindowTitle(QStringLiteral("年度別基礎データ設定"));
    SQLDataSet1->setSql(kMainSql);

    // Labels used in messages, the period's range and the first day's own handler.
    ClientDataSet& cds = *ClientDataSet1;
    const std::pair<const char*, const char*> labels[] = {
        { "NENDO", "会計年度" },
        { "KI", "期" },
        { "KISYUBI", "期首日付" },
        { "KIMATSUBI", "期末日付" },
        { "DANTAIMEI", "団体名" },
        { "YAKUSYOKU", "代表者役職" },
        { "DAIHYOSYA", "代表者氏名" },
        { "YUBIN", "〒番号" },
        { "JYUSYO", "所在地" },
        { "TEL", "所在地" },
        { "FAX", "所在地" },
        { "KAIKEI_YAKUSYOKU", "会計役職" },
        { "KAIKEI1", "会計担当者" },
        { "KAIKEI2", "会計担当者" },
        { "KANSA_YAKUSYOKU", "会計監査役職" },
        { "KANSA1", "会計監査担当者" },
        { "KANSA2", "会計監査担当者" },
        { "NENGO_KUBUN", "日付表示区分" },
    };
    for (const auto& [field, label] : labels)
        cds.defineField(QLatin1String(field)).displayLabel = QString::fromUtf8(label);
    Field& ki = cds.defineField(QStringLiteral("KI"));
    ki.minValue = 0;
    ki.maxValue = 999;
    // Typed KISYUBI text goes through ClientDataSet1KISYUBISetText, which may also rewrite
    // KIMATSUBI.
    cds.defineField(QStringLiteral("KISYUBI")).onSetText
        = [this](DataSet& ds, const QString& text) { ClientDataSet1KISYUBISetText(ds, text); };
    // A new row gets its defaults from ClientDataSet1NewRecord.
    cds.onNewRecord = [this](ClientDataSet& ds) { ClientDataSet1NewRecord(ds); };

    // Controls are made in tab order.
    auto makeEdit = [this](const char* name, const QString& hint, int maxLength, bool inputMethod) {
        auto* e = new DBEdit(GroupBox1);
        e->setObjectName(QLatin1String(name));
        e->setToolTip(hint);
        // A length of 0 sets no limit here. The date and postal boxes are bounded by their edit
        // masks instead.
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        e->bind(DataSource1, QLatin1String(name));
        // The input method is on only for boxes that take Japanese titles, names and the address.
        e->setAttribute(Qt::WA_InputMethodEnabled, inputMethod);
        return e;
    };

    GroupBox2 = new QGroupBox(QStringLiteral("年度基礎情報"), GroupBox1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    KI = makeEdit("KI", notUsedHint(), 2, false);
    KISYUBI = makeEdit("KISYUBI", dateHint(), 0, false);
    // The mask's ";0" keeps the slashes out of the stored value, which leaves the 8-digit yyyymmdd
    // text that DateText also produces.
    KISYUBI->setEditMask(QStringLiteral("9999/99/99;0;_"));
    KIMATSUBI = makeEdit("KIMATSUBI", dateHint(), 0, false);
    KIMATSUBI->setEditMask(QStringLiteral("9999/99/99;0;_"));

    GroupBox3 = new QGroupBox(QStringLiteral("団体基礎情報"), GroupBox1);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    YUBIN = makeEdit("YUBIN", notUsedHint(), 0, false);
    // Here ";1" keeps the hyphen in the stored postal code.
    YUBIN->setEditMask(QStringLiteral("999\\-9999;1;_"));
    JYUSYO = makeEdit("JYUSYO", notUsedHint(), 30, true);
    TEL = makeEdit("TEL", notUsedHint(), 20, false);
    FAX = makeEdit("FAX", notUsedHint(), 20, false);
    YAKUSYOKU = makeEdit("YAKUSYOKU", titleHint(), 10, true);
    DAIHYOSYA = makeEdit("DAIHYOSYA", nameHint(), 10, true);
    KAIKEI_YAKUSYOKU = makeEdit("KAIKEI_YAKUSYOKU", titleHint(), 10, true);
    KAIKEI1 = makeEdit("KAIKEI1", nameHint(), 10, true);
    KAIKEI2 = makeEdit("KAIKEI2", nameHint(), 10, true);
    KANSA_YAKUSYOKU = makeEdit("KANSA_YAKUSYOKU", titleHint(), 10, true);
    KANSA1 = makeEdit("KANSA1", nameHint(), 10, true);
    KANSA2 = makeEdit("KANSA2", nameHint(), 10, true);

    // The values 0 and 1 are NENGO_KUBUN values: 0 prints western years, and any other value
    // prints era years.
    DBRadioGroup1 = new DBRadioGroup(QStringLiteral("年表示方法"),
        { QStringLiteral("西暦で表示"), QStringLiteral("和暦で表示") }, { 0, 1 }, GroupBox1);
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    DBRadioGroup1->setToolTip(QStringLiteral("帳票の年をどちらで表示するか指定します。"));
    DBRadioGroup1->bind(DataSource1, QStringLiteral("NENGO_KUBUN"));

    InportBtn = new QPushButton(QStringLiteral("前年度ﾃﾞｰﾀｺﾋﾟｰ"), GroupBox1);
    InportBtn->setObjectName(QStringLiteral("InportBtn"));
    InportBtn->setToolTip(QStringLiteral("前年度の情報をコピーします。(日付は自動計算します)"));
    // Keeps the copy button from becoming the button that Enter presses.
    InportBtn->setAutoDefault(false);
    connect(InportBtn, &QPushButton::clicked, this, &TNendoMaintForm::InportBtnClick);

    // Layout.
    auto* periodGrid = new QGridLayout(GroupBox2);
    periodGrid->addWidget(fieldLabel(QStringLiteral("期"), notUsedHint(), KI, "LabelKI", GroupBox2), 0, 0);
    periodGrid->addWidget(KI, 0, 1);
    periodGrid->addWidget(fieldLabel(QStringLiteral("期首日付"), dateHint(), KISYUBI, "LabelKISYUBI", GroupBox2), 1, 0);
    periodGrid->addWidget(KISYUBI, 1, 1);
    periodGrid->addWidget(
        fieldLabel(QStringLiteral("期末日付"), dateHint(), KIMATSUBI, "LabelKIMATSUBI", GroupBox2), 2, 0);
    periodGrid->addWidget(KIMATSUBI, 2, 1);
    periodGrid->setColumnStretch(2, 1);
    // The widest date text plus 16 pixels for the frame and margins.
    const int dateWidth = KISYUBI->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 16;
    KI->setFixedWidth(KI->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 16);
    KISYUBI->setFixedWidth(dateWidth);
    KIMATSUBI->setFixedWidth(dateWidth);

    auto* orgGrid = new QGridLayout(GroupBox3);
    int row = 0;
    auto addRow = [&](const QString& caption, const QString& hint, const char* labelName, DBEdit* first,
                      DBEdit* second = nullptr) {
        orgGrid->addWidget(fieldLabel(caption, hint, first, labelName, GroupBox3), row, 0);
        if (second) {
            orgGrid->addWidget(first, row, 1);
            orgGrid->addWidget(second, row, 2);
            // One label serves the pair; the second box carries its text for screen readers.
            second->setAccessibleName(caption);
        } else {
            // A single box spans both input columns.
            orgGrid->addWidget(first, row, 1, 1, 2);
        }
        ++row;
    };
    addRow(QStringLiteral("〒番号"), notUsedHint(), "LabelYUBIN", YUBIN);
    addRow(QStringLiteral("所在地"), notUsedHint(), "LabelJYUSYO", JYUSYO);
    addRow(QStringLiteral("ＴＥＬ"), notUsedHint(), "LabelTEL", TEL);
    addRow(QStringLiteral("ＦＡＸ"), notUsedHint(), "LabelFAX", FAX);
    addRow(QStringLiteral("代表者役職"), QString(), "LabelYAKUSYOKU", YAKUSYOKU);
    addRow(QStringLiteral("代表者氏名"), QString(), "LabelDAIHYOSYA", DAIHYOSYA);
    addRow(QStringLiteral("会計役職"), QString(), "LabelKAIKEI_YAKUSYOKU", KAIKEI_YAKUSYOKU);
    addRow(QStringLiteral("会計担当者"), QString(), "LabelKAIKEI", KAIKEI1, KAIKEI2);
    addRow(QStringLiteral("会計監査役職"), QString(), "LabelKANSA_YAKUSYOKU", KANSA_YAKUSYOKU);
    addRow(QStringLiteral("会計監査担当"), QString(), "LabelKANSA", KANSA1, KANSA2);
    YUBIN->setFixedWidth(YUBIN->fontMetrics().horizontalAdvance(QStringLiteral("000-0000")) + 16);
    // Ten full-width M's fit the 10-character limit of the title and name boxes.
    const int nameWidth = JYUSYO->fontMetrics().horizontalAdvance(QStringLiteral("ＭＭＭＭＭＭＭＭＭＭ")) + 16;
    for (DBEdit* e : { YAKUSYOKU, DAIHYOSYA, KAIKEI_YAKUSYOKU, KAIKEI1, KAIKEI2, KANSA_YAKUSYOKU, KANSA1, KANSA2 })
        e->setMinimumWidth(nameWidth);
    JYUSYO->setMinimumWidth(2 * nameWidth);

    auto* area = new QVBoxLayout(GroupBox1);
    auto* top = new QHBoxLayout;
    top->addWidget(GroupBox2, 1);
    top->addWidget(DBRadioGroup1);
    area->addLayout(top);
    area->addWidget(GroupBox3);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(InportBtn);
    area->addLayout(bottom);

    // EnterEditState enables the button, and EnterSelectState disables it again.
    InportBtn->setEnabled(false);
}

TNendoMaintForm::~TNendoMaintForm()
{
    // Close errors are swallowed because a destructor must not throw.
    try {
        ZennenSQL->close();
        YosanCheckSQL->close();
    } catch (...) {
    }
}

void TNendoMaintForm::EnterSelectState()
{
    TTsubomiBaseForm2::EnterSelectState();
    // The base state change runs first, and the copy button is then turned off. The copy is
    // offered only while a row is being edited.
    InportBtn->setEnabled(false);
}

void TNendoMaintForm::EnterEditState()
{
    InportBtn->setEnabled(true);
    TTsubomiBaseForm2::EnterEditState();
}

void TNendoMaintForm::ClientDataSet1NewRecord(ClientDataSet& ds)
{
    // A new row starts at the current fiscal year, with the organisation's name cut to the column,
    // era-style years (1) and both zero-print flags set to 1.
    ds.setValue(QStringLiteral("NENDO"), GetFiscalYear());
    setFittedText(QStringLiteral("DANTAIMEI"), CurrentOrganizationName);
    ds.setValue(QStringLiteral("NENGO_KUBUN"), 1);
    ds.setValue(QStringLiteral("YOSAN_ZERO_PRINT"), 1);
    ds.setValue(QStringLiteral("KESSAN_ZERO_PRINT"), 1);
}

void TNendoMaintForm::ClientDataSet1KISYUBISetText(DataSet& ds, const QString& text)
{
    const int field = ds.requireField(QStringLiteral("KISYUBI"));
    const QVariant before = ds.value(field);
    const QString stored = trimRight(text);
    // Trailing blanks are dropped, and empty text is stored as null, which checkDateColumn reports
    // as missing. Retyping a changed first day of "20240401" sets KIMATSUBI to
    // PeriodEndFor(20240401) = "20250331". A first day that is not a valid date is stored but
    // leaves KIMATSUBI unchanged.
    ds.setValue(field, stored.isEmpty() ? QVariant() : QVariant(stored));
    // Only a new first day moves the last day, so that a corrected last day survives retyping.
    if (!DataSet::sameValue(before, ds.value(field)) && IsValidDateText(stored))
        ds.setValue(QStringLiteral("KIMATSUBI"), PeriodEndFor(stored.toInt()));
}

void TNendoMaintForm::checkDateColumn(const QString& field, DBEdit* box)
{
    const Field& def = ClientDataSet1->fieldDef(field);
    const QString text = trimRight(ClientDataSet1->value(field).toString());
    if (text.isEmpty()) {
        // The focus moves to the offending box before the error is raised, and the message starts
        // with the field's display label.
        box->setFocus();
        throw TsubomiError(def.label() + QStringLiteral("を入力してください。"));
    }
    if (!IsValidDateText(text)) {
        box->setFocus();
        throw TsubomiError(def.label() + QStringLiteral("が正しくありません。"));
    }
}

void TNendoMaintForm::PostPending()
{
    // The base posting runs first, and then each date is checked for presence and validity before
    // the two are compared.
    TTsubomiBaseForm2::PostPending();
    checkDateColumn(QStringLiteral("KISYUBI"), KISYUBI);
    checkDateColumn(QStringLiteral("KIMATSUBI"), KIMATSUBI);
    const QString first = trimRight(ClientDataSet1->value(QStringLiteral("KISYUBI")).toString());
    const QString last = trimRight(ClientDataSet1->value(QStringLiteral("KIMATSUBI")).toString());
    // For 8-digit yyyymmdd texts, string order is date order. An equal first and last day is
    // rejected as well.
    if (!(last > first)) {
        KISYUBI->setFocus();
        throw TsubomiError(QStringLiteral("期首日付と期末日付の関係が正しくありません。"));
    }
}

void TNendoMaintForm::SaveData()
{
    // Until the year has a budget, the budget statement's officers follow the current ones.
    DataSetClose(*YosanCheckSQL);
    // The check runs with the form's standard parameters.
    SetStandardParams(*YosanCheckSQL);
    DataSetOpen(*YosanCheckSQL);
    const bool noBudget = YosanCheckSQL->isEmpty();
    DataSetClose(*YosanCheckSQL);
    // With no row in the form, there is nothing to write the twins into.
    if (noBudget && !ClientDataSet1->isEmpty()) {
        // The twins are posted before the base SaveData runs, so they are saved with the rest of
        // the row.
        DataSetEdit(*ClientDataSet1);
        for (const QString& column : officerColumns())
            ClientDataSet1->setValue(budgetTwin(column), ClientDataSet1->value(column));
        DataSetPost(*ClientDataSet1);
    }
    TTsubomiBaseForm2::SaveData();
}

void TNendoMaintForm::InportBtnClick()
{
    RunUserAction([this] {
        // The guards run in reverse order whether the copy succeeds or throws: the query is closed
        // first, and then the focus returns to the first control.
        const auto refocus = qScopeGuard([this] { focusFirstControl(); });
        const auto closeQuery = qScopeGuard([this] {
            try {
                ZennenSQL->close();
            } catch (...) {
            }
        });
        DataSetClose(*ZennenSQL);
        // Runs with the year before the current fiscal year; for 2024 that is 2023.
        ZennenSQL->params().setValue(QStringLiteral("Nendo"), GetFiscalYear() - 1);
        DataSetOpen(*ZennenSQL);
        if (ZennenSQL->isEmpty())
            throw TsubomiError(QStringLiteral("前年度データは登録されていません。"));
        // A new entry with no row yet, in browse state, gets a row inserted. Otherwise the current
        // row is edited, so the copy overwrites it.
        if (SinkiFlag && ClientDataSet1->isEmpty() && ClientDataSet1->state() == DataSet::State::Browse)
            DataSetInsert(*ClientDataSet1);
        else
            DataSetEdit(*ClientDataSet1);
        copyPreviousYear();
        DataSetPost(*ClientDataSet1);
    });
}

void TNendoMaintForm::setFittedText(const QString& field, const QString& text)
{
    // Texts made by the program (names, advanced comments) may outgrow the column; they are cut
    // to it rather than failing half-way through filling the row.
    const int size = ClientDataSet1->fieldDef(field).size;
    QString value = text;
    // Counts in code points, so a character outside the BMP counts as one. With a size of 5, a
    // 7-character name keeps its first 5; a size of 0 or less cuts nothing.
    const QList<uint> codePoints = value.toUcs4();
    if (size > 0 && codePoints.size() > size)
        value = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), size);
    ClientDataSet1->setValue(field, value);
}

void TNendoMaintForm::copyPreviousYear()
{
    QueryDataSet& previous = *ZennenSQL;
    ClientDataSet& row = *ClientDataSet1;
    const int previousYear = previous.value(QStringLiteral("NENDO")).toInt();
    const int style = previous.value(QStringLiteral("NENGO_KUBUN")).toInt(); // null counts as western

    // Dates first: the date lines and the comments depend on them.
    const int firstDay = NextDay(trimRight(previous.value(QStringLiteral("KIMATSUBI")).toString()).toInt());
    const QString firstDayText = DateText(firstDay);
    const QString lastDayText = PeriodEndFor(firstDay);
    const int lastDay = lastDayText.toInt();
    const int auditDay = NextDay(lastDay);

    row.setValue(QStringLiteral("NENDO"), previousYear + 1);
    const QVariant ki = previous.value(QStringLiteral("KI"));
    // KI goes up by one when the previous row has it and stays null otherwise.
    row.setValue(QStringLiteral("KI"), ki.isNull() || !ki.isValid() ? QVariant() : QVariant(ki.toInt() + 1));
    row.setValue(QStringLiteral("KISYUBI"), firstDayText);
    row.setValue(QStringLiteral("KIMATSUBI"), lastDayText);
    // The budget line prints GetFiscalYear() as its western year, while the audit line uses the
    // audit day's own year. In western style, the audit day 20250401 gives " ２０２５ 年    月    日".
    setFittedText(QStringLiteral("YOSAN_HIZUKE"), YearOnlyDateLine(firstDay, style, GetFiscalYear()));
    setFittedText(QStringLiteral("KESSAN_HIZUKE"), FullDateLine(lastDay, style));
    setFittedText(QStringLiteral("KANSA_HIZUKE"), YearOnlyDateLine(auditDay, style, SplitDateNumber(auditDay).year));
    setFittedText(QStringLiteral("YOSAN_SYOMEI"), CurrentOrganizationName);
    setFittedText(QStringLiteral("KESSAN_SYOMEI"), CurrentOrganizationName);

    // Columns in this list are skipped by the plain copy at the end. YOSAN_BIKOU and KESSAN_BIKOU
    // are listed but never written, so the copy leaves them as the row has them.
    QStringList handled = { QStringLiteral("NENDO"), QStringLiteral("KI"), QStringLiteral("KISYUBI"),
        QStringLiteral("KIMATSUBI"), QStringLiteral("YOSAN_HIZUKE"), QStringLiteral("KESSAN_HIZUKE"),
        QStringLiteral("KANSA_HIZUKE"), QStringLiteral("YOSAN_SYOMEI"), QStringLiteral("KESSAN_SYOMEI"),
        QStringLiteral("YOSAN_BIKOU"), QStringLiteral("KESSAN_BIKOU") };

    for (const QString& column :
        { QStringLiteral("YOSAN_COMMENT"), QStringLiteral("KESSAN_COMMENT"), QStringLiteral("KANSA_COMMENT") }) {
        // A null comment stays null. Any other comment gets its year advanced in the previous
        // year's style and is cut to the column.
        const QVariant text = previous.value(column);
        if (text.isNull() || !text.isValid())
            row.setValue(column, QVariant());
        else
            setFittedText(column, RenewYearLabel(previousYear, text.toString(), style, firstDayText));
        handled << column;
    }

    for (const QString& column : officerColumns()) {
        const QVariant value = previous.value(column);
        // Each officer value goes to both its own column and its YOSAN_ twin.
        row.setValue(column, value);
        row.setValue(budgetTwin(column), value);
        handled << column << budgetTwin(column);
    }

    for (const Field& f : previous.fields()) {
        // Names are compared without regard to case, and columns the row does not have are
        // skipped. Every other previous column is copied unchanged.
        if (handled.contains(f.name, Qt::CaseInsensitive) || row.fieldIndex(f.name) < 0)
            continue;
        row.setValue(f.name, previous.value(f.name));
    }
}

QString TNendoMaintForm::DateText(int date)
{
    // Zero-padded to 8 digits: 20250331 gives "20250331" and 990101 gives "00990101".
    return QStringLiteral("%1").arg(date, 8, 10, QLatin1Char('0'));
}

QString TNendoMaintForm::PeriodEndFor(int firstDay)
{
    return DateText(PreviousDay(AddOneYear(firstDay)));
}

QString TNendoMaintForm::YearOnlyDateLine(int date, int nengoKubun, int westernYear)
{
    QString era;
    int year = westernYear;
    // In era style, the era name and the era year of date replace westernYear.
    // YearOnlyDateLine(20240401, 0, 2024) gives " ２０２４ 年    月    日".
    if (nengoKubun != 0) {
        const EraDate e = ToEraDate(date);
        era = eraName(e.era);
        year = SplitDateNumber(e.date).year;
    }
    return era + QLatin1Char(' ') + fullWidthNumber(year) + QStringLiteral(" 年    月    日");
}

QString TNendoMaintForm::FullDateLine(int date, int nengoKubun)
{
    const DateParts d = SplitDateNumber(date);
    QString era;
    int year = d.year;
    // Month and day always come from the western date; only the year and the era prefix change
    // with the style. FullDateLine(20250331, 0) gives " ２０２５ 年 ３ 月 ３１ 日".
    if (nengoKubun != 0) {
        const EraDate e = ToEraDate(date);
        era = eraName(e.era);
        year = SplitDateNumber(e.date).year;
    }
    return era + QLatin1Char(' ') + fullWidthNumber(year) + QStringLiteral(" 年 ") + fullWidthNumber(d.month)
        + QStringLiteral(" 月 ") + fullWidthNumber(d.day) + QStringLiteral(" 日");
}

QString TNendoMaintForm::RenewYearLabel(
    int previousYear, const QString& text, int nengoKubun, const QString& newKisyubi)
{
    // Searches run on the full-width fold, so half-width digits and kana still match. The change
    // is then spliced into the original through origin.
    const FoldedText folded(text);
    const QString& f = folded.text;
    const QChar nen(u'年');
    // Only the first 年 is considered.
    const int nenAt = static_cast<int>(f.indexOf(nen));
    if (nenAt < 0)
        return text;

    if (nengoKubun == 0) {
        const QString year = fullWidthNumber(previousYear);
        const int yearAt = static_cast<int>(f.indexOf(year));
        if (yearAt < 0 || nenAt < yearAt)
            return text;
        if (withoutIdeographicSpaces(f.mid(yearAt, nenAt - yearAt)) != year)
            return text;
        return folded.replaced(text, yearAt, yearAt + static_cast<int>(year.size()), fullWidthNumber(previousYear + 1));
    }

    // The era of the year's first day decides which era the text names.
    bool ok = false;
    // The new first day's month and day, taken from its last four digits, for example 401 from
    // "20240401". Text that does not parse, or a value below 101, falls back to January 1.
    int monthDay = newKisyubi.right(4).toInt(&ok);
    if (!ok || monthDay < 101)
        monthDay = 101;
    // The era and era year the text should name are those of the previous year on that month and
    // day.
    const EraDate was = ToEraDate(previousYear * 10000 + monthDay);
    const QString era = eraName(was.era);
    const QString year = fullWidthNumber(SplitDateNumber(was.date).year);
    const int eraAt = static_cast<int>(f.indexOf(era));
    const int yearAt = static_cast<int>(f.indexOf(year));
    // The era name must come first, then the year, then 年, and only U+3000 may lie between the era
    // name and 年.
    if (eraAt < 0 || yearAt < 0 || !(eraAt <= yearAt && yearAt <= nenAt))
        return text;
    const int afterEra = eraAt + static_cast<int>(era.size());
    if (afterEra > nenAt || withoutIdeographicSpaces(f.mid(afterEra, nenAt - afterEra)) != year)
        return text;
    int spanEnd = nenAt;
    // Blanks just before 年 are kept outside the replaced span.
    while (spanEnd > eraAt && f[spanEnd - 1] == QChar(kIdeographicSpace))
        --spanEnd;
    // The new era comes from the following year on the same month and day, so a change of era is
    // followed. The new era name and year are written with no blank between them.
    const EraDate next = ToEraDate((previousYear + 1) * 10000 + monthDay);
    return folded.replaced(text, eraAt, spanEnd, eraName(next.era) + fullWidthNumber(SplitDateNumber(next.date).year));
}

} // namespace tsubomi
