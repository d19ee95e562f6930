/*
 * The interim settlement window reuses the year-end settlement form but keys every query by a
 * closing date as well as the fiscal year, and it counts ledger actuals only up to that date. The
 * constructor swaps the base form's SQL for date-keyed texts, adds a month-and-day field beside
 * the year and relabels the carry-forward line. Pressing the input button reads the year's row
 * into NendoYearSQL and checks the closing date against the year's first and last day; only then
 * does it load. closingDate() builds "yyyymmdd" from the field text and m_kisyubi, so the year row
 * must be read before any query takes the Simebi parameter.
 */
#include "statements/CyukanKessanNyuryokuForm.h"

#include "foundation/dataset/GuardedOps.h"
#include "foundation/db/DataModule.h"
#include "foundation/platform/DialogService.h"
#include "foundation/platform/Errors.h"
#include "foundation/text/DateUtil.h"
#include "foundation/text/KanaUtil.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tsubomi {

namespace {

// Replaces the base form's header query so that openSignatureRow finds the header row of this year
// and closing date, not the year's own row.
const QString kHeaderSql = QStringLiteral(
    "select * from CYUKAN_KESSAN_NENDO\r\nwhere\r\n (NENDO = :Nendo)\r\n and\r\n (SIMEBI = :Simebi)");
// Copies the saved order and remarks of this closing date into the work table under this load's
// CPU_NAME/JIKOKU key. The left joins bring the side and the sort orders, which are null when the
// item or its category is gone.
const QString kCopySql = QStringLiteral(
    "insert into W_KESSAN\r\n(\r\n CPU_NAME,\r\n JIKOKU,\r\n NENDO,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n "
    "TEKIYO,\r\n SYUSI_KUBUN,\r\n BUNRUI,\r\n BUNRUI_JUNJYO,\r\n KAMOKU_JUNJYO\r\n)\r\n\r\nselect\r\n :CPU_NAME,\r\n "
    ":JIKOKU,\r\n W.NENDO,\r\n W.KAIKEI_KUBUN,\r\n W.KAMOKU,\r\n W.JUNJYO,\r\n W.TEKIYO,\r\n B.SYUSI_KUBUN,\r\n "
    "K.BUNRUI,\r\n B.JUNJYO as BUNRUI_JUNJYO,\r\n K.JUNJYO as KAMOKU_JUNJYO\r\n\r\nfrom CYUKAN_KESSAN W\r\n\r\nleft join "
    "KAMOKU K\r\n on\r\n (K.CD = W.KAMOKU)\r\nleft join  BUNRUI B\r\n on\r\n (B.CD = K.BUNRUI)\r\n \r\nwhere\r\n "
    "(W.NENDO = :Nendo)\r\n and\r\n (W.SIMEBI = :Simebi)");
// The ledger up to and including the closing date; sums are 64-bit.
const QString kLedgerUpToClosingSql = QStringLiteral(
    "select\r\n M.KAIKEI_KUBUN,\r\n M.KAMOKU,\r\n cast(sum(M.SYUNYU) as bigint) as SYUNYU,\r\n cast(sum(M.SISYUTSU) as "
    "bigint) as SISYUTSU\r\n\r\nfrom MEISAI M\r\n\r\nleft join KAMOKU K\r\n on\r\n (K.CD = M.KAMOKU)\r\n\r\nleft join  "
    "BUNRUI B\r\n on\r\n (B.CD = K.BUNRUI)\r\n \r\nwhere\r\n (M.NENDO = :Nendo)\r\n and\r\n (M.HIZUKE <= :Simebi)\r\n "
    "and\r\n (B.KESSANSYO_KUBUN = 1)\r\n\r\ngroup by\r\n M.KAIKEI_KUBUN,\r\n M.KAMOKU\r\n\r\norder by\r\n "
    "M.KAIKEI_KUBUN,\r\n M.KAMOKU");
// Removes only this closing date's saved lines. Other closing dates of the same year stay.
const QString kDeleteSql = QStringLiteral(
    "delete from CYUKAN_KESSAN\r\nwhere\r\n (NENDO= :Nendo)\r\n and\r\n (SIMEBI = :Simebi)");
// Writes this load's work lines back, stamped with the closing date. Only order and remarks are
// kept; the amounts are recounted on every load.
const QString kInsertSql = QStringLiteral(
    "insert into CYUKAN_KESSAN\r\n(\r\n NENDO,\r\n SIMEBI,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n "
    "TEKIYO\r\n)\r\n\r\nselect\r\n NENDO,\r\n :Simebi,\r\n KAIKEI_KUBUN,\r\n KAMOKU,\r\n JUNJYO,\r\n TEKIYO\r\nfrom "
    "W_KESSAN\r\nwhere\r\n (CPU_NAME = :CPU_NAME)\r\n and\r\n (JIKOKU = :JIKOKU)");
// Runs only when the settlement is deleted (see ApplyChanges).
const QString kHeaderDeleteSql = QStringLiteral(
    "delete from CYUKAN_KESSAN_NENDO\r\nwhere\r\n (NENDO = :Nendo)\r\n and\r\n (SIMEBI = :Simebi)");

} // namespace

