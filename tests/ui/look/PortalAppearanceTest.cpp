/*
 * Plays a desktop portal on a second session bus connection and checks that PortalSystemAppearance
 * takes its first value from the portal and then follows the change signal. The order matters: the
 * object is registered before the service name is claimed, and both before the appearance is
 * built, so that its first question finds someone to answer.
 */
#include "ui/look/Appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace hourglen::ui;

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString INTERFACE = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

// A desktop portal on its own connection, answering the colour scheme it was given.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 1;

public slots:
    QDBusVariant ReadOne(const QString&, const QString& key) {
        // A D-Bus variant carries its value's type, so both branches are unsigned: 0u keeps the
        // reply a uint for other keys as well.
        return QDBusVariant(key == QStringLiteral("color-scheme") ? colorScheme : 0u);
    }
};

// Runs only on a session bus (ctest starts one with dbus-run-session when it can).
class PortalAppearanceTest : public QObject {
    Q_OBJECT

private slots:
    void followsThePortalsColourScheme() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal");
        FakePortal portal;
        QVERIFY(portalBus.registerObject(PATH, &portal, QDBusConnection::ExportAllSlots));
        if (!portalBus.registerService(SERVICE))
            QSKIP("a desktop portal is already running");

        PortalSystemAppearance system;
        QSignalSpy changed(&system, &SystemAppearance::changed);
        QTRY_VERIFY(system.prefersDark()); // the answer to ReadOne

        QDBusMessage signal = QDBusMessage::createSignal(PATH, INTERFACE, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(2u));
        QVERIFY(portalBus.send(signal));
        QTRY_VERIFY(!system.prefersDark()); // 2 prefers light
        // One change comes from the ReadOne answer, which turns dark on, and one from the signal,
        // which turns it off. A repeated or missing notification would break the count.
        QCOMPARE(changed.count(), 2);
        portalBus.unregisterService(SERVICE);
    }
};

QTEST_MAIN(PortalAppearanceTest)
#include "PortalAppearanceTest.moc"
