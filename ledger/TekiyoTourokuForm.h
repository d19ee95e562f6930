#pragma once

#include "foundation/dataset/QueryDataSet.h"
#include "foundation/ui/BaseForms.h"

#include <memory>

namespace tsubomi {

/// "摘要の登録": adds a description and its search reading to the TEKIYO list. The caller sets
/// `Tekiyo` and shows the window; it closes with Accepted after a registration, Rejected otherwise.
class TTekiyoTourokuForm : public TzetBaseForm
{
    Q_OBJECT

public:
    explicit TTekiyoTourokuForm(QWidget* parent = nullptr);
    ~TTekiyoTourokuForm() override;

    /// The text to register and its reading, trimmed at both ends.
    QString Tekiyo() const;
    void setTekiyo(const QString& text);
    QString KensakuMoji() const;
    void setKensakuMoji(const QString& reading);

    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QLabel* Label3;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    std::unique_ptr<QueryDataSet> TourokuCheckSQL;
    std::unique_ptr<QueryDataSet> TourokuSQL;

    /// The reading box was left: the reading is normalised (trimmed, upper case, full width,
    /// hiragana) and cut to the list's reading length.
    void Edit2Exit();
    void BitBtn2Click();

protected:
    /// What the counterparty window changes: captions, limits, SQL and the empty-text message.
    struct Variant {
        QString caption;
        QString label1;
        QString textHint;
        int textLength;
        int readingLength;
        QString registerHint;
        QString checkSql;
        QString insertSql;
        QString emptyMessage;
    };
    TTekiyoTourokuForm(const Variant& variant, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void registerText();
    int m_readingLength;
    QString m_emptyMessage;
};

/// "入金先／支払先の登録": the same for the AITE list.
class TAiteTourokuForm : public TTekiyoTourokuForm
{
    Q_OBJECT

public:
    explicit TAiteTourokuForm(QWidget* parent = nullptr);
};

} // namespace tsubomi
