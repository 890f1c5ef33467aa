/*
 * Detects time zone changes by comparing fingerprints of TZ and the localtime file, and reloads
 * the process's zone when they differ. The timer and window activation lead straight to check(),
 * while bus messages go through apply(), which may first set TZ and then calls check(). While the
 * watch has its own zone in TZ, m_ownZone and m_systemWhenOwned are set together and cleared
 * together.
 */
#include "ZoneWatch.h"

#include "core/SystemZone.h"
#include "domain/time.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QWidget>

#include <string_view>
#include <system_error>

#include <sys/stat.h>

namespace hourglen {

namespace {

namespace fs = std::filesystem;

const QString TIMEDATE_SERVICE = QStringLiteral("org.freedesktop.timedate1");
const QString TIMEDATE_PATH = QStringLiteral("/org/freedesktop/timedate1");
const fs::path ZONEINFO = "/usr/share/zoneinfo";

} // namespace

ZoneWatch::ZoneWatch(const QDBusConnection& systemBus, QObject* parent, std::filesystem::path root)
    : QObject(parent)
    , m_bus(systemBus)
    , m_root(std::move(root)) {
    // Taken before the timer starts, so the first look reports just what changed since
    // construction.
    m_seen = fingerprint();
    if (m_bus.isConnected()) {
        // When the bus is not connected or the subscription fails, m_listening is false and the
        // timer below still finds changes to TZ and the link.
        m_listening =
            m_bus.connect(TIMEDATE_SERVICE, TIMEDATE_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
                          QStringLiteral("PropertiesChanged"), this,
                          SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    m_look.setInterval(LOOK_MS);
    connect(&m_look, &QTimer::timeout, this, [this] { check(); });
    m_look.start();
}

std::optional<std::string> ZoneWatch::systemZone() const {
    return systemTimeZoneName(m_root);
}

std::optional<std::string> ZoneWatch::zoneInForce() const {
    const QByteArray tz = qgetenv("TZ");
    if (!tz.isEmpty()) {
        // A non-empty TZ decides alone: whatever zoneNamedBy makes of it is returned, without
        // falling back to the localtime link.
        return zoneNamedBy(std::string_view(tz.constData(), static_cast<std::size_t>(tz.size())));
    }
    return systemZone();
}

bool ZoneWatch::isZone(const std::string& name) const {
    std::error_code ec;
    return plausibleZoneName(name) && fs::is_regular_file(ZONEINFO / name, ec);
}

std::string ZoneWatch::fingerprint() const {
    // What names the zone (TZ, the link) and what the zone file is (a new one in place of
    // the old, as a package update writes it).
    std::string print = qgetenv("TZ").toStdString();
    print += '|';
    std::error_code ec;
    const fs::path localtime = m_root / "etc/localtime";
    // With an error code, a localtime that is missing or is no symlink adds an empty string
    // instead of throwing. The stat below follows the link, so it describes the zone file itself
    // and notices one replaced under the same name.
    print += fs::read_symlink(localtime, ec).string();
    struct stat info {};
    if (::stat(localtime.c_str(), &info) == 0)
        print += '|' + std::to_string(info.st_ino) + '|' + std::to_string(info.st_size) + '|' +
                 std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec);
    return print;
}

void ZoneWatch::watchWindow(QWidget* window) {
    if (window)
        window->installEventFilter(this);
}

bool ZoneWatch::eventFilter(QObject* watched, QEvent* event) {
    // Activation reloads the zone even when the fingerprint is unchanged. The event is then passed
    // to the base class, so the window still receives it.
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType())
        check(true);
    return QObject::eventFilter(watched, event);
}

bool ZoneWatch::check(bool reload) {
    // The system has moved on from the zone it had when this watch put its own in TZ.
    if (m_ownZone && systemZone() != m_systemWhenOwned) {
        qunsetenv("TZ");
        m_ownZone.reset();
        m_systemWhenOwned.reset();
    }
    const std::string now = fingerprint();
    const bool moved = now != m_seen;
    // Stored before changed() is emitted, so a slot that calls check() does not find the same
    // change again. The reload also comes first, so slots see the new zone.
    m_seen = now;
    if (moved || reload)
        reloadTimeZone();
    if (moved)
        emit changed();
    return moved;
}

bool ZoneWatch::apply(const std::string& zone) {
    if (!isZone(zone))
        return false;
    const std::optional<std::string> system = systemZone();
    if (system == zone) {
        // The system names it already: its link is followed, as before.
        if (m_ownZone) {
            qunsetenv("TZ");
            m_ownZone.reset();
            m_systemWhenOwned.reset();
        }
    } else if (zoneInForce() != zone) {
        qputenv("TZ", QByteArray::fromStdString(zone));
        m_ownZone = zone;
        m_systemWhenOwned = system;
    }
    // Reloads in each of the cases above, but changed() is emitted only when the fingerprint
    // moved. True from apply() therefore means the name is a zone, not that something changed.
    check(true);
    return true;
}

void ZoneWatch::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated) {
    if (interface != TIMEDATE_SERVICE)
        return;
    // The signal may carry the new value, or may merely list the property as invalidated, in which
    // case it has to be fetched below.
    if (const auto it = changed.find(QStringLiteral("Timezone")); it != changed.end()) {
        apply(it->toString().toStdString());
        return;
    }
    if (!invalidated.contains(QStringLiteral("Timezone")))
        return;
    // Only said to have changed: asked for, without waiting.
    QDBusMessage get = QDBusMessage::createMethodCall(TIMEDATE_SERVICE, TIMEDATE_PATH,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << TIMEDATE_SERVICE << QStringLiteral("Timezone");
    m_bus.callWithCallback(get, this, SLOT(onTimezoneRead(QDBusMessage)));
}

void ZoneWatch::onTimezoneRead(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before the
    // string can be read.
    apply(qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString().toStdString());
}

} // namespace hourglen
