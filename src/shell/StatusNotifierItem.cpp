/*
 * Shows a tray icon and its menu to a desktop panel through two objects on the given bus.
 * StatusNotifierItem holds the state; SniObject and DBusMenuObject answer the panel's calls by
 * reading it back, and hand clicks to it. The constructor asks whether a watcher is running,
 * offer() exports the objects and registers with that watcher, and registeredChanged tells how it
 * went. The setters store first and announce on the bus just when exported, so a panel that
 * arrives later still reads current values. The menu is flat: id 0 is the root, and every entry is
 * its direct child.
 */
#include "StatusNotifierItem.h"

#include "AppInfo.h"
#include "ClockFaceIcon.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QtEndian>

#include <algorithm>

namespace hourglen {

// ---- the types on the wire

QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p) {
    // The order of the fields is the wire format itself, so this writer and the reader below must
    // change together. The same holds for each pair that follows.
    arg.beginStructure();
    arg << p.width << p.height << p.argb;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p) {
    arg.beginStructure();
    arg >> p.width >> p.height >> p.argb;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t) {
    arg.beginStructure();
    arg << t.iconName << t.pixmaps << t.title << t.text;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t) {
    arg.beginStructure();
    arg >> t.iconName >> t.pixmaps >> t.title >> t.text;
    arg.endStructure();
    return arg;
}

// The layout nests itself: its children travel as variants that each hold a layout.
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& l) {
    arg.beginStructure();
    arg << l.id << l.properties;
    // The element type is named up front, so an item without children still sends a correctly
    // typed empty array.
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout& child : l.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& l) {
    arg.beginStructure();
    arg >> l.id >> l.properties;
    // Reading appends, so a layout that already held children would otherwise keep them in front
    // of the new ones.
    l.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant v;
        arg >> v;
        DBusMenuLayout child;
        // A child that came over the bus is still an unread QDBusArgument, and is read by this
        // same operator, one level deeper. One that already holds a DBusMenuLayout is taken as it
        // is.
        if (v.variant().canConvert<QDBusArgument>())
            v.variant().value<QDBusArgument>() >> child;
        else
            child = v.variant().value<DBusMenuLayout>();
        l.children.append(child);
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemProperties& p) {
    arg.beginStructure();
    arg << p.id << p.properties;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemProperties& p) {
    arg.beginStructure();
    arg >> p.id >> p.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& e) {
    arg.beginStructure();
    arg << e.id << e.eventId << e.data << e.timestamp;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& e) {
    arg.beginStructure();
    arg >> e.id >> e.eventId >> e.data >> e.timestamp;
    arg.endStructure();
    return arg;
}

void registerStatusNotifierTypes() {
    // The initialiser of a static local runs at the first call and not again, so every
    // StatusNotifierItem may call this.
    static const bool once = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<QList<QStringList>>();
        // The bus looks a slot's argument types up by the name written in the slot, so a
        // list's alias must be known too, or the slot is left out of the interface.
        qRegisterMetaType<SniPixmaps>("hourglen::SniPixmaps");
        qRegisterMetaType<DBusMenuItemPropertiesList>("hourglen::DBusMenuItemPropertiesList");
        qRegisterMetaType<DBusMenuEventList>("hourglen::DBusMenuEventList");
        return true;
    }();
    (void)once;
}

// Renders the image in five sizes, so a panel can take the one nearest its own. The aspect ratio
// is kept, so the real width and height are sent rather than `side`: a 64x32 image at side 16
// becomes 16x8, which is 512 bytes.
SniPixmaps sniPixmaps(const QImage& image) {
    SniPixmaps pixmaps;
    for (int side : {16, 22, 24, 32, 48}) {
        QImage scaled = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);
        SniPixmap p{scaled.width(), scaled.height(), {}};
        p.argb.reserve(scaled.width() * scaled.height() * 4);
        for (int y = 0; y < scaled.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(scaled.constScanLine(y));
            for (int x = 0; x < scaled.width(); ++x) {
                // A Format_ARGB32 pixel is one number in the machine's own byte order, while the
                // panel expects the bytes as A, R, G, B. In big-endian form 0xFF102030 is sent as
                // FF 10 20 30 on any machine.
                quint32 big = qToBigEndian(line[x]);
                p.argb.append(reinterpret_cast<const char*>(&big), 4);
            }
        }
        pixmaps.append(p);
    }
    return pixmaps;
}

