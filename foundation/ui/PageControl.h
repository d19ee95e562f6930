#pragma once

#include <QComboBox>
#include <QTabWidget>

#include <functional>

namespace tsubomi {

/// Pages with tabs whose change a window may refuse: `onChanging` runs before the user's click or
/// key moves to another page (`OnChanging`), and the page stays when it answers false (a pending
/// edit that could not be posted). currentChanged follows only changes that happen.
class PageControl : public QTabWidget
{
    Q_OBJECT

public:
    explicit PageControl(QWidget* parent = nullptr);
    std::function<bool(int from, int to)> onChanging;
    /// Moves to a page as the user does, asking onChanging first; returns whether it moved.
    bool requestPage(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

/// A drop-down list whose change of choice a window may refuse: `onChanging` runs when the user
/// picks another entry, and a refused choice goes back to the entry shown before. `chosen`
/// follows only the user's changes that happen; changes made by code ask nothing.
class VetoComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit VetoComboBox(QWidget* parent = nullptr);
    std::function<bool(int from, int to)> onChanging;

Q_SIGNALS:
    void chosen(int index);

private:
    int m_current = -1;
    int m_previous = -1;
    bool m_fresh = false;
    bool m_reverting = false;
};

} // namespace tsubomi
