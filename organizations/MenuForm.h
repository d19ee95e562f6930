#pragma once

#include "foundation/ui/BaseForms.h"

#include <QMap>

#include <functional>
#include <memory>

class QGroupBox;

namespace tsubomi {

class QueryDataSet;

/// The main menu: shows the organization and the working fiscal year, stores that year and opens
/// every work window of the program.
class TMenuForm : public TTsubomiBaseForm1
{
    Q_OBJECT

public:
    using WindowFactory = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;

    explicit TMenuForm(QWidget* parent = nullptr);
    ~TMenuForm() override;

    /// Makes the window behind a tag available; buttons whose window is not registered are disabled.
    static void registerWindow(int tag, WindowFactory factory);
    static void unregisterWindow(int tag);

    void InitForm() override;
    void BitBtn1Click(QPushButton* sender);
    void NendoUpdateBtnClick();

    QPushButton* buttonForTag(int tag) const { return m_buttons.value(tag); }

    QLabel* Panel1;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox3;
    QPushButton* NendoUpdateBtn;
    VersionFooter* Panel3;
    std::unique_ptr<QueryDataSet> NendoUpdateSQL;

private:
    static QMap<int, WindowFactory>& factories();
    QMap<int, QPushButton*> m_buttons;
};

} // namespace tsubomi
