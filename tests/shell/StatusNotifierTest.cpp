// Runs on a session bus of its own (dbus-run-session), where the test plays the panel: a
// watcher that items register with and a host that reads them and clicks their menus.
#include "FakeServices.h"
#include "HeardCommand.h"
#include "shell/NotifierFreedesktop.h"
#include "shell/QtShell.h"
#include "shell/StatusNotifierItem.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QSystemTrayIcon>
#include <QXmlStreamReader>
#include <QtTest>

using namespace hourglen;
using hourglen::testing::FakeDesktop;

namespace {

// Where the test clock stands when a test begins, in milliseconds. A check armed for this same
// instant is therefore due at once.
constexpr Millis NOW = 1'700'000'000'000;
constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* ITEM = "org.kde.StatusNotifierItem";
constexpr const char* MENU = "com.canonical.dbusmenu";
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";
constexpr const char* INTROSPECTABLE = "org.freedesktop.DBus.Introspectable";

} // namespace

// The class info fixes the interface name under which Qt exports the slots; without it Qt would
// derive one from the class name, and a call that names the watcher's interface would not find the
// slot.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
public:
    // Kept in order of arrival with duplicates, so an item that registers again after the watcher
    // returns shows up as a second entry.
    QStringList items;

public slots:
    void RegisterStatusNotifierItem(const QString& service) { items << service; }
};

/// What the host heard from the item.
class HostLog : public QObject {
    Q_OBJECT
public:
    QStringList labels;  // label and guide of each new-label signal
    QStringList changed; // the names in each PropertiesChanged, sorted
    QList<uint> layouts;
    QStringList heard; // the item's other signals, by name (NewStatus with its argument)

public slots:
    void newLabel(const QString& label, const QString& guide) { labels << label + "|" + guide; }
    // A QVariantMap keeps its keys in order, so the joined text does not depend on the order in
    // which the sender filled it. The list of invalidated names is dropped.
    void propertiesChanged(const QString& iface, const QVariantMap& props, const QStringList&) {
        changed << iface + ":" + QStringList(props.keys()).join(",");
    }
    void layoutUpdated(uint revision, int) { layouts << revision; }
    void newStatus(const QString& status) { heard << "NewStatus " + status; }
    void newAttentionIcon() { heard << "NewAttentionIcon"; }
};

// Runs a whole QtShell against fake services and talks to its tray item over the bus. m_desktop
// owns the watcher's name and object, while m_host reads properties, listens for signals and sends
// clicks, as a panel does. A test usually calls watcherAppears(), then startShell(), then waits
// for isRegistered() before it asks for anything. Commands that come back from the shell are
// collected as text in m_events.
class StatusNotifierTest : public QObject {
    Q_OBJECT

    QDBusConnection m_desktop{QString()};
    // Like m_desktop, only a placeholder with no connection behind it until initTestCase() has
    // seen that there is a bus to connect to.
    QDBusConnection m_host{QString()};
    FakeWatcher m_watcher;
    std::shared_ptr<FakeDesktop> m_fakes;
    // The shell's clock reads this through the callback set in startShell(); being atomic, it may
    // be read from whichever thread makes that call.
    std::atomic<Millis> m_now{NOW};
    std::unique_ptr<QtShell> m_shell;
    std::vector<std::string> m_events;
    // Ends the subscription made in startShell(), whose callback writes to m_events through this
    // object.
    Unsubscribe m_unsubscribe;

    // Only the bus name comes and goes: the watcher object stays registered on the connection from
    // initTestCase() on. A failed check here marks the test as failed but returns only from this
    // helper.
    void watcherAppears() { QVERIFY(m_desktop.registerService(WATCHER)); }
    void watcherVanishes() { QVERIFY(m_desktop.unregisterService(WATCHER)); }

    // Builds the shell on the fakes of the current test and records its tray commands. A notifier
    // passed in replaces the fake one and has to be put in place before the services are moved
    // into the shell. The 10 ms scheduler period keeps the tests from waiting long for a check
    // that is due.
    void startShell(std::unique_ptr<Notifier> notifier = nullptr) {
        ShellTiming timing;
        timing.nowMs = [this] { return m_now.load(); };
        timing.schedulerPeriod = std::chrono::milliseconds(10);
        PlatformServices services = testing::fakeServices(m_fakes);
        if (notifier)
            services.notifier = std::move(notifier);
        m_shell = std::make_unique<QtShell>(std::move(services), timing);
        m_unsubscribe = m_shell->onTrayCommand([this](TrayCommand command, const std::string& pickId) {
            m_events.push_back(testing::heardCommand(command, pickId));
        });
    }
    // Asks the running shell each time, so it needs startShell() to have been called first.
    QString service() const { return m_shell->statusNotifierItem()->serviceName(); }