// NendoYearSQL is read only by NyuryokuBtnEnter, which closes it again on every exit.
// CreateHeaderFromYear copies from it while it is still open.
TCyukanKessanNyuryokuForm::TCyukanKessanNyuryokuForm(QWidget* parent)
    : TKessanNyuryokuForm(parent)
    , NendoYearSQL(std::make_unique<QueryDataSet>(QStringLiteral("NendoYearSQL"), SharedConnection(),
                                                  QStringLiteral("select * from NENDO\r\nwhere\r\n (NENDO = :Nendo)")))
    , HeaderDeleteSQL(std::make_unique<QueryDataSet>(QStringLiteral("HeaderDeleteSQL"), SharedConnection(), kHeaderDeleteSql))
{
    setObjectName(QStringLiteral("CyukanKessanNyuryokuForm"));
    setWindowTitle(QStringLiteral("中間決算書データ入力"));
    // These replace the base form's texts before any load, so every later open or exec runs the
    // date-keyed version.
    NendoSQL->setSql(kHeaderSql);
    CopySQL->setSql(kCopySql);
    MeisaiSQL->setSql(kLedgerUpToClosingSql);
    DeleteSQL->setSql(kDeleteSql);
    InsertSQL->setSql(kInsertSql);

    // The closing date beside the year, chosen with it.
    const QString hint = QStringLiteral("決算額を指定した日付までのデータで集計します。");
    // Input methods are off so that typed digits go straight into the mask. The width is the text
    // "00月00日" plus a 16-pixel margin.
    MaskEdit1 = new QLineEdit(Panel2);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setToolTip(hint);
    applyEditMask(MaskEdit1, QStringLiteral("99月99日;0;_"));
    MaskEdit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    MaskEdit1->setFixedWidth(MaskEdit1->fontMetrics().horizontalAdvance(QStringLiteral("00月00日")) + 16);
    MaskEdit1->installEventFilter(this);
    Label3 = new QLabel(QStringLiteral("締日"), Panel2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setToolTip(hint);
    Label3->setBuddy(MaskEdit1);
    // Assumes Panel2 is laid out by a QBoxLayout. Both widgets go in just before NyuryokuBtn,
    // label first, so the order is label, field, button.
    auto* header = static_cast<QBoxLayout*>(Panel2->layout());
    header->insertWidget(header->indexOf(NyuryokuBtn), Label3);
    header->insertWidget(header->indexOf(NyuryokuBtn), MaskEdit1);
    setTabOrder(Edit1, MaskEdit1);
    setTabOrder(MaskEdit1, NyuryokuBtn);

    const QString dateHint = QStringLiteral("指定した締日の日付を初期表示します。(変更可能です)");
    // The signature page's date field is found by object name, and its label is found through its
    // buddy. Both get the interim hint in place of the year-end one.
    if (auto* date = m_pageSignature->findChild<QWidget*>(QStringLiteral("KESSAN_HIZUKE"))) {
        date->setToolTip(dateHint);
        for (auto* l : m_pageSignature->findChildren<QLabel*>()) {
            if (l->buddy() == date)
                l->setToolTip(dateHint);
        }
    }

    // The next-year line is the balance carried to the next month.
    Field name;
    // A calculated field that always shows the same text. It lets the carry-forward line read
    // 次月繰越金 whatever its item's own name is.
    name.name = QStringLiteral("Kurikosimei");
    name.kind = FieldKind::Calculated;
    name.type = FieldType::String;
    name.displayLabel = QStringLiteral("科目(集計項目)");
    name.compute = [](const DataSet&, int) -> QVariant { return QStringLiteral("次月繰越金"); };
    JikiKurikosiClone->addField(name);
    // List 4 is the next-year line. Its first column, the item column, is rebound to the
    // calculated field.
    List& nextYear = *list(4);
    QVector<GridColumn> columns = nextYear.grid->dataModel()->columns();
    columns[0].field = name.name;
    nextYear.grid->setColumns(columns);
    nextYear.grid->setAccessibleName(QStringLiteral("次月繰越金"));
}

TCyukanKessanNyuryokuForm::~TCyukanKessanNyuryokuForm() = default;

bool TCyukanKessanNyuryokuForm::eventFilter(QObject* watched, QEvent* event)
{
    // A blank typed into the closing date leaves its position empty and goes on to the next one
    // (the mask itself would drop it): a blank then 9 is month 09.
    if (watched == MaskEdit1 && event->type() == QEvent::KeyPress) {
        // Only a plain Space is handled. With any modifier held, the key goes to the base filter.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            // del() blanks the position at the cursor. The cursor then moves one step by hand.
            // Example: at position 1 the cursor goes to 2, and since shown[2] is 月 it goes on to
            // 3, the first day digit.
            MaskEdit1->del();
            int p = MaskEdit1->cursorPosition() + 1;
            const QString shown = MaskEdit1->displayText();
            if (p < shown.size() && shown[p] != QLatin1Char('_') && !shown[p].isDigit())
                ++p; // over the literal 月
            MaskEdit1->setCursorPosition(p);
            // Consuming the event keeps the mask from handling the Space itself.
            return true;
        }
    }
    return TKessanNyuryokuForm::eventFilter(watched, event);
}

