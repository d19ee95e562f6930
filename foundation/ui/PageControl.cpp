/*
 * Lets a window refuse a change of page or of combo choice made by the user. The control's tab bar
 * sends clicks and arrow keys through requestPage, which asks onChanging before it moves; the
 * control's own Ctrl keys do the same. The combo box tells the user's pick from a change made by
 * code by watching whether an activation follows an index change within the same event, and on a
 * refusal it puts back the entry shown before.
 */
#include "foundation/ui/PageControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>

#include <utility>

namespace tsubomi {

namespace {

// The tab bar of a PageControl: clicks, arrow keys and the wheel ask the control before they move.
class VetoTabBar : public QTabBar
{
public:
    explicit VetoTabBar(PageControl* pages)
        : QTabBar(pages)
        , m_pages(pages)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only a left click on a tab other than the current one asks; any other press goes to the
        // normal tab bar.
        const int to = tabAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && to >= 0 && to != currentIndex()) {
            event->accept();
            m_pages->requestPage(to);
            return;
        }
        QTabBar::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        int step = 0;
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up)
            step = -1;
        else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down)
            step = 1;
        if (step == 0) {
            QTabBar::keyPressEvent(event);
            return;
        }
        event->accept();
        // Skips tabs that are disabled or hidden and stops at the ends without wrapping; with tabs
        // 0 to 3, tab 2 disabled and tab 1 current, Right asks for tab 3.
        for (int i = currentIndex() + step; i >= 0 && i < count(); i += step) {
            if (isTabEnabled(i) && isTabVisible(i)) {
                m_pages->requestPage(i);
                return;
            }
        }
    }
#if QT_CONFIG(wheelevent)
    // Ignored, so the wheel passes to the parent and never turns the page.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
#endif

private:
    PageControl* m_pages;
};

} // namespace

PageControl::PageControl(QWidget* parent)
    : QTabWidget(parent)
{
    setTabBar(new VetoTabBar(this));
}

bool PageControl::requestPage(int index)
{
    // Staying on the current page needs no question and always succeeds.
    if (index == currentIndex())
        return true;
    // An index outside the pages is refused without calling onChanging.
    if (index < 0 || index >= count() || (onChanging && !onChanging(currentIndex(), index)))
        return false;
    setCurrentIndex(index);
    return true;
}

void PageControl::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageUp and Ctrl+PageDown step through the pages.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int step = 0;
    if (ctrl && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown))
        step = 1;
    else if (ctrl && (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp))
        step = -1;
    if (step == 0) {
        QTabWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Wraps around: with three pages, step +1 from page 2 gives (2+1+3)%3 = 0 and step -1 from
    // page 0 gives 2; a single page has nowhere to go.
    if (count() > 1)
        requestPage((currentIndex() + step + count()) % count());
}

VetoComboBox::VetoComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // The user's pick changes the index first and reports the activation right after, in the same
    // event; a change by code reports none.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The refused choice being put back must not be recorded as a new pick.
        if (m_reverting)
            return;
        m_previous = m_current;
        m_current = index;
        // Marks an index change in this event; the queued reset clears it once the event is over,
        // so a change made by code, which has no activation, is not taken for the user's pick
        // later.
        if (!m_fresh) {
            m_fresh = true;
            QMetaObject::invokeMethod(this, [this] { m_fresh = false; }, Qt::QueuedConnection);
        }
    });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // With no fresh change the user picked the entry already shown, so there is nothing to
        // ask.
        if (!std::exchange(m_fresh, false))
            return; // the entry shown was picked again
        if (onChanging && !onChanging(m_previous, index)) {
            // setCurrentIndex reports an index change; m_reverting keeps that from overwriting the
            // previous and current choices.
            m_reverting = true;
            setCurrentIndex(m_previous);
            m_reverting = false;
            m_current = m_previous;
            return;
        }
        // Sent only for a pick that onChanging accepted or that had no handler to ask.
        Q_EMIT chosen(index);
    });
}

} // namespace tsubomi