    // Sends one call from the host's connection to the item. A refusal or a wait of more than five
    // seconds comes back as an error message, so callers look at the reply's type before they
    // trust its arguments.
    QDBusMessage call(const char* path, const char* iface, const char* method, const QVariantList& args) {
        auto msg = QDBusMessage::createMethodCall(service(), path, iface, method);
        msg.setArguments(args);
        // The item answers on this very thread, so the wait must keep the loop running.
        return m_host.call(msg, QDBus::BlockWithGui, 5000);
    }
    // Get answers with the value inside a D-Bus variant, which is unwrapped here. An error reply
    // gives an invalid QVariant. Structured values, such as the pixmaps, still need a qdbus_cast
    // by the caller.
    QVariant property(const char* name) {
        QDBusMessage reply = call(StatusNotifierItem::ITEM_PATH, PROPERTIES, "Get", {ITEM, name});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    DBusMenuLayout menuLayout() {
        // Asks from the root item (0), to every depth (-1), with an empty list of names for no
        // filter on properties. The answer holds the revision first and the layout second, hence
        // the check for two arguments and the use of the second.
        QDBusMessage reply = call(StatusNotifierItem::MENU_PATH, MENU, "GetLayout", {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return {};
        return qdbus_cast<DBusMenuLayout>(reply.arguments().at(1));
    }
    // The menu as a panel shows it: "--" for a separator, a heading in brackets, the shortcut
    // after a tab.
    QStringList menuLines() {
        QStringList lines;
        for (const DBusMenuLayout& item : menuLayout().children) {
            if (item.properties.value("type").toString() == "separator") {
                lines << "--";
                continue;
            }
            QString line = item.properties.value("label").toString();
            // A missing "enabled" counts as true, so only an item that is switched off explicitly
            // is shown as a heading.
            if (!item.properties.value("enabled", true).toBool())
                line = "[" + line + "]";
            // A shortcut is a list of chords, each a list of keys: one chord of Control, Alt and t
            // becomes "Control+Alt+t".
            if (item.properties.contains("shortcut")) {
                QStringList chords;
                for (const QStringList& keys :
                     qdbus_cast<QList<QStringList>>(item.properties.value("shortcut")))
                    chords << keys.join("+");
                line += "\t" + chords.join(", ");
            }
            lines << line;
        }
        return lines;
    }
    // Fetches the layout anew, so the id belongs to the menu as it stands now; an id kept across a
    // change of picks goes stale. The label must match exactly as served, and the first match
    // wins. No match gives -1.
    int menuId(const QString& label) {
        for (const DBusMenuLayout& item : menuLayout().children)
            if (item.properties.value("label").toString() == label)
                return item.id;
        return -1;
    }
    // A click as a panel sends it: alone, or in a group of one.
    QDBusMessage click(int id, bool grouped) {
        // The 0 is wrapped in a QDBusVariant so that it travels as a variant, as the signature
        // isvu demands, and not as a plain integer; 0u likewise keeps the last argument unsigned.
        if (!grouped)
            return call(StatusNotifierItem::MENU_PATH, MENU, "Event",
                        {id, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
        DBusMenuEventList events{{id, "clicked", QDBusVariant(0), 0u}};
        return call(StatusNotifierItem::MENU_PATH, MENU, "EventGroup", {QVariant::fromValue(events)});
    }
    // The menu interface's methods as introspection tells them: "Name(in)->(out)".
    QStringList menuMethods() {
        // Walks the introspection XML and writes a method down at its closing tag, when its
        // arguments have been gathered. For GetProperty the types i and s collect in "in" and v in
        // "out", which gives "GetProperty(is)->(v)".
        QDBusMessage reply = call(StatusNotifierItem::MENU_PATH, INTROSPECTABLE, "Introspect", {});
        QXmlStreamReader xml(reply.arguments().value(0).toString());
        QStringList methods;
        bool inMenu = false;
        QString name, in, out;
        while (!xml.atEnd()) {
            xml.readNext();
            const auto attr = [&xml](const char* key) { return xml.attributes().value(key).toString(); };
            if (xml.isStartElement() && xml.name() == u"interface") {
                // Set again at each interface element, so methods of the other interfaces on the
                // same object are left out.
                inMenu = attr("name") == MENU;
            } else if (inMenu && xml.isStartElement() && xml.name() == u"method") {
                // The arguments of signals also land in "in" and "out", so both must be emptied
                // when a method begins.
                name = attr("name");
                in.clear();
                out.clear();
            } else if (inMenu && xml.isStartElement() && xml.name() == u"arg") {
                (attr("direction") == "out" ? out : in) += attr("type");
            } else if (inMenu && xml.isEndElement() && xml.name() == u"method") {
                methods << name + "(" + in + ")->(" + out + ")";
            }
        }
        return methods;
    }

private slots:
    // A skip here skips the whole test class, so no test has to check for the bus again.
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus of its own: run under dbus-run-session");
        // Has to come before the first call that carries one of the item's or menu's own types, or
        // Qt could not marshal them.
        registerStatusNotifierTypes();
        m_desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
        m_host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "host");
        QVERIFY(m_desktop.isConnected() && m_host.isConnected());
        QVERIFY(
            m_desktop.registerObject("/StatusNotifierWatcher", &m_watcher, QDBusConnection::ExportAllSlots));
    }

    // Runs before every data row, so neither clicks nor registrations carry over. It starts no
    // shell: each test decides whether the watcher is there first.
    void init() {
        m_fakes = std::make_shared<FakeDesktop>();
        m_now = NOW;
        m_events.clear();
        m_watcher.items.clear();
    }
    // Runs after every row, also one that failed before startShell(), hence the check for an empty
    // m_unsubscribe. The subscription ends before the shell it belongs to is destroyed. The
    // watcher's name goes last, when no shell is left to react to it, and may not be held at all.
    void cleanup() {
        if (m_unsubscribe)
            m_unsubscribe();
        m_unsubscribe = nullptr;
        m_shell.reset();
        m_desktop.unregisterService(WATCHER);
    }

    void withoutAWatcherTheOlderIconShows() {
        startShell();
        // Waiting for the icon first gives the shell time to settle; the two checks that nothing
        // was registered would mean little right after the start.
        QTRY_VERIFY(m_shell->trayIcon()->isVisible());
        QVERIFY(!m_shell->statusNotifierItem()->isRegistered());
        QVERIFY(m_watcher.items.isEmpty());
    }

    void theItemRegistersAndDescribesItself() {
        watcherAppears();
        startShell();
        // The registration travels over the bus, so it is waited for. The item must give its own
        // bus name, and just once.
        QTRY_COMPARE(m_watcher.items, QStringList{service()});
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        QVERIFY(!m_shell->trayIcon()->isVisible());

        QCOMPARE(property("Category").toString(), QString("ApplicationStatus"));
        QCOMPARE(property("Id").toString(), QString("hourglen"));
        QCOMPARE(property("Title").toString(), QString("Hourglen"));
        QCOMPARE(property("Status").toString(), QString("Active"));
        QCOMPARE(property("ItemIsMenu").toBool(), false);
        QCOMPARE(qdbus_cast<QDBusObjectPath>(property("Menu")).path(), QString("/MenuBar"));
        QCOMPARE(property("XAyatanaLabel").toString(), QString());
        QCOMPARE(property("XAyatanaLabelGuide").toString(), QString("\u2759\u2759 88h 88m"));

        auto pixmaps = qdbus_cast<SniPixmaps>(property("IconPixmap"));
        QList<int> sides;
        for (const SniPixmap& p : pixmaps) {
            QCOMPARE(p.width, p.height);
            // Four bytes a pixel, rows packed without padding; the pixel lookup below relies on
            // this.
            QCOMPARE(p.argb.size(), p.width * p.height * 4);
            sides << p.width;
        }
        QCOMPARE(sides, (QList<int>{16, 22, 24, 32, 48}));
        // Alpha first, then red, green, blue: the corner is clear, the hands' meeting point
        // opaque black.
        const SniPixmap& big = pixmaps.last();
        // Pixel (24, 24) of the 48-pixel icon starts at byte (24 * 48 + 24) * 4 = 4704.
        auto pixel = [&](int x, int y) { return big.argb.mid((y * 48 + x) * 4, 4); };
        QCOMPARE(pixel(0, 0).at(0), char(0));
        // The length is given because the bytes contain zeros; read as a plain C string, the value
        // would end after the first byte.
        QCOMPARE(pixel(24, 24), QByteArray("\xff\x00\x00\x00", 4));
    }

    void theLabelFollowsTheClock_data() {
        QTest::addColumn<Millis>("worked");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("label");
        // 29'000 ms is short of a full minute and shows as 0m, while the 65 * 60'000 ms of the
        // later rows shows as 1h 5m. A timer that is not running is led by two bars.
        QTest::newRow("just started") << Millis(29'000) << true << "0m \u00B7 Client report";
        QTest::newRow("running") << Millis(65 * 60'000) << true << "1h 5m \u00B7 Client report";
        QTest::newRow("paused") << Millis(65 * 60'000) << false << "\u2759\u2759 1h 5m \u00B7 Client report";
        QTest::newRow("markup in the name")
            << Millis(0) << false << "\u2759\u2759 0m \u00B7 Fix <table> & co";
    }
    void theLabelFollowsTheClock() {
        QFETCH(Millis, worked);
        QFETCH(bool, running);
        QFETCH(QString, label);
        watcherAppears();
        startShell();
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        HostLog log;
        // Both connections must stand before the timer is set, since a signal sent earlier would
        // be lost to the log.
        QVERIFY(m_host.connect(service(), StatusNotifierItem::ITEM_PATH, ITEM, "XAyatanaNewLabel", &log,
                               SLOT(newLabel(QString, QString))));
        QVERIFY(m_host.connect(service(), StatusNotifierItem::ITEM_PATH, PROPERTIES, "PropertiesChanged",
                               &log, SLOT(propertiesChanged(QString, QVariantMap, QStringList))));

        QVERIFY(m_shell->set_tray_timer(label.section(" \u00B7 ", 1).toStdString(), worked, running).isOk());
        QCOMPARE(property("XAyatanaLabel").toString(), label);
        // The label goes out as plain text but the tooltip is escaped, so "<table>" in a name has
        // to arrive there as "&lt;table&gt;".
        QCOMPARE(qdbus_cast<SniToolTip>(property("ToolTip")).text, label.toHtmlEscaped());
        QTRY_COMPARE(log.labels, QStringList{label + "|\u2759\u2759 88h 88m"});
        // One signal has to name both properties; two signals with one name each would not match.
        QTRY_COMPARE(log.changed, QStringList{"org.kde.StatusNotifierItem:ToolTip,XAyatanaLabel"});

        QVERIFY(m_shell->clear_tray_timer().isOk());
        QCOMPARE(property("XAyatanaLabel").toString(), QString());
        QTRY_COMPARE(log.labels.size(), 2);
    }

    void theMenuIsServedAsTheTrayShowsIt_data() {
        QTest::addColumn<int>("picks");
        QTest::addColumn<QStringList>("lines");
        const QStringList head{"Open Hourglen", "--"};
        const QStringList tail{"Start / pause timer\tControl+Alt+t",
                               "Stop timer",
                               "--",
                               "Compact window",
                               "Check for Updates\u2026",
                               "Quit\tControl+q"};
        // Builds the section for n picks: a disabled heading, the tasks and a closing separator.
        // The test hands over "Task_1" and expects "Task__1", because a single underscore in a
        // menu label marks an access key.
        auto picks = [](int n) {
            QStringList lines{"[Switch to]"};
            for (int i = 1; i <= n; ++i)
                lines << QString("Task__%1").arg(i);
            return lines << "--";
        };
        // With no picks the heading and its separator are gone too, so the fixed parts of the menu
        // meet directly.
        QTest::newRow("no picks") << 0 << head + tail;
        QTest::newRow("three picks") << 3 << head + picks(3) + tail;
        QTest::newRow("ten picks, eight shown") << 10 << head + picks(8) + tail;
    }
    void theMenuIsServedAsTheTrayShowsIt() {
        QFETCH(int, picks);
        QFETCH(QStringList, lines);
        watcherAppears();
        startShell();
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        HostLog log;
        QVERIFY(m_host.connect(service(), StatusNotifierItem::MENU_PATH, MENU, "LayoutUpdated", &log,
                               SLOT(layoutUpdated(uint, int))));
        std::vector<TrayPick> given;
        for (int i = 1; i <= picks; ++i)
            given.push_back({"t" + std::to_string(i), "Task_" + std::to_string(i)});
        QVERIFY(m_shell->set_tray_picks(given).isOk());
        // One change of picks must send exactly one LayoutUpdated, with the revision the item now
        // reports. This holds for the empty list as well.
        QTRY_COMPARE(log.layouts, QList<uint>{m_shell->statusNotifierItem()->menuRevision()});
        QCOMPARE(menuLines(), lines);
        // False tells the panel that the layout it has fetched is still good.
        QCOMPARE(call(StatusNotifierItem::MENU_PATH, MENU, "AboutToShow", {0}).arguments(),
                 QVariantList{false});
    }

    void aClickReachesTheCoreAsTheTrayMenuWould_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("grouped"); // sent through EventGroup, as some panels batch clicks
        QTest::addColumn<bool>("raises");
        QTest::addColumn<QString>("heard");
        for (bool grouped : {false, true}) {
            // The suffix keeps row names apart, as each label is tried both as a single event and
            // in a group.
            const char* how = grouped ? ", in a group" : "";
            // The pick's id contains characters that often serve as separators, and must come back
            // whole.
            QTest::addRow("pick with | and :%s", how)
                << "Report: draft" << grouped << false << "pick rd|qa:2";
            QTest::addRow("stop%s", how) << "Stop timer" << grouped << true << "stop";
            QTest::addRow("open%s", how) << "Open Hourglen" << grouped << true << "";
            // The heading is a disabled item with an id of its own; a click on it must neither
            // send a command nor raise the window.
            QTest::addRow("heading%s", how) << "Switch to" << grouped << false << "";
        }
    }
    void aClickReachesTheCoreAsTheTrayMenuWould() {
        QFETCH(QString, label);
        QFETCH(bool, grouped);
        QFETCH(bool, raises);
        QFETCH(QString, heard);
        watcherAppears();
        startShell();
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        QVERIFY(m_shell->set_tray_picks({{"rd|qa:2", "Report: draft"}}).isOk());
        int id = menuId(label);
        // Rules out both -1 for a label not found and 0, which is the root of the menu.
        QVERIFY(id > 0);
        QDBusMessage reply = click(id, grouped);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        if (heard.isEmpty()) {
            // That nothing arrives cannot be waited for as a condition, so the loop runs for a
            // fixed 50 ms before the log is checked.
            QTest::qWait(50);
            QVERIFY(m_events.empty());
        } else {
            QTRY_COMPARE(m_events, std::vector<std::string>{heard.toStdString()});
        }
        QTRY_COMPARE(m_shell->mainWindow()->isVisible(), raises);
    }

    // A panel may still show the old menu when the picks change. The id it then sends must not run
    // whatever item took that place, yet the call itself gets an ordinary reply and not an error.
    void aClickOnAReplacedMenuReachesNothing() {
        watcherAppears();
        startShell();
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        QVERIFY(m_shell->set_tray_picks({{"old", "Old"}}).isOk());
        int stale = menuId("Old");
        QVERIFY(m_shell->set_tray_picks({{"new", "New"}}).isOk());
        QDBusMessage reply = call(StatusNotifierItem::MENU_PATH, MENU, "Event",
                                  {stale, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTest::qWait(50);
        QVERIFY(m_events.empty());
    }

    // Each row spells out the full signature, since a method with the right name but other
    // argument types would not match a panel's call.
    void theMenuInterfaceOffersEveryMethodPanelsCall_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("GetLayout") << "GetLayout(iias)->(u(ia{sv}av))";
        QTest::newRow("GetGroupProperties") << "GetGroupProperties(aias)->(a(ia{sv}))";
        QTest::newRow("GetProperty") << "GetProperty(is)->(v)";
        QTest::newRow("Event") << "Event(isvu)->()";
        QTest::newRow("EventGroup") << "EventGroup(a(isvu))->(ai)";
        QTest::newRow("AboutToShow") << "AboutToShow(i)->(b)";
        QTest::newRow("AboutToShowGroup") << "AboutToShowGroup(ai)->(aiai)";
    }
    void theMenuInterfaceOffersEveryMethodPanelsCall() {
        QFETCH(QString, method);
        watcherAppears();
        startShell();
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        const QStringList methods = menuMethods();
        QVERIFY2(methods.contains(method), qPrintable(methods.join("; ")));
    }

    void aGroupOfClicksReportsTheItemsItCannotReach() {
        watcherAppears();
        startShell();
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        QVERIFY(m_shell->set_tray_picks({{"old", "Old"}}).isOk());
        const int stale = menuId("Old");
        QVERIFY(m_shell->set_tray_picks({{"new", "New"}}).isOk());
        const int fresh = menuId("New");
        // The stale id stands first on purpose: it must be reported back without keeping the click
        // after it from being carried out.
        DBusMenuEventList events{{stale, "clicked", QDBusVariant(0), 0u},
                                 {fresh, "clicked", QDBusVariant(0), 0u}};
        QDBusMessage reply =
            call(StatusNotifierItem::MENU_PATH, MENU, "EventGroup", {QVariant::fromValue(events)});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{stale});
        QTRY_COMPARE(m_events, std::vector<std::string>{"pick new"});

        // The root and the fresh item are known, so only the stale id may return. The first list
        // of the answer, for menus that need an update, stays empty, and the second names the ids
        // not found.
        reply = call(StatusNotifierItem::MENU_PATH, MENU, "AboutToShowGroup",
                     {QVariant::fromValue(QList<int>{0, stale, fresh})});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QCOMPARE(reply.arguments().size(), 2);
        QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().at(0)), QList<int>{});
        QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().at(1)), QList<int>{stale});
    }

    void activatingTheIconRaisesTheWindow() {
        watcherAppears();
        startShell();
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        // The window has to start hidden, or seeing it afterwards would prove nothing.
        QVERIFY(!m_shell->mainWindow()->isVisible());
        QCOMPARE(call(StatusNotifierItem::ITEM_PATH, ITEM, "Activate", {10, 10}).type(),
                 QDBusMessage::ReplyMessage);
        QTRY_VERIFY(m_shell->mainWindow()->isVisible());
        QVERIFY(m_events.empty());
    }

    // With no notification service on the bus, a time check due while the window is away
    // calls for attention on the panel until the window is brought forward.
    void aCheckNobodyWasNotifiedOfCallsForAttention_data() {
        QTest::addColumn<bool>("posted"); // a notification service took it
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("no notification service")
            << false << "NeedsAttention" << QStringList{"NewAttentionIcon", "NewStatus NeedsAttention"};
        QTest::newRow("a notification posted") << true << "Active" << QStringList{};
    }
    void aCheckNobodyWasNotifiedOfCallsForAttention() {
        QFETCH(bool, posted);
        QFETCH(QString, status);
        QFETCH(QStringList, heard);
        watcherAppears();
        // The bus has no org.freedesktop.Notifications: the real notifier finds none.
        startShell(posted ? nullptr : std::make_unique<NotifierFreedesktop>(m_host));
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        HostLog log;
        QVERIFY(m_host.connect(service(), StatusNotifierItem::ITEM_PATH, ITEM, "NewStatus", &log,
                               SLOT(newStatus(QString))));
        QVERIFY(m_host.connect(service(), StatusNotifierItem::ITEM_PATH, ITEM, "NewAttentionIcon", &log,
                               SLOT(newAttentionIcon())));
        QVERIFY(!m_shell->mainWindow()->isVisible());

        // Armed for the very time the test clock shows, so the scheduler finds it due on its next
        // round.
        QVERIFY(m_shell->arm_nudge(NOW, "What are you working on?", "Answer and the time…").isOk());
        QTRY_COMPARE(property("Status").toString(), status);
        QTRY_COMPARE(log.heard, heard);
        const auto attention = qdbus_cast<SniPixmaps>(property("AttentionIconPixmap"));
        // The attention icon is served in both rows, whatever the status, in as many sizes as the
        // normal one. It has to differ from that one, or the panel would show no change.
        QCOMPARE(attention.size(), 5);
        QVERIFY(attention.last().argb != qdbus_cast<SniPixmaps>(property("IconPixmap")).last().argb);

        m_shell->raiseMainWindow();
        QTRY_COMPARE(property("Status").toString(), QString("Active"));
        // When the notification was posted the status never left Active, so the log may be empty
        // and last() would have nothing to return.
        if (!posted)
            QTRY_COMPARE(log.heard.last(), QString("NewStatus Active"));
    }

    void theOlderIconStandsInWhileNoWatcherHoldsTheItem() {
        watcherAppears();
        startShell();
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        QVERIFY(!m_shell->trayIcon()->isVisible());

        watcherVanishes();
        QTRY_VERIFY(m_shell->trayIcon()->isVisible());
        QVERIFY(!m_shell->statusNotifierItem()->isRegistered());

        watcherAppears();
        QTRY_VERIFY(m_shell->statusNotifierItem()->isRegistered());
        QVERIFY(!m_shell->trayIcon()->isVisible());
        // The item keeps its bus name while the watcher is away and registers under it a second
        // time.
        QCOMPARE(m_watcher.items, (QStringList{service(), service()}));
    }
};

QTEST_MAIN(StatusNotifierTest)
#include "StatusNotifierTest.moc"