QString dbusMenuLabel(const std::string& label) {
    QString text = QString::fromStdString(label);
    // A single underscore in a dbusmenu label marks the access key, so it is doubled to be shown
    // as typed: "a_b" is sent as "a__b".
    return text.replace(QLatin1Char('_'), QStringLiteral("__")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// Splits into chords at ", " and each chord into keys at "+", using the modifier names of the menu
// protocol. "Ctrl+Shift+Q" becomes one chord of Control, Shift, q; "Ctrl+K, Ctrl+S" becomes two
// chords; an empty string gives an empty list.
QList<QStringList> dbusMenuShortcut(const std::string& portable) {
    QList<QStringList> chords;
    for (const QString& chord :
         QString::fromStdString(portable).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        QStringList keys;
        for (const QString& key : chord.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
            if (key == QLatin1String("Ctrl"))
                keys << QStringLiteral("Control");
            else if (key == QLatin1String("Meta"))
                keys << QStringLiteral("Super");
            else if (key.size() == 1)
                keys << key.toLower(); // the key itself, as its unshifted name
            else
                keys << key;
        }
        chords << keys;
    }
    return chords;
}

// ---- the item

SniObject::SniObject(StatusNotifierItem& item)
    : m_item(item) {
}

QString SniObject::title() const {
    return QString::fromUtf8(PRODUCT_NAME.data(), static_cast<qsizetype>(PRODUCT_NAME.size()));
}

QString SniObject::status() const {
    return m_item.m_attention ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
}

SniPixmaps SniObject::iconPixmap() const {
    return m_item.pixmaps(false);
}

SniPixmaps SniObject::attentionIconPixmap() const {
    return m_item.pixmaps(true);
}

SniToolTip SniObject::toolTip() const {
    // Panels read the tooltip's text as markup; a name such as "Fix <table> layout" must
    // read as typed.
    return SniToolTip{{}, {}, title(), m_item.m_title.toHtmlEscaped()};
}

QDBusObjectPath SniObject::menu() const {
    return QDBusObjectPath(QString::fromLatin1(StatusNotifierItem::MENU_PATH));
}

QString SniObject::label() const {
    return m_item.m_title;
}

QString SniObject::labelGuide() const {
    return QString::fromUtf8(StatusNotifierItem::LABEL_GUIDE);
}

void SniObject::Activate(int, int) {
    emit m_item.activated();
}

void SniObject::SecondaryActivate(int, int) {
}

void SniObject::ContextMenu(int x, int y) {
    emit m_item.contextMenuRequested(x, y);
}

void SniObject::Scroll(int, const QString&) {
}

// ---- the menu

DBusMenuObject::DBusMenuObject(StatusNotifierItem& item)
    : m_item(item) {
}

uint DBusMenuObject::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                               DBusMenuLayout& layout) {
    bool found = false;
    layout = m_item.layout(parentId, recursionDepth, propertyNames, found);
    // After sendErrorReply() Qt sends no ordinary reply, so the revision returned below does not
    // reach the panel in this case.
    if (!found)
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu item %1").arg(parentId));
    return m_item.m_revision;
}

DBusMenuItemPropertiesList DBusMenuObject::GetGroupProperties(const QList<int>& ids,
                                                              const QStringList& propertyNames) {
    DBusMenuItemPropertiesList result;
    bool found = false;
    for (int id : ids) {
        // Depth 0 asks for the item alone; for the root this avoids building children that would
        // be thrown away.
        DBusMenuLayout one = m_item.layout(id, 0, propertyNames, found);
        // Unknown ids are left out instead of failing the call, so one stale id does not cost the
        // panel the properties of the others.
        if (found)
            result.append({one.id, one.properties});
    }
    return result;
}

QDBusVariant DBusMenuObject::GetProperty(int id, const QString& name) {
    bool found = false;
    DBusMenuLayout one = m_item.layout(id, 0, {name}, found);
    // A property the item does not carry, such as a shortcut on an entry without one, is answered
    // with the same error as an unknown id.
    if (!found || !one.properties.contains(name)) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("No property %1 on item %2").arg(name).arg(id));
        return {};
    }
    return QDBusVariant(one.properties.value(name));
}

void DBusMenuObject::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    // Other events, such as hovering or opening, change nothing here. An id that no longer exists
    // needs no check, since choose() ignores it.
    if (eventId == QLatin1String("clicked"))
        m_item.choose(id);
}

QList<int> DBusMenuObject::EventGroup(const DBusMenuEventList& events) {
    QList<int> errors;
    for (const DBusMenuEvent& e : events) {
        // The root is a valid target but has no entry in m_menu, so id 0 is let through by hand.
        if (e.id != 0 && !m_item.entry(e.id)) {
            errors << e.id;
            continue;
        }
        Event(e.id, e.eventId, e.data, e.timestamp);
    }
    // The call as a whole fails just when every id was unknown. With 5 known and 99 not, the
    // events for 5 are handled and the reply lists 99.
    if (!events.isEmpty() && errors.size() == events.size())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such menu items"));
    return errors;
}

bool DBusMenuObject::AboutToShow(int) {
    return false; // the menu is always current
}

