/*
 * Plays the desktop's services on a bus so that a program under test finds them there. The base
 * class opens a connection, claims the service's name and runs a thread on which exported objects
 * answer, so calls are served even while the test itself blocks. Some fakes answer calls and
 * others just emit signals under the claimed name. Teardown has an order: an object is taken off
 * the bus and the thread stopped before the object's memory goes, and the base class then gives up
 * the name and the connection.
 */
#include "DesktopFakes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QMutexLocker>
#include <QVariantMap>

namespace hourglen::testing {

namespace {
// Keeps connection names distinct when the same service is faked more than once; Qt would
// otherwise return the earlier connection.
int connections = 0;
} // namespace

FakeService::FakeService(const QString& busAddress, const QString& serviceName)
    : m_bus(QDBusConnection::connectToBus(busAddress,
                                          QStringLiteral("fake-%1-%2").arg(serviceName).arg(++connections)))
    , m_serviceName(serviceName) {
    m_thread.start();
    // False if the bus can't be reached or the name is already held by someone else.
    m_ready = m_bus.isConnected() && m_bus.registerService(serviceName);
}

FakeService::~FakeService() {
    m_bus.unregisterService(m_serviceName);
    // A subclass may have stopped the thread already; quitting and waiting again then returns at
    // once.
    stopServing();
    QDBusConnection::disconnectFromBus(m_bus.name());
}

// wait() returns only when the thread has ended, so no slot of an exported object is running
// afterwards.
void FakeService::stopServing() {
    m_thread.quit();
    m_thread.wait();
}

bool FakeService::emitSignal(const QString& path, const QString& interface, const QString& name,
                             const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    // True means the signal was handed to the connection, not that anybody received it.
    return m_bus.send(signal);
}

bool FakeService::exportObject(const QString& path, QObject* object) {
    // Qt runs an exported object's slots on the thread the object lives in, so it is moved before
    // it can be called. It must have no parent, or Qt refuses the move.
    object->moveToThread(&m_thread);
    return m_bus.registerObject(path, object, QDBusConnection::ExportAllSlots);
}

namespace {

// Tells callers the address of the accessibility bus. The slot's name is the D-Bus method name, so
// it can't be renamed freely.
class A11yBusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    A11yBusAdaptor(QObject* parent, QString address)
        : QDBusAbstractAdaptor(parent)
        , m_address(std::move(address)) {}

public slots:
    QString GetAddress() { return m_address; }

private:
    QString m_address;
};

// Both properties read the same getter and are constantly true, so a toolkit that checks them
// before publishing its widgets takes a screen reader to be present.
class A11yStatusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled)
    Q_PROPERTY(bool ScreenReaderEnabled READ isEnabled)
public:
    explicit A11yStatusAdaptor(QObject* parent)
        : QDBusAbstractAdaptor(parent) {}
    bool isEnabled() const { return true; }
};

} // namespace

FakeAccessibilityLauncher::FakeAccessibilityLauncher(const QString& sessionBus,
                                                     const QString& accessibilityBus)
    : FakeService(sessionBus, QStringLiteral("org.a11y.Bus"))
    , m_object(std::make_unique<QObject>()) {
    // Owned by m_object as their parent, which frees them. They are attached before the move,
    // since children change thread with their parent, and before registration, which exports the
    // adaptors.
    new A11yBusAdaptor(m_object.get(), accessibilityBus);
    new A11yStatusAdaptor(m_object.get());
    m_object->moveToThread(&thread());
    // Registered directly because exportObject exports slots, whereas here the interfaces are in
    // the adaptors.
    bus().registerObject(QStringLiteral("/org/a11y/bus"), m_object.get(), QDBusConnection::ExportAdaptors);
}

FakeAccessibilityLauncher::~FakeAccessibilityLauncher() {
    // First off the bus, so that no new call reaches the object while it is being taken down.
    bus().unregisterObject(QStringLiteral("/org/a11y/bus"));
    // Taken down on its own thread, where its adaptors relay its signals.
    m_object.release()->deleteLater();
    // Has to follow deleteLater: a QThread carries out pending deletions as it finishes.
    stopServing();
}

// Exports no object; owning the name is enough for listeners that match signals by sender.
FakeLogind::FakeLogind(const QString& systemBus)
    : FakeService(systemBus, QStringLiteral("org.freedesktop.login1")) {
}

// logind sends true just before the machine sleeps and false once it has woken.
bool FakeLogind::prepareForSleep(bool sleeping) {
    return emitSignal(QStringLiteral("/org/freedesktop/login1"),
                      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                      {sleeping});
}

bool FakeLogind::prepareForShutdown(bool starting) {
    return emitSignal(QStringLiteral("/org/freedesktop/login1"),
                      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"),
                      {starting});
}

FakeTimedate::FakeTimedate(const QString& systemBus)
    : FakeService(systemBus, QStringLiteral("org.freedesktop.timedate1")) {
}

bool FakeTimedate::announceTimezone(const QString& zone) {
    // The signal carries the interface, the changed values and the names of invalidated
    // properties. The last list is empty but must be sent, or the signature would not match.
    QVariantMap changed{{QStringLiteral("Timezone"), zone}};
    return emitSignal(QStringLiteral("/org/freedesktop/timedate1"),
                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                      {QStringLiteral("org.freedesktop.timedate1"), changed, QStringList{}});
}

// Notify runs on the serving thread while the test reads from its own, so both go through the
// mutex.
class FakeNotifications::Server : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Returns a copy taken under the lock, so later notifications don't alter what the caller
    // holds.
    QList<Received> received() const {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }

public slots:
    // The ignored parameters must stay, since the D-Bus signature is made from them. The id to
    // replace is among them, so a replacement is recorded as a further notification.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        QMutexLocker lock(&m_mutex);
        m_received.append({summary, body, QDateTime::currentDateTimeUtc()});
        // Ids count from 1, the size after appending; 0 is not a valid notification id.
        return uint(m_received.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    mutable QMutex m_mutex;
    QList<Received> m_received;
};

FakeNotifications::FakeNotifications(const QString& sessionBus)
    : FakeService(sessionBus, QStringLiteral("org.freedesktop.Notifications"))
    , m_server(std::make_unique<Server>()) {
    exportObject(QStringLiteral("/org/freedesktop/Notifications"), m_server.get());
}

FakeNotifications::~FakeNotifications() {
    bus().unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    // m_server is destroyed after this body, so the thread must have ended by then or a Notify
    // could still be using it.
    stopServing();
}

QList<FakeNotifications::Received> FakeNotifications::received() const {
    return m_server->received();
}

} // namespace hourglen::testing

#include "DesktopFakes.moc"
