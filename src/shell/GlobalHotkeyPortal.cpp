/*
 * Gets the shortcut bound through a chain of asynchronous D-Bus calls. start() subscribes to
 * Activated and asks for a session; the Response signal to that request reaches onResponse(),
 * which keeps the session handle and asks for the binding, and a second Response completes it.
 * m_step says which answer is awaited, so the two requests must not overlap. Later presses arrive
 * in onActivated().
 */
#include "GlobalHotkeyPortal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

namespace hourglen {

namespace {
const QString PORTAL = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SHORTCUTS = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString REQUEST = QStringLiteral("org.freedesktop.portal.Request");
} // namespace

// Writes one (sa{sv}) structure; operator>> must read the two fields in the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

GlobalHotkeyPortal::GlobalHotkeyPortal(QDBusConnection bus)
    : m_bus(std::move(bus)) {
    // Needed before BindShortcuts, whose shortcut list travels inside a QVariant that Qt can only
    // marshal for registered types.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
}

QString GlobalHotkeyPortal::requestPath(const QString& token) const {
    // Where the portal answers a request: the caller's unique name, its dots as underscores.
    QString sender = m_bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // A unique name of :1.42 and the token hourglen1 give
    // /org/freedesktop/portal/desktop/request/1_42/hourglen1; mid(1) drops the colon.
    return PORTAL_PATH + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool GlobalHotkeyPortal::request(const QString& method, const QList<QVariant>& args, const QString& token) {
    // Listen before asking, so that a quick answer is not missed.
    if (!m_pendingPath.isEmpty())
        m_bus.disconnect(PORTAL, m_pendingPath, REQUEST, QStringLiteral("Response"), this,
                         SLOT(onResponse(QDBusMessage)));
    // Only one request is followed at a time: this path replaces the earlier one, whose
    // subscription has just been dropped.
    m_pendingPath = requestPath(token);
    if (!m_bus.connect(PORTAL, m_pendingPath, REQUEST, QStringLiteral("Response"), this,
                       SLOT(onResponse(QDBusMessage))))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(PORTAL, PORTAL_PATH, SHORTCUTS, method);
    call.setArguments(args);
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (done->isError()) // an older portal without the method: the shortcut stays absent
            m_step = Step::Done;
    });
    return true;
}

bool GlobalHotkeyPortal::start(std::function<void()> onPress) {
    if (!m_bus.isConnected() || !m_bus.interface() || !m_bus.interface()->isServiceRegistered(PORTAL).value())
        return false;
    m_onPress = std::move(onPress);
    if (!m_bus.connect(PORTAL, PORTAL_PATH, SHORTCUTS, QStringLiteral("Activated"), this,
                       SLOT(onActivated(QDBusMessage))))
        return false;
    // The counter gives each request its own token and so its own path: on a first start this is
    // hourglen1 and the binding hourglen2.
    const QString token = QStringLiteral("hourglen%1").arg(++m_requests);
    m_step = Step::CreatingSession;
    return request(QStringLiteral("CreateSession"),
                   {QVariantMap{{QStringLiteral("handle_token"), token},
                                {QStringLiteral("session_handle_token"), QStringLiteral("hourglen")}}},
                   token);
}

void GlobalHotkeyPortal::onResponse(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    // The first argument is the portal's result code, 0 for success; the second is a map of
    // results.
    const uint response = args.at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(args.at(1));
    if (response != 0) { // refused or cancelled: the shortcut stays absent
        m_step = Step::Done;
        return;
    }
    if (m_step == Step::CreatingSession) {
        QVariant handle = results.value(QStringLiteral("session_handle"));
        // The handle may come as an object path or as a plain string; both end up as the string
        // that onActivated() compares.
        m_session =
            handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        const QString token = QStringLiteral("hourglen%1").arg(++m_requests);
        PortalShortcuts shortcuts{{QString::fromLatin1(SHORTCUT_ID),
                                   {{QStringLiteral("description"), QStringLiteral("Start / pause timer")},
                                    {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+t")}}}};
        // Set before the request goes out, so that its Response is taken as the answer to the
        // binding and not to the session.
        m_step = Step::Binding;
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(),
                 QVariantMap{{QStringLiteral("handle_token"), token}}},
                token);
        return;
    }
    if (m_step == Step::Binding) {
        m_step = Step::Done;
        m_bound = true;
    }
}

void GlobalHotkeyPortal::onActivated(const QDBusMessage& message) {
    // Activated is the press; the release comes as Deactivated, which is not listened to.
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const QString session = qdbus_cast<QDBusObjectPath>(args.at(0)).path();
    // The signal carries the session handle and the shortcut id, and both must match, so that
    // activations of another session or id are ignored.
    if (session == m_session && args.at(1).toString() == QLatin1String(SHORTCUT_ID) && m_onPress)
        m_onPress();
}

} // namespace hourglen