// The returned list would name the items whose menu needs fetching again; there are none, for the
// reason given above. Unknown ids go into `idErrors` instead.
QList<int> DBusMenuObject::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    idErrors.clear();
    for (int id : ids)
        if (id != 0 && !m_item.entry(id))
            idErrors << id;
    return {};
}

// ---- the two together

namespace {
// Sets apart the service names of several items in one process: the first two items of process
// 4242 end in -4242-1 and -4242-2.
int g_items = 0;
constexpr auto EXPORTED = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                          QDBusConnection::ExportAllProperties;
} // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_service(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++g_items))
    , m_sni(std::make_unique<SniObject>(*this))
    , m_menuObject(std::make_unique<DBusMenuObject>(*this)) {
    // Must come before offer() exports anything, because Qt leaves out of an exported interface
    // the members whose types it cannot marshal.
    registerStatusNotifierTypes();
    // Gives a panel a menu to read even if it asks before the caller has set one. Nothing is
    // exported yet, so no signal goes out.
    setMenu(buildTrayMenu({}));
    if (!m_bus.isConnected()) {
        // Said once the caller is listening: with no bus, only the older tray is left.
        QMetaObject::invokeMethod(
            this, [this] { emit registeredChanged(false); }, Qt::QueuedConnection);
        return;
    }
    // Watching starts before the question below is asked, so a watcher that appears in between is
    // not missed. Both paths may then reach offer(), which can be called again.
    m_watcher = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(WATCHER), m_bus,
                                                      QDBusServiceWatcher::WatchForRegistration |
                                                          QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { offer(); });
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, this, [this] { withdraw(); });

    // Asked without waiting: the program starts whether or not the bus answers quickly.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << QString::fromLatin1(WATCHER);
    // As a child of this item the pending call dies with it, so the answer cannot arrive at a
    // destroyed object.
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<bool> reply = *call;
        // An error counts as "no". The refusal is told just while unregistered, since the watcher
        // may have appeared and accepted the item while this answer was on its way.
        if (reply.isValid() && reply.value())
            offer();
        else if (!m_registered)
            emit registeredChanged(false);
    });
}

// The body runs before the members are destroyed, so the bus stops routing calls to the two
// objects while they still exist.
StatusNotifierItem::~StatusNotifierItem() {
    if (m_exported) {
        m_bus.unregisterObject(QString::fromLatin1(ITEM_PATH));
        m_bus.unregisterObject(QString::fromLatin1(MENU_PATH));
        m_bus.unregisterService(m_service);
    }
}

const SniPixmaps& StatusNotifierItem::pixmaps(bool attention) {
    // Drawn when a panel first asks, not while the program starts.
    SniPixmaps& drawn = attention ? m_attentionPixmaps : m_pixmaps;
    // An empty list means not drawn yet. sniPixmaps() returns five entries, so each picture is
    // drawn once and then reused.
    if (drawn.isEmpty())
        drawn = sniPixmaps(attention ? clockFaceAttentionImage() : clockFaceImage());
    return drawn;
}

// Exports once but registers on every call: when the watcher comes back after a restart, the
// objects and the service name are still in place and just the registration is repeated.
void StatusNotifierItem::offer() {
    if (!m_exported) {
        // The name is claimed last, so anyone who finds it on the bus also finds both objects
        // behind it.
        m_exported = m_bus.registerObject(QString::fromLatin1(ITEM_PATH), m_sni.get(), EXPORTED) &&
                     m_bus.registerObject(QString::fromLatin1(MENU_PATH), m_menuObject.get(), EXPORTED) &&
                     m_bus.registerService(m_service);
        // The chain stops at its first failure, so whatever went up before that is taken down
        // again. The next offer() then starts from nothing; removing a path that was never
        // registered has no effect.
        if (!m_exported) {
            m_bus.unregisterObject(QString::fromLatin1(ITEM_PATH));
            m_bus.unregisterObject(QString::fromLatin1(MENU_PATH));
            emit registeredChanged(false);
            return;
        }
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(WATCHER), QStringLiteral("/StatusNotifierWatcher"), QString::fromLatin1(WATCHER),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        bool taken = !done->isError();
        // A repeated success is not announced twice. A failure is announced even if m_registered
        // was already false, because the caller may still be waiting for its first answer.
        if (taken == m_registered && taken)
            return;
        m_registered = taken;
        emit registeredChanged(taken);
    });
}

// Called when the watcher leaves the bus. The exported objects stay, ready for the next offer();
// just the registration is forgotten, and the caller hears of it once.
void StatusNotifierItem::withdraw() {
    if (!m_registered)
        return;
    m_registered = false;
    emit registeredChanged(false);
}

