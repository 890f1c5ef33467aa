/*
 * Runs ZoneWatch against a process zone, a localtime link and a D-Bus daemon that the tests
 * control, then checks which zone is in force and how many changes were announced. Each test sets
 * the starting zone with ScopedTimeZone and points a temporary root's link at Etc/UTC before it
 * builds the watch, so the watch starts from a known state. The zone is then moved by apply(), a
 * new link, TZ or a PropertiesChanged signal, and read back through the spy, zoneInForce() and the
 * day key. The daemon is started once for the class, and m_address carries its address to the one
 * test that needs it.
 */
#include "shell/ZoneWatch.h"

#include "domain/time.h"
#include "support/ScopedTimeZone.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <filesystem>

using namespace hourglen;
using hourglen::testing::ScopedTimeZone;

namespace fs = std::filesystem;

class FakeTimedate : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
    Q_PROPERTY(QString Timezone READ timezone)
public:
    // The sign in these zone names is inverted: Etc/GMT-14 is fourteen hours ahead of UTC, which
    // is why the results are compared with today(14).
    QString timezone() const { return QStringLiteral("Etc/GMT-14"); }
};

// The zone the program keeps its days in follows the machine's: a zone timedated announces,
// and another named by the /etc/localtime link. The link lives in a folder of the test's own.
class ZoneWatchTest : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    // Stays empty when the daemon did not start or printed nothing in time; the D-Bus test then
    // skips itself.
    QString m_address;

    // The path names no socket, so no announcement can arrive and only apply(), check() or a
    // window's activation can move the zone.
    QDBusConnection noBus() {
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "none");
    }

    /// A root whose /etc/localtime names `zone`.
    static void link(const QTemporaryDir& root, const char* zone) {
        const fs::path etc = fs::path(root.path().toStdString()) / "etc";
        fs::create_directories(etc);
        std::error_code ec;
        // An existing name would make create_symlink throw, so the earlier link goes first. This
        // removes the link itself and not the zone file it points to.
        fs::remove(etc / "localtime", ec);
        fs::create_symlink(fs::path("/usr/share/zoneinfo") / zone, etc / "localtime");
    }
    // Works from UTC and a fixed offset, without the process's zone, so it is an independent
    // measure for dayKeyNow(). At 11:00 UTC on a Tuesday, today(14) gives Wednesday and today(-12)
    // gives Monday.
    static QString today(int offsetHours) {
        return QDateTime::currentDateTimeUtc()
            .toOffsetFromUtc(offsetHours * 3600)
            .date()
            .toString(Qt::ISODate);
    }
    static QString dayKeyNow() { return QString::fromStdString(dayKey(QDateTime::currentMSecsSinceEpoch())); }

