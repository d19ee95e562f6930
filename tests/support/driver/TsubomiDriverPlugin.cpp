// Drives a running Tsubomi from inside, for tests that start the real program as a child process.
// Qt loads it when the child's environment holds QT_PLUGIN_PATH=<this folder's parent> and
// QT_QPA_GENERIC_PLUGINS=tsubomidriver. TSUBOMI_DRIVER names what it does, step by step,
// separated by commas:
//   sample      press ｻﾝﾌﾟﾙﾃﾞｰﾀの追加 in the login window
//   login       press 実  行 in the login window once it lists an organization
//   close       press 閉じる(C) in the menu
//   closebox    close the menu as the window's close box does
//   open:NAME   press the menu's button NAME and wait for its window
//   closewindow press 閉じる(C) in that window
//   wait        leave everything open
// It reports on stdout when the login window shows ("login shown"), when the menu shows ("menu
// shown"), when a window opened from the menu shows ("window shown"), when a message box shows
// ("message shown") and, then and when the program ends, how many database files the process holds
// open ("open databases: N").
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QGenericPlugin>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

QWidget* visibleWindow(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && QByteArray(w->metaObject()->className()).endsWith(className))
            return w;
    }
    return nullptr;
}

int openDatabases()
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().endsWith(QLatin1String(".FDB"), Qt::CaseInsensitive))
            ++n;
    }
    return n;
}

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Driver : public QObject
{
public:
    ~Driver() override { report(QStringLiteral("open databases: %1").arg(openDatabases())); }

    explicit Driver(QObject* parent)
        : QObject(parent)
        , m_steps(qEnvironmentVariable("TSUBOMI_DRIVER").split(QLatin1Char(','), Qt::SkipEmptyParts))
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { poll(); });
        timer->start(50);
    }

private:
    void poll()
    {
        if (!m_loginReported && visibleWindow("TLoginForm")) {
            m_loginReported = true;
            report(QStringLiteral("login shown"));
        }
        if (!m_messageReported && visibleWindow("QMessageBox")) {
            m_messageReported = true;
            report(QStringLiteral("message shown"));
        }
        QWidget* menu = visibleWindow("TMenuForm");
        if (menu && !m_menuReported) {
            m_menuReported = true;
            report(QStringLiteral("menu shown"));
        }
        if (m_steps.isEmpty())
            return;
        const QString step = m_steps.first();
        if (step == QLatin1String("sample")) {
            QWidget* login = visibleWindow("TLoginForm");
            auto* button = login ? login->findChild<QPushButton*>(QStringLiteral("BitBtn2")) : nullptr;
            if (!button || !button->isEnabled())
                return;
            m_steps.removeFirst();
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        } else if (step == QLatin1String("login")) {
            QWidget* login = visibleWindow("TLoginForm");
            auto* list = login ? login->findChild<QListWidget*>(QStringLiteral("ListBox1")) : nullptr;
            auto* button = login ? login->findChild<QPushButton*>(QStringLiteral("BitBtn1")) : nullptr;
            if (!list || !button || list->count() == 0 || !button->isEnabled())
                return;
            m_steps.removeFirst();
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        } else if (step == QLatin1String("close") || step == QLatin1String("closebox")) {
            if (!menu)
                return;
            m_steps.removeFirst();
            if (step == QLatin1String("close")) {
                auto* button = menu->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            } else {
                // What the window system delivers for a click on the close box.
                QPointer<QWindow> window = menu->windowHandle();
                QTimer::singleShot(0, this, [window] {
                    QCloseEvent event;
                    if (window)
                        QCoreApplication::sendEvent(window, &event);
                });
            }
        } else if (step == QLatin1String("closewindow")) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w != menu && w->isVisible() && w->inherits("QDialog")
                    && !QByteArray(w->metaObject()->className()).endsWith("TLoginForm")) {
                    auto* button = w->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
                    if (!button)
                        return;
                    m_steps.removeFirst();
                    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                    return;
                }
            }
        } else if (step.startsWith(QLatin1String("open:"))) {
            if (!m_opening) {
                auto* button = menu ? menu->findChild<QPushButton*>(step.mid(5)) : nullptr;
                if (!button)
                    return;
                m_opening = true;
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                return;
            }
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w != menu && w->isVisible() && w->inherits("QDialog")
                    && !QByteArray(w->metaObject()->className()).endsWith("TLoginForm")) {
                    m_steps.removeFirst();
                    m_opening = false;
                    report(QStringLiteral("window shown"));
                    report(QStringLiteral("open databases: %1").arg(openDatabases()));
                    return;
                }
            }
        } else {
            m_steps.removeFirst(); // "wait" and anything unknown
        }
    }

    QStringList m_steps;
    bool m_loginReported = false;
    bool m_messageReported = false;
    bool m_menuReported = false;
    bool m_opening = false;
};

} // namespace

class TsubomiDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "driver.json")

public:
    QObject* create(const QString& name, const QString&) override
    {
        if (name.compare(QLatin1String("tsubomidriver"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new Driver(nullptr);
    }
};

#include "TsubomiDriverPlugin.moc"
