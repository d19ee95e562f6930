/*
 * Maintains a short list of texts with search readings in an editable grid: descriptions by
 * default, and counterparties through TAiteMaintForm, which only passes another Variant to the
 * shared constructor. That constructor defines the text and reading fields, routes typed values
 * through the SetText handlers and hooks the dataset events. OldMeisyo follows the row's stored
 * text on scroll, post and cancel, and BeforePost checks for duplicates only when the text differs
 * from it. An inserted row left blank in both fields is cancelled when the grid hands over its
 * data.
 */
#include "masters/TekiyoMaintForm.h"

#include "masters/MasterCommon.h"
#include "foundation/dataset/GuardedOps.h"
#include "foundation/platform/Errors.h"
#include "foundation/text/KanaUtil.h"

namespace tsubomi {

namespace {

const QString kMeisyo = QStringLiteral("MEISYO");
const QString kReadingTitle = QStringLiteral("ふりがな");

} // namespace

// Descriptions: the text is cut to 50 characters in a 60-wide column, and readings go to
// KENSAKU_MOJI, cut to 10.
TTekiyoMaintForm::TTekiyoMaintForm(QWidget* parent)
    : TTekiyoMaintForm(Variant{"TekiyoMaintForm", QStringLiteral("摘要設定"),
                               QStringLiteral("select * from TEKIYO order by MEISYO, KENSAKU_MOJI"),
                               QStringLiteral("摘要"), 50, 60, QStringLiteral("KENSAKU_MOJI"), 10,
                               QStringLiteral("摘要が重複しています。")},
                       parent)
{
}

TTekiyoMaintForm::TTekiyoMaintForm(const Variant& variant, QWidget* parent)
    : TTsubomiGridBaseForm(parent)
    , m_variant(variant)
{
    setObjectName(QLatin1String(variant.objectName));
    setWindowTitle(variant.caption);
    SQLDataSet1->setSql(variant.sql);

    ClientDataSet& ds = *ClientDataSet1;
    Field& meisyo = ds.defineField(kMeisyo);
    meisyo.displayLabel = variant.textTitle;
    meisyo.required = true;
    meisyo.onSetText = [this](DataSet& d, const QString& text) { ClientDataSet1MEISYOSetText(d, text); };
    Field& reading = ds.defineField(variant.readingField);
    reading.displayLabel = kReadingTitle;
    reading.onSetText = [this](DataSet& d, const QString& text) { ClientDataSet1ReadingSetText(d, text); };

    ds.afterScroll = [this](ClientDataSet& d) { ClientDataSet1AfterScroll(d); };
    ds.afterPost = [this](ClientDataSet& d) { ClientDataSet1AfterPost(d); };
    ds.afterCancel = [this](ClientDataSet& d) { ClientDataSet1AfterCancel(d); };
    ds.beforePost = [this](ClientDataSet& d) { ClientDataSet1BeforePost(d); };
    connect(DataSource1, &DataSource::updateData, this, &TTekiyoMaintForm::DataSource1UpdateData);

    // The reading column is twice the reading length plus two wide: 22 for descriptions, 42 for
    // counterparties.
    GridColumn text{kMeisyo, variant.textTitle, variant.textWidth};
    text.inputMethod = InputMethod::On;
    GridColumn kana{variant.readingField, kReadingTitle, 2 * variant.readingLength + 2};
    kana.inputMethod = InputMethod::On;
    DBGrid1->setColumns({text, kana});

    // Descriptions (text length 50) get a 900-pixel window, counterparties (text length 10) a
    // 560-pixel one.
    resize(variant.textLength > 10 ? 900 : 560, 480);
}

void TTekiyoMaintForm::ClientDataSet1AfterScroll(ClientDataSet& ds)
{
    OldMeisyo = ds.value(kMeisyo).toString();
}

void TTekiyoMaintForm::ClientDataSet1AfterPost(ClientDataSet& ds)
{
    // The row now holds this text, whether or not the database takes it: a later change of its
    // reading alone must not find the row as its own duplicate.
    OldMeisyo = ds.value(kMeisyo).toString();
    TTsubomiGridBaseForm::ClientDataSet1AfterPost(ds);
}

void TTekiyoMaintForm::ClientDataSet1AfterCancel(ClientDataSet& ds)
{
    // The base handler runs first, so the row holds its stored values again before OldMeisyo is
    // read from them.
    TTsubomiGridBaseForm::ClientDataSet1AfterCancel(ds);
    // Cancelling brings back the stored values of a row that failed to be written.
    ClientDataSet1AfterScroll(ds);
}

void TTekiyoMaintForm::DataSource1UpdateData()
{
    ClientDataSet& ds = *ClientDataSet1;
    if (ds.state() != DataSet::State::Insert)
        return;
    // Only a new row whose text is blank and whose reading is empty after TrimAllBlanks is
    // dropped, so an untouched new line is discarded instead of posted; an existing row is never
    // cancelled here.
    if (masters::blankName(ds) && TrimAllBlanks(ds.value(m_variant.readingField).toString()).isEmpty())
        ds.cancel();
}

void TTekiyoMaintForm::ClientDataSet1BeforePost(ClientDataSet& ds)
{
    if (masters::blankName(ds))
        refuse(kMeisyo, m_variant.textTitle + QStringLiteral("を入力してください。"));
    const QString text = ds.value(kMeisyo).toString();
    // A new row is always checked, but an edited row only when its text changed, because CloneDS
    // would otherwise find the row itself, e.g. when only its reading was edited.
    if (ds.state() == DataSet::State::Insert || text != OldMeisyo) {
        if (DataSetLocate(*CloneDS, kMeisyo, {text}))
            throw TsubomiError(m_variant.duplicateMessage);
    }
}

void TTekiyoMaintForm::ClientDataSet1MEISYOSetText(DataSet& ds, const QString& text)
{
    const QString name = masters::trimmedName(text, m_variant.textLength);
    // An entry that trims to nothing is stored as null, so the required MEISYO field and blankName
    // see it as missing.
    ds.setValue(kMeisyo, name.isEmpty() ? QVariant() : QVariant(name));
}

void TTekiyoMaintForm::ClientDataSet1ReadingSetText(DataSet& ds, const QString& text)
{
    const QString reading = NormalizeReading(text, m_variant.readingLength);
    ds.setValue(m_variant.readingField, reading.isEmpty() ? QVariant() : QVariant(reading));
}

// Counterparties: the text is cut to 10 characters in a 24-wide column, and readings go to
// FURIGANA, cut to 20.
TAiteMaintForm::TAiteMaintForm(QWidget* parent)
    : TTekiyoMaintForm(Variant{"AiteMaintForm", QStringLiteral("入金先／支払先 設定"),
                               QStringLiteral("select * from AITE order by Meisyo, FURIGANA"),
                               QStringLiteral("名称"), 10, 24, QStringLiteral("FURIGANA"), 20,
                               QStringLiteral("名称が重複しています。")},
                       parent)
{
}

} // namespace tsubomi
