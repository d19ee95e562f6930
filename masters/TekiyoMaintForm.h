#pragma once

#include "foundation/ui/GridForms.h"

namespace tsubomi {

/// "摘要設定": the registered descriptions (table TEKIYO) with their search readings in an editable
/// grid. Ledger lines keep the text itself, so the list may be edited and emptied freely.
class TTekiyoMaintForm : public TTsubomiGridBaseForm
{
    Q_OBJECT

public:
    explicit TTekiyoMaintForm(QWidget* parent = nullptr);

    /// Text of the current row as it was when the row was reached (or last posted).
    QString OldMeisyo;

    void ClientDataSet1AfterScroll(ClientDataSet& ds);
    void ClientDataSet1AfterPost(ClientDataSet& ds);
    void ClientDataSet1AfterCancel(ClientDataSet& ds);
    void ClientDataSet1BeforePost(ClientDataSet& ds);
    void ClientDataSet1MEISYOSetText(DataSet& ds, const QString& text);
    /// A typed reading (KENSAKU_MOJI, or FURIGANA of counterparties) is stored in its normal form:
    /// trimmed, upper case, full width, hiragana, cut to the list's reading length.
    void ClientDataSet1ReadingSetText(DataSet& ds, const QString& text);
    void DataSource1UpdateData();

protected:
    /// What the counterparty window changes: captions, lengths, SQL and messages.
    struct Variant {
        const char* objectName;
        QString caption;
        QString sql;
        QString textTitle;
        int textLength;
        int textWidth;
        QString readingField;
        int readingLength;
        QString duplicateMessage;
    };
    TTekiyoMaintForm(const Variant& variant, QWidget* parent);

private:
    Variant m_variant;
};

/// "入金先／支払先 設定": the same for the counterparties (table AITE).
class TAiteMaintForm : public TTekiyoMaintForm
{
    Q_OBJECT

public:
    explicit TAiteMaintForm(QWidget* parent = nullptr);
};

} // namespace tsubomi