void TCyukanKessanNyuryokuForm::EnterSelectState()
{
    TKessanNyuryokuForm::EnterSelectState();
    MaskEdit1->setEnabled(true);
}

void TCyukanKessanNyuryokuForm::EnterEditState()
{
    TKessanNyuryokuForm::EnterEditState();
    MaskEdit1->setEnabled(false); // fixed while its settlement is edited
}

// Example: a display of "1_月05日" gives "1 05". If the display text is shorter than five
// characters, the missing positions count as blanks.
QString TCyukanKessanNyuryokuForm::closingDateFieldText() const
{
    // "99月99日": the digits stand at 0, 1, 3 and 4; an empty position shows "_".
    const QString shown = MaskEdit1->displayText();
    QString out;
    for (int i : {0, 1, 3, 4}) {
        const QChar c = i < shown.size() ? shown[i] : QLatin1Char(' ');
        out += c.isDigit() ? c : QLatin1Char(' ');
    }
    return out;
}

// Example with m_kisyubi "20240401" (firstDay 401): "0331" gives 331, which is before 401, so the
// result is "20250331". "1 05" becomes "1005" and gives "20241005". The month and day are not
// checked here; NyuryokuBtnEnter checks them with IsValidDateText.
QString TCyukanKessanNyuryokuForm::ClosingDateFromText(const QString& text) const
{
    // A blank text returns empty before the year row is looked at, so an empty field never raises
    // the first-day error.
    if (text.trimmed().isEmpty())
        return {};
    bool yearOk = false;
    bool dayOk = false;
    int year = m_kisyubi.left(4).toInt(&yearOk);
    const int firstDay = m_kisyubi.mid(4, 4).toInt(&dayOk);
    // Until the year row has been read, m_kisyubi is empty. Any non-blank text then raises this
    // error.
    if (m_kisyubi.size() != 8 || !yearOk || !dayOk)
        throw TsubomiError(QString::number(GetFiscalYear()) + QStringLiteral("年度の期首日が正しくありません。"));
    QString monthDay = text;
    monthDay.replace(QLatin1Char(' '), QLatin1Char('0'));
    bool ok = false;
    int value = monthDay.toInt(&ok);
    if (!ok)
        value = 0;
    if (value < firstDay)
        ++year;
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) + monthDay;
}

