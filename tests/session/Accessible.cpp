/*
 * Reads and works another process's windows through AT-SPI calls on a D-Bus connection of its own.
 * The program is first found on the bus by its process id, and its bus name is then kept for later
 * calls. A walk from the root object collects the visible objects as plain snapshots, and the
 * searches by name run on a fresh walk. Pressing, focusing and reading text or position use a
 * snapshot's path together with the kept bus name, so they need a node from an earlier successful
 * walk.
 */
#include "Accessible.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <deque>

namespace hourglen::testing {

namespace {

// Applies to a single call. A walk makes several per object, so a stuck program can hold it up for
// longer.
constexpr int CALL_TIMEOUT_MS = 20000;
const QString ROOT = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString ACCESSIBLE = QStringLiteral("org.a11y.atspi.Accessible");
// Bits of AT-SPI's state set.
constexpr int STATE_FOCUSED = 12;
constexpr int STATE_VISIBLE = 30;

// Numbers the connections, because Qt hands back the existing connection when a name is used
// again.
int connections = 0;

// The states come as 32-bit words: state 30 is bit 30 of word 0, and state 32 would be bit 0 of
// word 1. A list too short to hold the state counts as not set.
bool hasState(const QList<uint>& words, int state) {
    const int word = state / 32;
    return word < words.size() && (words[word] >> (state % 32)) & 1u;
}

} // namespace

AccessibleApp::AccessibleApp(const QString& busAddress, std::int64_t pid)
    : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("a11y-reader-%1").arg(++connections)))
    , m_pid(pid) {
}

AccessibleApp::~AccessibleApp() {
    // Qt keeps a named connection open in its own registry until it is told to drop it by name.
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool AccessibleApp::found() {
    // Once found, the name is kept for the life of this object; a restarted program needs a new
    // AccessibleApp.
    if (!m_service.isEmpty())
        return true;
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    const QStringList names = m_bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        // Every connection has a unique name starting with a colon, so looking at those alone
        // covers each program without its well-known names as well. The reader's own connection is
        // left out.
        if (!name.startsWith(QLatin1Char(':')) || name == m_bus.baseService())
            continue;
        // If a name leaves the bus before its pid is asked for, the reply is an error and its
        // value is 0, which matches no ordinary process.
        if (m_bus.interface()->servicePid(name).value() == static_cast<uint>(m_pid)) {
            m_service = name;
            return true;
        }
    }
    return false;
}

std::vector<AccessibleNode> AccessibleApp::shown() {
    std::vector<AccessibleNode> out;
    // A program not yet on the bus gives the same empty list as one that shows nothing; found()
    // tells them apart.
    if (!found())
        return out;
    // Blocks until the reply or the timeout. Failures come back as error messages, so the reply's
    // type is checked before its arguments are read.
    const auto call = [this](const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(m_service, path, interface, method);
        m.setArguments(arguments);
        return m_bus.call(m, QDBus::Block, CALL_TIMEOUT_MS);
    };
    // Taking from the front and adding at the back walks level by level, parents before their
    // children. The root is only a starting point: it is neither tested for visibility nor listed.
    std::deque<QString> queue{ROOT};
    while (!queue.empty()) {
        const QString path = queue.front();
        queue.pop_front();
        QList<uint> state;
        if (path != ROOT) {
            const QDBusMessage reply = call(path, ACCESSIBLE, QStringLiteral("GetState"));
            // An object may vanish between being listed and being asked; it is then skipped along
            // with its children.
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                continue;
            const QDBusArgument words = reply.arguments().constFirst().value<QDBusArgument>();
            words >> state;
            // A hidden object hides all it holds.
            if (!hasState(state, STATE_VISIBLE))
                continue;
            AccessibleNode node;
            node.path = path;
            node.focused = hasState(state, STATE_FOCUSED);
            // Name is a property, not a method, so it is fetched through the Properties interface
            // and arrives wrapped in a variant. If that fails, the object is still listed, with an
            // empty name.
            const QDBusMessage name = call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("Get"), {ACCESSIBLE, QStringLiteral("Name")});
            if (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty())
                node.name = qvariant_cast<QDBusVariant>(name.arguments().constFirst()).variant().toString();
            const QDBusMessage role = call(path, ACCESSIBLE, QStringLiteral("GetRole"));
            if (role.type() == QDBusMessage::ReplyMessage && !role.arguments().isEmpty())
                node.role = role.arguments().constFirst().toUInt();
            out.push_back(node);
        }
        const QDBusMessage children = call(path, ACCESSIBLE, QStringLiteral("GetChildren"));
        if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty())
            continue;
        // The reply is an array of (bus name, object path) pairs, which has to be unpacked by hand
        // in exactly that order.
        const QDBusArgument list = children.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath child;
            list.beginStructure();
            list >> service >> child;
            list.endStructure();
            // Only the path is kept, as all calls go to the program's own bus name.
            queue.push_back(child.path());
        }
        list.endArray();
    }
    return out;
}

// The whole tree is read before the first node is tested, and again on each call, so nothing stale
// is searched.
std::optional<AccessibleNode> AccessibleApp::find(const std::function<bool(const AccessibleNode&)>& accept) {
    for (const AccessibleNode& node : shown())
        if (accept(node))
            return node;
    return std::nullopt;
}

std::optional<AccessibleNode> AccessibleApp::named(const QString& name) {
    return find([&](const AccessibleNode& node) { return node.name == name; });
}

bool AccessibleApp::shows(const QString& text) {
    return find([&](const AccessibleNode& node) { return node.name.contains(text); }).has_value();
}

// True only if the program answered and said the action was done; an error, such as for an object
// now gone, gives false.
bool AccessibleApp::press(const AccessibleNode& node) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        m_service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"));
    // Index of the action, sent as a signed int as the method's signature asks.
    m << 0;
    const QDBusMessage reply = m_bus.call(m, QDBus::Block, CALL_TIMEOUT_MS);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

bool AccessibleApp::focus(const AccessibleNode& node) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        m_service, node.path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"));
    const QDBusMessage reply = m_bus.call(m, QDBus::Block, CALL_TIMEOUT_MS);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

QString AccessibleApp::text(const AccessibleNode& node) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        m_service, node.path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"));
    // From the first character to -1, which stands for the end of the text.
    m << 0 << -1;
    const QDBusMessage reply = m_bus.call(m, QDBus::Block, CALL_TIMEOUT_MS);
    // A failed call gives an empty string, the same as an empty box.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

QRect AccessibleApp::extents(const AccessibleNode& node) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        m_service, node.path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"));
    // The explicit uint matters: a plain 0 would go out as a signed int and not fit the method's
    // signature.
    m << uint(0); // screen coordinates
    const QDBusMessage reply = m_bus.call(m, QDBus::Block, CALL_TIMEOUT_MS);
    // On failure the rectangle is null, with zero width and height.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QDBusArgument box = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    box.beginStructure();
    box >> x >> y >> w >> h;
    box.endStructure();
    return QRect(x, y, w, h);
}

} // namespace hourglen::testing