private slots:
    void initTestCase() {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(20000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    void cleanupTestCase() {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    void aNamedZoneIsPutInForceAndTodayFollowsIt() {
        ScopedTimeZone zone("Etc/GMT+12");
        QTemporaryDir root;
        link(root, "Etc/UTC");
        ZoneWatch watch(noBus(), nullptr, root.path().toStdString());
        QSignalSpy changed(&watch, &ZoneWatch::changed);
        QCOMPARE(dayKeyNow(), today(-12));

        // Twenty-six hours apart, so the two zones never share a date.
        QVERIFY(watch.apply("Etc/GMT-14"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(watch.zoneInForce(), std::optional<std::string>("Etc/GMT-14"));
        QCOMPARE(dayKeyNow(), today(14));

        // True means that the named zone is in force, not that anything changed: the repeat
        // returns true, yet the count stays at 1. A name that is refused leaves the zone as it
        // was.
        QVERIFY2(watch.apply("Etc/GMT-14"), "the zone in force, announced again");
        QVERIFY(!watch.apply("Nowhere/Atlantis"));
        QVERIFY(!watch.apply("../../etc/passwd"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(watch.zoneInForce(), std::optional<std::string>("Etc/GMT-14"));
    }

    void whenTheSystemNamesAnotherZoneItsLinkIsFollowedAgain() {
        ScopedTimeZone zone("Etc/GMT+12");
        QTemporaryDir root;
        link(root, "Etc/UTC");
        ZoneWatch watch(noBus(), nullptr, root.path().toStdString());
        QVERIFY(watch.apply("Etc/GMT-14"));
        QSignalSpy changed(&watch, &ZoneWatch::changed);
        // The link names Etc/UTC while the applied zone is Etc/GMT-14, and still there is nothing
        // to report: a difference between the two is no change until the link itself moves.
        QVERIFY(!watch.check());

        link(root, "Europe/Berlin");
        QVERIFY(watch.check());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(watch.zoneInForce(), std::optional<std::string>("Europe/Berlin"));
        // A zone left in TZ would outrank the link in the C library, so following the link
        // requires TZ to name none.
        QVERIFY(qgetenv("TZ").isEmpty());
    }

    void aLinkNamingAnotherZoneIsSeenAtTheNextLook() {
        ScopedTimeZone zone("Etc/GMT+12");
        QTemporaryDir root;
        link(root, "Etc/UTC");
        ZoneWatch watch(noBus(), nullptr, root.path().toStdString());
        QSignalSpy changed(&watch, &ZoneWatch::changed);
        QVERIFY(!watch.check());
        QVERIFY(!watch.check(true));
        link(root, "Asia/Tokyo");
        QVERIFY(watch.check());
        // The look that found Tokyo also made it the known state, so the next look finds nothing
        // new.
        QVERIFY(!watch.check());
        QCOMPARE(changed.count(), 1);
    }

    void anotherZoneIsSeenAtALookAndWhenTheWindowIsActivated_data() {
        QTest::addColumn<bool>("byTz");
        QTest::addColumn<bool>("byActivation");
        QTest::newRow("the link, at the coarse look") << false << false;
        QTest::newRow("the link, on activation") << false << true;
        QTest::newRow("TZ, at the coarse look") << true << false;
        QTest::newRow("TZ, on activation") << true << true;
    }
    void anotherZoneIsSeenAtALookAndWhenTheWindowIsActivated() {
        QFETCH(bool, byTz);
        QFETCH(bool, byActivation);
        ScopedTimeZone zone("Etc/GMT+12");
        // The link decides the zone only while TZ names none, so the link rows clear it before the
        // watch takes its first reading.
        if (!byTz)
            qunsetenv("TZ");
        QTemporaryDir root;
        link(root, "Etc/UTC");
        ZoneWatch watch(noBus(), nullptr, root.path().toStdString());
        QWidget window;
        watch.watchWindow(&window);
        QSignalSpy changed(&watch, &ZoneWatch::changed);

        if (byTz)
            qputenv("TZ", "Etc/GMT-14");
        else
            link(root, "Asia/Tokyo");
        if (byActivation) {
            QEvent activate(QEvent::WindowActivate);
            // sendEvent delivers before it returns, so the change can be counted straight away and
            // the window need not be shown.
            QCoreApplication::sendEvent(&window, &activate);
        } else {
            QVERIFY(watch.check());
        }
        QCOMPARE(changed.count(), 1);
        QCOMPARE(watch.zoneInForce(), std::optional<std::string>(byTz ? "Etc/GMT-14" : "Asia/Tokyo"));
    }

    void timedatedsAnnouncementPutsTheZoneInForce_data() {
        QTest::addColumn<bool>("withValue");
        QTest::newRow("the new value in the announcement") << true;
        QTest::newRow("only said to have changed, then asked for") << false;
    }
    void timedatedsAnnouncementPutsTheZoneInForce() {
        QFETCH(bool, withValue);
        if (m_address.isEmpty())
            QSKIP("dbus-daemon could not be started (is it installed?)");
        ScopedTimeZone zone("Etc/GMT+12");
        QTemporaryDir root;
        link(root, "Etc/UTC");

        // timedated on the stand-in system bus, its zone already changed.
        FakeTimedate timedate;
        // Qt hands back the existing connection for a name already in use, so the names carry the
        // row's flag, and the service and the watch get a connection each.
        QDBusConnection service =
            QDBusConnection::connectToBus(m_address, QStringLiteral("timedate-%1").arg(withValue));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/timedate1"), &timedate,
                                       QDBusConnection::ExportAllProperties));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.timedate1")));
        QDBusConnection system =
            QDBusConnection::connectToBus(m_address, QStringLiteral("system-%1").arg(withValue));
        ZoneWatch watch(system, nullptr, root.path().toStdString());
        // The signal is sent once, and a watch not yet subscribed would miss it.
        QVERIFY(watch.listening());
        QSignalSpy changed(&watch, &ZoneWatch::changed);

        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/timedate1"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        QVariantMap values;
        QStringList invalidated;
        if (withValue)
            values.insert(QStringLiteral("Timezone"), timedate.timezone());
        else
            invalidated << QStringLiteral("Timezone");
        // The D-Bus Properties interface fixes these three arguments and their order: the
        // interface, the changed values, and the names given without a value. Both containers are
        // sent even when one is empty.
        signal << QStringLiteral("org.freedesktop.timedate1") << values << invalidated;
        QVERIFY(service.send(signal));

        // The signal passes through the daemon and is delivered by the event loop, so the count is
        // polled. The same loop lets FakeTimedate, which lives in this thread, answer when the
        // watch asks for the value.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(watch.zoneInForce(), std::optional<std::string>("Etc/GMT-14"));
        QCOMPARE(dayKeyNow(), today(14));
        // Qt keeps the connection after this function ends, and it would go on owning the name
        // that the next row registers from another connection.
        service.unregisterService(QStringLiteral("org.freedesktop.timedate1"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/timedate1"));
    }
};

QTEST_MAIN(ZoneWatchTest)
#include "ZoneWatchTest.moc"
