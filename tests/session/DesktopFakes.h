#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace hourglen::testing {

/// A connection of its own to one of the session's buses, as a separate program has, whose
/// objects answer on a thread of their own (the test's thread may be waiting).
class FakeService {
public:
    FakeService(const QString& busAddress, const QString& serviceName);
    virtual ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    /// Whether the bus gave it its name.
    bool ready() const { return m_ready; }

protected:
    /// Sends a signal from `path`.
    bool emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments);
    bool exportObject(const QString& path, QObject* object);
    /// Ends the serving thread, so that the objects it served may go.
    void stopServing();
    QDBusConnection& bus() { return m_bus; }
    QThread& thread() { return m_thread; }

private:
    QDBusConnection m_bus;
    QString m_serviceName;
    QThread m_thread;
    bool m_ready = false;
};

/// The accessibility bus launcher on the session bus: says that assistive technology is on
/// and where the accessibility bus is, so that programs publish what they show there.
class FakeAccessibilityLauncher final : public FakeService {
public:
    FakeAccessibilityLauncher(const QString& sessionBus, const QString& accessibilityBus);
    ~FakeAccessibilityLauncher() override;

private:
    std::unique_ptr<QObject> m_object;
};

/// logind on the session's system bus: announces sleep, waking and shutdown.
class FakeLogind final : public FakeService {
public:
    explicit FakeLogind(const QString& systemBus);
    bool prepareForSleep(bool sleeping);
    bool prepareForShutdown(bool starting);
};

/// timedated on the session's system bus: announces a new time zone.
class FakeTimedate final : public FakeService {
public:
    explicit FakeTimedate(const QString& systemBus);
    bool announceTimezone(const QString& zone);
};

/// The notification service on the session bus: takes every notification and keeps it.
class FakeNotifications final : public FakeService {
public:
    struct Received {
        QString summary;
        QString body;
        QDateTime at;
    };
    explicit FakeNotifications(const QString& sessionBus);
    ~FakeNotifications() override;
    QList<Received> received() const;

private:
    class Server;
    std::unique_ptr<Server> m_server;
};

} // namespace hourglen::testing
