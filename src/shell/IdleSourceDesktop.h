#pragma once

#include "IdleSource.h"
#include "PlatformServices.h"

#include <QDBusConnection>
#include <QObject>

#include <atomic>
#include <memory>
#include <string>

class QDBusServiceWatcher;

namespace hourglen {

/// The idle count of whichever source the session offers, in the order chooseIdleBackend
/// gives. Which services are on the bus is learnt without waiting and followed as they come
/// and go; until the first answers only the compositor and the X server are read. A screen
/// saver service that does not count idle time is passed over until it is replaced.
class IdleSourceDesktop final : public QObject, public IdleSource {
public:
    /// `wayland` and `x11` may be null where there is no such display.
    IdleSourceDesktop(QDBusConnection bus, std::string platformName, std::unique_ptr<IdleSource> wayland,
                      std::unique_ptr<IdleSource> x11);
    ~IdleSourceDesktop() override;

    std::optional<double> idleSeconds() override;
    /// The bus services are asked without waiting; the compositor and the X server at once.
    void idleSecondsLater(std::function<void(std::optional<double>)> answer) override;
    /// The source the next reading comes from.
    IdleBackend backend() const;

private:
    void ask(const QString& service, std::atomic<bool>& present);

    QDBusConnection m_bus;
    std::string m_platform;
    std::unique_ptr<IdleSource> m_mutter;
    std::unique_ptr<IdleSource> m_screenSaver;
    std::unique_ptr<IdleSource> m_wayland;
    std::unique_ptr<IdleSource> m_x11;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    std::atomic<bool> m_mutterPresent = false;
    std::atomic<bool> m_screenSaverPresent = false;
    std::atomic<bool> m_screenSaverCounts = true;
};

} // namespace hourglen
