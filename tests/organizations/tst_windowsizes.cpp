/*
 * Opens each of the fourteen windows listed in the data function on the 1024x768 screen and checks
 * that each one fits. make() builds a window from its class name. The test then shows it, waits
 * until it is exposed and checks three things: the window's size, the scroll bars of its scroll
 * areas, and the rectangle of every visible child. init() gives each row a fresh organization
 * fixture and points the database root at that fixture before the window is built, and cleanup()
 * drops the fixture. initTestCase() stops the whole run at once if the screen has another size, so
 * a failure is never caused by the wrong screen.
 */
#include "foundation/settings/KyotsuUnit.h"
#include "masters/BunruiMaintForm.h"
#include "masters/KaikeiKubunMaintForm.h"
#include "masters/KamokuMaintForm.h"
#include "masters/NendoMaintForm.h"
#include "masters/PassWdMaintForm.h"
#include "masters/TekiyoMaintForm.h"
#include "organizations/DantaiTourokuForm.h"
#include "organizations/LoginForm.h"
#include "organizations/MenuForm.h"
#include "statements/CyukanKessanNyuryokuForm.h"
#include "statements/KessanNyuryokuForm.h"
#include "statements/YosanNyuryokuForm.h"
#include "support/TestSupport.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace tsubomi;

// Every window opens showing all its controls on a 1024x768 screen (ctest gives this program such
// a screen): no scroll bars, nothing cut off at the window's edge.
class TestWindowSizes : public QObject
{
    Q_OBJECT

private:
    // Created in init() and reset in cleanup(), so each data row gets its own organization and
    // database folder.
    std::unique_ptr<test::OrganizationFixture> m_org;

    // Maps a row's class name to a new window. An unknown name gives an empty pointer, which
    // QVERIFY(w) reports, so a name added to the data list but not handled here fails instead of
    // passing.
    std::unique_ptr<QWidget> make(const QString& window)
    {
        if (window == "TLoginForm")
            return std::make_unique<TLoginForm>();
        if (window == "TMenuForm")
            return std::make_unique<TMenuForm>();
        if (window == "TDantaiTourokuForm")
            return std::make_unique<TDantaiTourokuForm>();
        if (window == "TDantaimeiHenkouForm") {
            // This is the only window given state before it is shown: an old name is set on it
            // first.
            auto w = std::make_unique<TDantaimeiHenkouForm>();
            w->setOldDantaimei("北町会");
            return w;
        }
        if (window == "TNendoMaintForm")
            return std::make_unique<TNendoMaintForm>();
        if (window == "TBunruiMaintForm")
            return std::make_unique<TBunruiMaintForm>();
        if (window == "TKamokuMaintForm")
            return std::make_unique<TKamokuMaintForm>();
        if (window == "TKaikeiKubunMaintForm")
            return std::make_unique<TKaikeiKubunMaintForm>();
        if (window == "TTekiyoMaintForm")
            return std::make_unique<TTekiyoMaintForm>();
        if (window == "TAiteMaintForm")
            return std::make_unique<TAiteMaintForm>();
        if (window == "TPassWdMaintForm")
            return std::make_unique<TPassWdMaintForm>();
        if (window == "TYosanNyuryokuForm")
            return std::make_unique<TYosanNyuryokuForm>();
        if (window == "TKessanNyuryokuForm")
            return std::make_unique<TKessanNyuryokuForm>();
        if (window == "TCyukanKessanNyuryokuForm")
            return std::make_unique<TCyukanKessanNyuryokuForm>();
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareProcess();
        // availableGeometry leaves out any panel or taskbar, so the check is against the space a
        // window can really use.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(screen.size(), QSize(1024, 768));
    }

    void init()
    {
        m_org = std::make_unique<test::OrganizationFixture>();
        // Must run after the fixture exists, because the root is DB under the fixture's program
        // folder. It is set before any window is built in the test.
        WriteDatabaseRootFolder(m_org->program.path() + "DB");
    }

    void cleanup() { m_org.reset(); }

    void everyWindowShowsAllItsControls_data()
    {
        QTest::addColumn<QString>("window");
        // Each name is both the row's tag and its data, and must match a branch of make().
        for (const char* w : {"TLoginForm", "TMenuForm", "TDantaiTourokuForm", "TDantaimeiHenkouForm", "TNendoMaintForm",
                              "TBunruiMaintForm", "TKamokuMaintForm", "TKaikeiKubunMaintForm", "TTekiyoMaintForm",
                              "TAiteMaintForm", "TPassWdMaintForm", "TYosanNyuryokuForm", "TKessanNyuryokuForm",
                              "TCyukanKessanNyuryokuForm"})
            QTest::newRow(w) << QString(w);
    }

    void everyWindowShowsAllItsControls()
    {
        QFETCH(QString, window);
        std::unique_ptr<QWidget> w = make(window);
        QVERIFY(w);
        w->show();
        // Waiting for exposure lets the window system place and size the window before its
        // geometry is read. processEvents then runs anything queued while it opened, such as a
        // close the window posted to itself.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        // A window that closes itself while opening fails here, instead of passing the size checks
        // while hidden.
        QVERIFY2(w->isVisible(), "the window closed itself");
        QVERIFY2(w->width() <= 1024 && w->height() <= 768,
                 qPrintable(QString("%1x%2").arg(w->width()).arg(w->height())));
        for (auto* area : w->findChildren<QScrollArea*>()) {
            // Skips scroll areas that belong to another top-level window or are hidden. It also
            // skips item views, whose scroll bars are expected once they hold many rows.
            if (area->window() != w.get() || !area->isVisibleTo(w.get()) || area->inherits("QAbstractItemView"))
                continue;
            // The content's minimum size hint is used only in the failure message, to show how
            // much room the window would need.
            const QSize content = area->widget() ? area->widget()->minimumSizeHint() : QSize();
            QVERIFY2(!area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible(),
                     qPrintable(QString("window %1x%2, content needs %3x%4")
                                    .arg(w->width()).arg(w->height()).arg(content.width()).arg(content.height())));
        }
        const QRect inside = w->rect();
        // findChildren walks all descendants, not only direct children. This is why the window()
        // check is needed to leave out controls of child dialogs.
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (c->window() != w.get() || !c->isVisibleTo(w.get()))
                continue;
            // Maps the child's top-left corner into window coordinates. For example, a button at
            // 10,650 inside a panel at 0,50 is at 10,700. If it is 80 high it ends at 780, which
            // is outside rect() of a 768-high window, so the check fails.
            const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
            QVERIFY2(inside.contains(r), qPrintable(QString("%1 (%2) at %3,%4 %5x%6 is cut off")
                                                        .arg(c->objectName(), c->metaObject()->className())
                                                        .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        }
        w->close();
    }
};

QTEST_MAIN(TestWindowSizes)
#include "tst_windowsizes.moc"
