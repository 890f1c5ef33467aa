// The program in a real panel: Xfce's panel with its StatusNotifier plugin on a virtual X
// server and the session bus of its own that dbus-run-session gives this test. The program
// is started with a timer running; the panel's watcher must hold its item alone, the panel
// must draw the clock beside the icon, and only the icon once the timer stops.
#include "AppProcess.h"
#include "XDesktop.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"
#include "support/Ledger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace hourglen::testing;

namespace {

constexpr int SCREEN_W = 1024;
constexpr int SCREEN_H = 600;
constexpr int PANEL_H = 28;

// The tray plugin's labels are off unless asked for. The plugin in Debian 12 looks its
// settings up under its own path twice over (/plugins/plugin-1/plugins/plugin-1/...), so the
// setting stands in both places.
const char* const PANEL_CONFIG = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="sntray">
      <property name="show-ayatana-labels" type="bool" value="true"/>
      <property name="plugins" type="empty">
        <property name="plugin-1" type="empty">
          <property name="show-ayatana-labels" type="bool" value="true"/>
        </property>
      </property>
    </property>
  </property>
</channel>
)";

// The top of the screen, by default all of it; the waits below take only the panel's strip,
// as they take it many times over.
QImage screenshot(XConnection& x, int height = SCREEN_H) {
    auto cookie = xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 0, 0, SCREEN_W, height, ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(x.get(), cookie, nullptr);
    if (!reply)
        return {};
    QImage image(xcb_get_image_data(reply), SCREEN_W, height, QImage::Format_RGB32);
    QImage copy = image.copy();
    std::free(reply);
    return copy;
}

// How many columns of the panel strip hold anything but the panel's own background, which
// is the colour of its first column.
int drawnColumns(const QImage& shot) {
    const QRgb background = shot.pixel(0, PANEL_H / 2);
    int drawn = 0;
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = 2; y < PANEL_H - 2; ++y) {
            if (shot.pixel(x, y) != background) {
                ++drawn;
                break;
            }
        }
    }
    return drawn;
}

} // namespace

class PanelClockTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    AppHome m_home;
    Child m_server;
    Child m_wm;
    Child m_panel;
    std::string m_display;
    QProcessEnvironment m_env;

    bool runCli(const QStringList& args) {
        QProcess cli;
        cli.setProcessEnvironment(m_env);
        cli.start(HOURGLEN_CLI_PATH, args);
        return cli.waitForFinished(60000) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus of its own: run under dbus-run-session");
        if (QStandardPaths::findExecutable("xfce4-panel").isEmpty())
            QSKIP("xfce4-panel is not installed");

        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        QVERIFY(m_server.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24",
                                "-nolisten", "tcp"}));
        ::close(fds[1]);
        QFile pipe;
        QVERIFY(pipe.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(pipe.waitForReadyRead(20000) || pipe.bytesAvailable() >= 0);
        m_display = ":" + pipe.readLine().trimmed().toStdString();
        QVERIFY(m_display.size() > 1);
        ::setenv("DISPLAY", m_display.c_str(), 1);
        qInfo("the desktop runs on display %s, bus %s", m_display.c_str(),
              qPrintable(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
        // The panel's settings, as its settings service reads them, and no accessibility bus.
        const QString folder = m_config.path() + "/xfce4/xfconf/xfce-perchannel-xml";
        QVERIFY(QDir().mkpath(folder));
        QFile config(folder + "/xfce4-panel.xml");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(PANEL_CONFIG);
        config.close();
        ::setenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit().constData(), 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);

        // The panel's settings service is started by the bus, which must hand it the same.
        QDBusConnection bus = QDBusConnection::sessionBus();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusMessage environment =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "UpdateActivationEnvironment");
        environment << QVariant::fromValue(
            QMap<QString, QString>{{"XDG_CONFIG_HOME", m_config.path()},
                                   {"DISPLAY", QString::fromStdString(m_display)},
                                   {"NO_AT_BRIDGE", "1"}});
        QDBusMessage answer = bus.call(environment);
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));

        QVERIFY(m_wm.start({"openbox"}));
        QVERIFY(m_panel.start({"xfce4-panel", "--disable-wm-check"}));
        QTRY_VERIFY_WITH_TIMEOUT(
            bus.interface()->isServiceRegistered("org.kde.StatusNotifierWatcher").value(), 60000);

        m_env = m_home.environment("xcb", QString::fromStdString(m_display));
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        m_env.insert("NO_AT_BRIDGE", "1");
    }

    void thePanelHoldsTheItemWithTheClockAsItsLabel() {
        // A ledger whose timer has run for an hour and five minutes.
        {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            auto folder = std::filesystem::path(m_home.path("data").toStdString()) / "hourglen";
            hourglen::LocalStorageRepository repository(hourglen::openStore(folder).store);
            QVERIFY(repository
                        .save(makeDb({makeProject("p1", "Client report")}, {},
                                     {makeEntry("e1", "p1", now - 65 * 60'000, std::nullopt)}))
                        .ok());
        }
        QProcess app;
        app.setProcessEnvironment(m_env);
        app.start(HOURGLEN_BINARY, {});
        QVERIFY(app.waitForStarted());

        // The host has taken the item once the watcher lists it.
        QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                               "org.kde.StatusNotifierWatcher");
        QStringList items;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(items = watcher.property("RegisteredStatusNotifierItems").toStringList()).isEmpty(), 60000);
        QCOMPARE(items.size(), 1); // the older kind of icon stays away
        const QString item = items.first().section('/', 0, 0);
        auto label = [&] {
            QDBusMessage get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem",
                                                              "org.freedesktop.DBus.Properties", "Get");
            get << "org.kde.StatusNotifierItem"
                << "XAyatanaLabel";
            QDBusMessage reply = QDBusConnection::sessionBus().call(get);
            return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
        };
        // What the panel reads: the clock as the tray title, the minute rounded.
        const QRegularExpression running("^1h [56]m \u00B7 Client report$");
        QTRY_VERIFY2_WITH_TIMEOUT(running.match(label()).hasMatch(), qPrintable(label()), 60000);

        // The panel draws the clock beside the icon: far wider than the icon alone.
        XConnection x(m_display);
        QVERIFY(x.ok());
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(drawnColumns(screenshot(x, PANEL_H)) > 3 * PANEL_H, 60000);
        shot = screenshot(x);
        const int withLabel = drawnColumns(shot);
        const QString path = QDir::currentPath() + "/panel-clock.png";
        QVERIFY(shot.save(path));
        qInfo("the panel with the clock: %s (%d columns drawn), label \"%s\"", qPrintable(path), withLabel,
              qPrintable(label()));

        // Stopped, the label goes and the icon stays, alone.
        QVERIFY(runCli({"stop"}));
        QTRY_COMPARE_WITH_TIMEOUT(label(), QString(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(drawnColumns(screenshot(x, PANEL_H)) <= PANEL_H, 60000);
        shot = screenshot(x);
        QVERIFY(drawnColumns(shot) > 8);
        const QString stoppedPath = QDir::currentPath() + "/panel-stopped.png";
        QVERIFY(shot.save(stoppedPath));
        qInfo("the panel once stopped: %s (%d columns drawn)", qPrintable(stoppedPath), drawnColumns(shot));
        QCOMPARE(watcher.property("RegisteredStatusNotifierItems").toStringList(), items);

        app.kill();
        app.waitForFinished();
    }

    // No notification service is on this bus: a time check that comes due with the window
    // put away makes the panel's item call for attention, until the window is brought back.
    void aCheckWithNoNotificationServiceCallsForAttention() {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        {
            auto folder = std::filesystem::path(m_home.path("data").toStdString()) / "hourglen";
            hourglen::LocalStorageRepository repository(hourglen::openStore(folder).store);
            auto db =
                std::make_shared<hourglen::Database>(*makeDb({makeProject("p1", "Client report")}, {}, {}));
            db->settings.walkthroughSeen = true;
            db->settings.nudge.intervalMin = 1.0; // a reminder every minute
            db->settings.nudge.quietFrom = hourglen::Nullable<std::string>();
            db->settings.nudge.quietTo = hourglen::Nullable<std::string>();
            db->settings.nudge.activeDays = std::vector<double>{0, 1, 2, 3, 4, 5, 6};
            QVERIFY(repository.save(db).ok());
            QVERIFY(repository.items()->setItem("tt2.lastNudgeAt", std::to_string(now - 2 * 3600'000)).ok());
        }
        QProcess app;
        app.setProcessEnvironment(m_env);
        app.start(HOURGLEN_BINARY, {});
        QVERIFY(app.waitForStarted());
        const QString item = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(app.processId());
        auto property = [&](const char* name) {
            QDBusMessage get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem",
                                                              "org.freedesktop.DBus.Properties", "Get");
            get << "org.kde.StatusNotifierItem" << name;
            QDBusMessage reply = QDBusConnection::sessionBus().call(get);
            return reply.arguments().value(0).value<QDBusVariant>().variant();
        };
        QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                               "org.kde.StatusNotifierWatcher");
        QTRY_VERIFY_WITH_TIMEOUT(
            watcher.property("RegisteredStatusNotifierItems").toStringList().join(' ').contains(item), 60000);

        // The window put away as its close button does.
        XConnection x(m_display);
        QVERIFY(x.ok());
        // The window manager frames it: the program's window is a child of its frame.
        const auto mainWindow = [&] {
            for (xcb_window_t frame : x.children(x.root()))
                for (xcb_window_t w : x.children(frame))
                    if (x.cardinal(w, "_NET_WM_PID") == std::optional<std::uint32_t>(app.processId()) &&
                        x.isViewable(w) && x.size(w).second >= 480)
                        return w;
            return xcb_window_t(XCB_WINDOW_NONE);
        };
        xcb_window_t window = XCB_WINDOW_NONE;
        QTRY_VERIFY_WITH_TIMEOUT((window = mainWindow()) != XCB_WINDOW_NONE, 60000);
        x.askToClose(window);
        QTRY_COMPARE_WITH_TIMEOUT(mainWindow(), xcb_window_t(XCB_WINDOW_NONE), 30000);

        // The next reminder comes within a minute.
        QTRY_COMPARE_WITH_TIMEOUT(property("Status").toString(), QStringLiteral("NeedsAttention"), 120000);
        QTest::qWait(1000); // the panel draws the attention icon
        const QImage shot = screenshot(x, PANEL_H * 2);
        const QString path = QDir::currentPath() + "/panel-attention.png";
        QVERIFY(shot.save(path));
        qInfo("the panel calling for attention: %s", qPrintable(path));

        // A click on the icon brings the window, and the call ends.
        QDBusMessage activate = QDBusMessage::createMethodCall(item, "/StatusNotifierItem",
                                                               "org.kde.StatusNotifierItem", "Activate");
        activate << 0 << 0;
        QDBusConnection::sessionBus().call(activate);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow() != XCB_WINDOW_NONE, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(property("Status").toString(), QStringLiteral("Active"), 30000);

        app.kill();
        app.waitForFinished();
    }
};

QTEST_MAIN(PanelClockTest)
#include "PanelClockTest.moc"