// Only queries that have a Simebi parameter get the closing date. Because closingDate() can throw,
// the base parameters are set first.
void TCyukanKessanNyuryokuForm::SetStandardParams(QueryDataSet& query)
{
    TKessanNyuryokuForm::SetStandardParams(query);
    if (query.params().contains(QStringLiteral("Simebi")))
        query.params().setValue(QStringLiteral("Simebi"), closingDate());
}

void TCyukanKessanNyuryokuForm::NyuryokuBtnEnter()
{
    // Guards against re-entry while a load is under way. The Done object below clears the flag and
    // closes the year query on every exit, including exceptions. Errors from the close are
    // swallowed because Done runs in a destructor.
    if (m_loading)
        return;
    m_loading = true;
    struct Done {
        TCyukanKessanNyuryokuForm& w;
        ~Done()
        {
            try {
                DataSetClose(*w.NendoYearSQL);
            } catch (...) {
            }
            w.m_loading = false;
        }
    } done{*this};

    focusFirstControl();
    // One attachment for the checks and the load (see the framework's 入力(表示)).
    Connection::Use hold(SQLDataSet1->connection());
    // The year and the closing date, checked in this order; a failure keeps the select state.
    const bool chosen = RunUserAction([this] {
        // Year 0 means no fiscal year is chosen. Focus goes to the year field before the error is
        // raised.
        const int year = GetFiscalYear();
        if (year == 0) {
            Edit1->setFocus();
            throw TsubomiError(QStringLiteral("会計年度を指定してください。"));
        }
        DataSetClose(*NendoYearSQL);
        SetStandardParams(*NendoYearSQL);
        DataSetOpen(*NendoYearSQL);
        if (NendoYearSQL->isEmpty())
            throw TsubomiError(QString::number(year) + QStringLiteral("年度の基礎データが設定されていません。"));
        // These are kept in members for ClosingDateFromText and for the last-day check below,
        // which both run while the query is open.
        m_kisyubi = NendoYearSQL->value(QStringLiteral("KISYUBI")).toString();
        m_kimatsubi = NendoYearSQL->value(QStringLiteral("KIMATSUBI")).toString();
        const QString date = closingDate();
        if (date.isEmpty()) {
            MaskEdit1->setFocus();
            throw TsubomiError(QStringLiteral("締日を入力してください。"));
        }
        if (!IsValidDateText(date)) {
            MaskEdit1->setFocus();
            throw TsubomiError(QStringLiteral("締日が正しくありません。"));
        }
        // Both are "yyyymmdd" texts of equal length, so the text comparison follows date order. A
        // date before the first day cannot occur, because ClosingDateFromText moves it into the
        // next year.
        if (date > m_kimatsubi) { // the last day itself is taken
            MaskEdit1->setFocus();
            throw TsubomiError(QStringLiteral("期末日以後の締日は入力できません。"));
        }
    });
    // When a check threw, RunUserAction reports failure and nothing is loaded.
    if (!chosen)
        return;
    // SilentAbort has already told the user, so only the select state is restored. Any other error
    // is shown as a message.
    try {
        BusyCursor busy;
        LoadData();
        EnterEditState();
    } catch (const SilentAbort&) {
        EnterSelectState();
    } catch (const std::exception& e) {
        EnterSelectState();
        dialogs().messageBox(messageOf(e));
    }
    focusFirstControl();
}

