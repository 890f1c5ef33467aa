#pragma once

#include "TrayMenu.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QDBusServiceWatcher;

namespace hourglen {

/// One picture of the icon as the tray protocol carries it: width, height and ARGB32 pixels
/// in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

/// The tooltip: an icon name, its pictures, a title and a longer text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

/// One item of a menu carried over the bus, with its items below it.
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

/// The properties of one menu item, as a group query answers.
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

/// One event of a group: item, kind, data, time.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p);
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& l);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& l);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemProperties& p);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemProperties& p);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& e);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& e);

/// Makes the types above known to the bus; safe to call more than once.
void registerStatusNotifierTypes();

/// The icon's pictures at the sizes panels ask for.
SniPixmaps sniPixmaps(const QImage& image);

/// The label as a panel draws a menu item: an underscore marks a keyboard accelerator there,
/// so a name's own underscores are doubled; a tab is a space.
QString dbusMenuLabel(const std::string& label);
/// "Ctrl+Alt+T" as the menu protocol writes a shortcut: one list of key names per chord.
QList<QStringList> dbusMenuShortcut(const std::string& portable);

class StatusNotifierItem;

/// The item itself on the bus, under /StatusNotifierItem.
class SniObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(hourglen::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(hourglen::SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(hourglen::SniPixmaps AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(hourglen::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    explicit SniObject(StatusNotifierItem& item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("hourglen"); }
    QString title() const;
    QString status() const;
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    SniPixmaps iconPixmap() const;
    SniPixmaps attentionIconPixmap() const;
    SniPixmaps noPixmaps() const { return {}; }
    SniToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;
    QString label() const;
    QString labelGuide() const;
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierItem& m_item;
};

/// The menu on the bus, under /MenuBar.
class DBusMenuObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuObject(StatusNotifierItem& item);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   hourglen::DBusMenuLayout& layout);
    hourglen::DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                            const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const hourglen::DBusMenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    StatusNotifierItem& m_item;
};

/// The tray icon as a StatusNotifierItem of our own, with its menu served over the bus: a
/// panel that understands it draws the clock as text beside the icon. It offers itself to
/// the watcher whenever one is on the bus, and says whether one holds it, so that the
/// program can show the older kind of tray icon while none does.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
    static constexpr const char* ITEM_PATH = "/StatusNotifierItem";
    static constexpr const char* MENU_PATH = "/MenuBar";
    /// The widest label a day's work is likely to need, so that the panel does not jump.
    static constexpr const char* LABEL_GUIDE = "\u2759\u2759 88h 88m";

    explicit StatusNotifierItem(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    /// The bus name the item is offered under.
    QString serviceName() const { return m_service; }
    /// Whether a watcher took the item.
    bool isRegistered() const { return m_registered; }

    /// The clock's title: the label beside the icon, and the tooltip's text.
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    /// Replaces the menu as a whole.
    void setMenu(const std::vector<TrayMenuItem>& items);
    /// Asks the panel to draw the item as calling for attention (a time check nobody has
    /// seen), or to stop.
    void setNeedsAttention(bool needs);
    bool needsAttention() const { return m_attention; }
    uint menuRevision() const { return m_revision; }

signals:
    /// A watcher took the item, or the last one went away.
    void registeredChanged(bool registered);
    /// A click on the icon itself.
    void activated();
    /// A right click where the panel has no menu of its own, at screen coordinates.
    void contextMenuRequested(int x, int y);
    /// A menu item was chosen, by its id.
    void chosen(const QString& itemId);

private:
    friend class SniObject;
    friend class DBusMenuObject;

    struct MenuEntry {
        int id = 0;
        TrayMenuItem item;
    };

    /// The icon, or the one calling for attention, at the sizes panels ask for.
    const SniPixmaps& pixmaps(bool attention);
    void offer();
    void withdraw();
    void announceProperties(const QVariantMap& changed);
    const MenuEntry* entry(int id) const;
    QVariantMap itemProperties(const MenuEntry& entry, const QStringList& names) const;
    DBusMenuLayout layout(int parentId, int depth, const QStringList& names, bool& found) const;
    void choose(int id);

    QDBusConnection m_bus;
    QString m_service;
    std::unique_ptr<SniObject> m_sni;
    std::unique_ptr<DBusMenuObject> m_menuObject;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    bool m_exported = false;
    bool m_registered = false;
    QString m_title;
    SniPixmaps m_pixmaps;
    SniPixmaps m_attentionPixmaps;
    bool m_attention = false;
    std::vector<MenuEntry> m_menu;
    int m_nextId = 1;
    uint m_revision = 0;
};

} // namespace hourglen

Q_DECLARE_METATYPE(hourglen::SniPixmap)
Q_DECLARE_METATYPE(hourglen::SniToolTip)
Q_DECLARE_METATYPE(hourglen::DBusMenuLayout)
Q_DECLARE_METATYPE(hourglen::DBusMenuItemProperties)
Q_DECLARE_METATYPE(hourglen::DBusMenuEvent)