// Sends the standard change signal by hand, since Qt does not emit it for the properties of
// exported objects. The new values travel along, so the closing list of properties to be fetched
// again is empty.
void StatusNotifierItem::announceProperties(const QVariantMap& changed) {
    if (!m_exported)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(ITEM_PATH),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.kde.StatusNotifierItem") << changed << QStringList();
    m_bus.send(signal);
}

void StatusNotifierItem::setTitle(const QString& title) {
    if (title == m_title)
        return;
    // Stored before the signals below, because label() and toolTip() read the title back from
    // here.
    m_title = title;
    if (!m_exported)
        return;
    emit m_sni->XAyatanaNewLabel(m_sni->label(), m_sni->labelGuide());
    emit m_sni->NewToolTip();
    announceProperties({{QStringLiteral("XAyatanaLabel"), m_sni->label()},
                        {QStringLiteral("ToolTip"), QVariant::fromValue(m_sni->toolTip())}});
}

void StatusNotifierItem::setMenu(const std::vector<TrayMenuItem>& items) {
    // Fresh numbers for every menu, so that a click on a menu just replaced reaches nothing
    // rather than whatever now stands in its place.
    m_menu.clear();
    // If the last menu ended at id 9, this one starts at 10; a late click on 8 then finds no entry
    // and choose() drops it.
    for (const TrayMenuItem& item : items)
        m_menu.push_back({m_nextId++, item});
    ++m_revision;
    // Parent 0 is the root, which tells the panel that the whole menu is out of date.
    if (m_exported)
        emit m_menuObject->LayoutUpdated(m_revision, 0);
}

void StatusNotifierItem::setNeedsAttention(bool needs) {
    if (needs == m_attention)
        return;
    m_attention = needs;
    if (!m_exported)
        return;
    // Switching attention off needs no icon signal: the status going back to Active is what
    // returns the panel to the ordinary icon.
    if (needs)
        emit m_sni->NewAttentionIcon();
    emit m_sni->NewStatus(m_sni->status());
    announceProperties({{QStringLiteral("Status"), m_sni->status()}});
}

// Gives null for an id outside the current menu. The pointer leads into m_menu, so it must not be
// kept past the next setMenu().
const StatusNotifierItem::MenuEntry* StatusNotifierItem::entry(int id) const {
    auto it = std::find_if(m_menu.begin(), m_menu.end(), [id](const MenuEntry& e) { return e.id == id; });
    return it == m_menu.end() ? nullptr : &*it;
}

QVariantMap StatusNotifierItem::itemProperties(const MenuEntry& e, const QStringList& names) const {
    QVariantMap all;
    switch (e.item.kind) {
    case TrayMenuItem::Kind::Separator:
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        break;
    case TrayMenuItem::Kind::Heading:
    case TrayMenuItem::Kind::Action:
        all.insert(QStringLiteral("label"), dbusMenuLabel(e.item.label));
        all.insert(QStringLiteral("enabled"), e.item.enabled());
        if (!e.item.shortcut.empty())
            all.insert(QStringLiteral("shortcut"), QVariant::fromValue(dbusMenuShortcut(e.item.shortcut)));
        break;
    }
    // No names means every property. Otherwise names the item lacks are passed over silently:
    // asking a separator for "type" and "label" returns just "type".
    if (names.isEmpty())
        return all;
    QVariantMap some;
    for (const QString& name : names)
        if (all.contains(name))
            some.insert(name, all.value(name));
    return some;
}

// `found` tells an unknown id apart from an item that merely has no properties to show, which the
// returned layout alone could not.
DBusMenuLayout StatusNotifierItem::layout(int parentId, int depth, const QStringList& names,
                                          bool& found) const {
    found = true;
    if (parentId == 0) {
        DBusMenuLayout root{0, {{QStringLiteral("children-display"), QStringLiteral("submenu")}}, {}};
        if (!names.isEmpty() && !names.contains(QStringLiteral("children-display")))
            root.properties.clear();
        // With a single level of entries, any depth but 0 gives the same result, be it 1, 5 or the
        // protocol's -1 for no limit.
        if (depth != 0)
            for (const MenuEntry& e : m_menu)
                root.children.append({e.id, itemProperties(e, names), {}});
        return root;
    }
    if (const MenuEntry* e = entry(parentId))
        return {e->id, itemProperties(*e, names), {}};
    found = false;
    return {};
}

void StatusNotifierItem::choose(int id) {
    const MenuEntry* e = entry(id);
    // Checked here as well as in the panel, whose view of the menu may be older than this one. The
    // entry's own id is copied into the queued call, because setMenu() may have replaced the entry
    // by the time it runs.
    if (!e || !e->item.enabled())
        return;
    // After the panel has its answer: a choice may end the program.
    QMetaObject::invokeMethod(
        this, [this, itemId = QString::fromStdString(e->item.id)] { emit chosen(itemId); },
        Qt::QueuedConnection);
}

} // namespace hourglen