// NendoSQL carries the date-keyed header query, so the parameters go to it before NendoClientDS is
// opened.
void TCyukanKessanNyuryokuForm::openSignatureRow()
{
    DataSetClose(*NendoClientDS);
    SetStandardParams(*NendoSQL);
    DataSetOpen(*NendoClientDS);
    // The first load of a closing date has no header row yet, so one is made from the year's row.
    if (NendoClientDS->isEmpty())
        CreateHeaderFromYear();
}

// Only data fields whose names match a year field are copied. This needs NendoYearSQL open, which
// it is during NyuryokuBtnEnter's load.
void TCyukanKessanNyuryokuForm::CreateHeaderFromYear()
{
    ClientDataSet& header = *NendoClientDS;
    const QueryDataSet& year = *NendoYearSQL;
    DataSetAppend(header);
    for (const Field& f : year.fields()) {
        const int to = header.fieldIndex(f.name);
        if (to >= 0 && header.fields()[to].kind == FieldKind::Data)
            header.setValue(to, year.value(f.name));
    }
    header.setValue(QStringLiteral("SIMEBI"), closingDate());
    // A null KESSAN_SYOMEI_KUBUN1 makes LoadData call fillSignatureTexts, so a new header gets its
    // default texts. Posting here changes only memory; ApplyChanges writes it.
    header.setValue(QStringLiteral("KESSAN_SYOMEI_KUBUN1"), QVariant()); // the texts below are filled
    DataSetPost(header);
}

void TCyukanKessanNyuryokuForm::fillSignatureTexts()
{
    ClientDataSet& row = *NendoClientDS;
    // The closing date's text serves both as the statement date and, with its blanks removed,
    // inside the comment. The audit date is left with every part blank.
    const QString date = statementDateText(closingDate().toInt());
    DataSetEdit(row);
    setSignatureText("KESSAN_COMMENT", QStringLiteral("上記の通り") + QString(date).remove(QLatin1Char(' '))
                                           + QStringLiteral("現在の中間収支決算を報告します。"));
    setSignatureText("KESSAN_HIZUKE", date);
    fillSignatureDefaults();
    setSignatureText("KANSA_HIZUKE", QStringLiteral("        年    月    日"));
    DataSetPost(row);
}

QString TCyukanKessanNyuryokuForm::CyukanSimebi() const
{
    // When the header is not open, the text is empty and the closing date's text is used instead.
    QString text = NendoClientDS->isActive() ? NendoClientDS->value(QStringLiteral("KESSAN_HIZUKE")).toString() : QString();
    text.remove(QLatin1Char(' '));
    // A blanked statement date would make the statement a year-end one: the closing date's own
    // date text stands in for it.
    if (TrimAllBlanks(text).isEmpty())
        text = statementDateText(closingDate().toInt()).remove(QLatin1Char(' '));
    return text;
}

void TCyukanKessanNyuryokuForm::ApplyChanges()
{
    // Order matters when deleting. The base class deletes the lines and writes the header's
    // pending changes first; only then is the header row itself removed.
    TKessanNyuryokuForm::ApplyChanges(); // the lines, then the header's changes (inserted when new)
    if (SakujyoFlag) {
        SetStandardParams(*HeaderDeleteSQL);
        DataSetExecSQL(*HeaderDeleteSQL);
    }
}

void TCyukanKessanNyuryokuForm::ExcelBtnClick()
{
    focusFirstControl();
    RunUserAction([this] {
        PostPending();
        // The interim closing date goes to the statement selection. The base form passes an empty
        // text there, for a year-end statement.
        openStatementSelection(CyukanSimebi());
    });
}

} // namespace tsubomi
