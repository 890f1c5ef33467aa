/*
 * Works out the design tokens from the user's choice and the desktop's preferences, and spreads
 * them over a widget tree. A SystemAppearance reports dark and reduced-motion preferences, from
 * the application palette or from the desktop portal with the palette as fallback, and emits
 * changed(). AppearanceWatch answers that signal, or a new choice, by building tokens and passing
 * them to applyAppearance(), which stores them on the root and then notifies the root and its
 * descendants. Portal answers arrive asynchronously, so the first tokens may rest on the fallback
 * and be replaced shortly after.
 */
#include "Appearance.h"

#include "TokenWidget.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace hourglen::ui {

namespace {

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PORTAL_SETTINGS = QStringLiteral("org.freedesktop.portal.Settings");
const QString APPEARANCE = QStringLiteral("org.freedesktop.appearance");
const QString COLOR_SCHEME = QStringLiteral("color-scheme");
const QString REDUCED_MOTION = QStringLiteral("reduced-motion");

// The portal wraps its answers in one or two variants depending on its version.
QVariant unwrap(QVariant value) {
    // A loop rather than one step, so a value wrapped once or twice comes out the same.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QPalette paletteFor(const Tokens& t) {
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(role, c); };
    set(QPalette::Window, t.color(ColorRole::Paper));
    set(QPalette::WindowText, t.color(ColorRole::Ink));
    set(QPalette::Base, t.color(ColorRole::Card));
    set(QPalette::AlternateBase, t.color(ColorRole::Paper2));
    set(QPalette::Text, t.color(ColorRole::Ink));
    set(QPalette::PlaceholderText, t.color(ColorRole::InkFaint));
    set(QPalette::Button, t.color(ColorRole::Card));
    set(QPalette::ButtonText, t.color(ColorRole::Ink));
    set(QPalette::BrightText, t.color(ColorRole::Paper));
    set(QPalette::Highlight, t.color(ColorRole::Indigo));
    set(QPalette::HighlightedText, t.color(ColorRole::Paper));
    set(QPalette::ToolTipBase, t.color(ColorRole::Ink));
    set(QPalette::ToolTipText, t.color(ColorRole::Paper));
    set(QPalette::Link, t.color(ColorRole::Indigo));
    set(QPalette::LinkVisited, t.color(ColorRole::IndigoDeep));
    set(QPalette::Light, t.color(ColorRole::Card));
    set(QPalette::Midlight, t.color(ColorRole::Rule));
    set(QPalette::Mid, t.color(ColorRole::RuleWarm));
    set(QPalette::Dark, t.color(ColorRole::InkFaint));
    set(QPalette::Shadow, t.color(ColorRole::Ink, 0.3));
    // Must follow the calls above: setting a role without a group sets it for all groups, and
    // would overwrite these disabled colours.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, t.color(ColorRole::InkFaint));
    return p;
}

} // namespace

AppearanceChoice AppearanceChoice::of(const Settings& settings) {
    return AppearanceChoice{settings.theme, settings.style, settings.density, settings.compact};
}

// The system's preference counts only for the System choice; an explicit theme ignores it.
bool choosesDark(ThemeChoice theme, bool systemPrefersDark) {
    return theme == ThemeChoice::Dark || (theme == ThemeChoice::System && systemPrefersDark);
}

Tokens chooseTokens(const AppearanceChoice& choice, bool systemPrefersDark, const FontSet& fonts,
                    bool reducedMotion) {
    Tokens t = tokensFor(choice.style, choosesDark(choice.theme, systemPrefersDark), choice.density, fonts);
    t.reducedMotion = reducedMotion;
    return t;
}

// Stores the tokens and palette before sending any event, because handlers such as
// TextField::restyle() read the tokens while the event is being delivered. sendEvent() is
// synchronous, so the tree has been notified on return. The child list holds plain pointers, so a
// handler must not delete other widgets of the tree during the walk.
void applyAppearance(QWidget* root, const AppearanceChoice& choice, const Tokens& tokens) {
    const QString theme =
        choice.theme == ThemeChoice::System ? QString() : QString::fromUtf8(toString(choice.theme));
    root->setProperty("data-theme", theme);
    root->setProperty("data-style", QString::fromUtf8(toString(choice.style)));
    root->setProperty("data-density", QString::fromUtf8(toString(choice.density)));
    setTokensOf(root, tokens);
    root->setPalette(paletteFor(tokens));

    QEvent changed(tokensChangedEventType());
    QCoreApplication::sendEvent(root, &changed);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        // Each child gets an event of its own, so no accepted flag carries over from one widget to
        // the next.
        QEvent each(tokensChangedEventType());
        QCoreApplication::sendEvent(child, &each);
        child->update();
    }
    root->update();
}

PaletteSystemAppearance::PaletteSystemAppearance(QObject* parent)
    : SystemAppearance(parent) {
    // A filter on the application object sees the events of other objects too, which is why
    // eventFilter() checks the watched object before it emits.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool PaletteSystemAppearance::prefersDark() const {
    // Lightness runs from 0 to 255, so a window colour of grey 32 counts as dark and one of 240 as
    // light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool PaletteSystemAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        emit changed();
    return SystemAppearance::eventFilter(watched, event);
}

PortalSystemAppearance::PortalSystemAppearance(QObject* parent)
    : PaletteSystemAppearance(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the first reads means a change made while they are under way is still
    // heard. Without a session bus neither happens, and the palette decides between dark and
    // light.
    bus.connect(PORTAL_SERVICE, PORTAL_PATH, PORTAL_SETTINGS, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QDBusMessage)));
    read(COLOR_SCHEME);
    read(REDUCED_MOTION);
}

// Only 1 (dark) and 2 (light) settle the matter; any other value leaves it to the palette.
bool PortalSystemAppearance::prefersDark() const {
    if (m_colorScheme == 1)
        return true;
    if (m_colorScheme == 2)
        return false;
    return PaletteSystemAppearance::prefersDark();
}

bool PortalSystemAppearance::prefersReducedMotion() const {
    return m_reducedMotion;
}

void PortalSystemAppearance::read(const QString& key) {
    // ReadOne is the current method; portals older than version 2 only have Read.
    const auto call = [this, key](const QString& method, auto onError) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, PORTAL_SETTINGS, method);
        message << APPEARANCE << key;
        // The watcher is a child of this object, and the connection uses it as context, so a reply
        // that comes after its destruction calls nothing.
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, key, onError](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    const QDBusMessage reply = w->reply();
                    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                        take(key, reply.arguments().constFirst());
                    else
                        onError();
                });
    };
    // A failed or empty ReadOne leads to one try with Read; if that fails too, the current value
    // stays.
    call(QStringLiteral("ReadOne"), [call] { call(QStringLiteral("Read"), [] {}); });
}

void PortalSystemAppearance::onSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments(); // namespace, key, value
    if (args.size() == 3 && args[0].toString() == APPEARANCE)
        take(args[1].toString(), args[2]);
}

// Stores a setting from a read or a signal and emits changed() only when it differs, so a read and
// a signal bringing the same value cause one update. Values that don't convert to a number and
// unknown keys are dropped.
void PortalSystemAppearance::take(const QString& key, const QVariant& value) {
    const QVariant plain = unwrap(value);
    bool ok = false;
    const uint number = plain.toUInt(&ok);
    if (!ok)
        return;
    if (key == COLOR_SCHEME && m_colorScheme != static_cast<int>(number)) {
        m_colorScheme = static_cast<int>(number);
        emit changed();
    } else if (key == REDUCED_MOTION && m_reducedMotion != (number == 1)) {
        m_reducedMotion = number == 1;
        emit changed();
    }
}

// The system object must not be null, as it is used at once. The reapply() at the end emits
// applied() before anyone can have connected to this object, so that first signal reaches no
// listener.
AppearanceWatch::AppearanceWatch(QWidget* root, SystemAppearance* system, FontSet fonts, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_system(system)
    , m_fonts(std::move(fonts)) {
    connect(m_system, &SystemAppearance::changed, this, [this] {
        const Tokens next =
            chooseTokens(m_choice, m_system->prefersDark(), m_fonts, m_system->prefersReducedMotion());
        // A system change may leave the tokens equal, for instance dark to light under a fixed
        // Dark theme; the whole tree is then spared a restyle.
        if (!(next == m_tokens))
            reapply();
    });
    reapply();
}

void AppearanceWatch::setChoice(const AppearanceChoice& choice) {
    if (choice == m_choice)
        return;
    m_choice = choice;
    reapply();
}

// Builds the tokens afresh and applies them without comparing; the callers check for a change
// first. With no root the walk is skipped, yet the count still rises and applied() is still
// emitted.
void AppearanceWatch::reapply() {
    m_tokens = chooseTokens(m_choice, m_system->prefersDark(), m_fonts, m_system->prefersReducedMotion());
    if (m_root)
        applyAppearance(m_root, m_choice, m_tokens);
    ++m_applied;
    emit applied(m_tokens);
}

} // namespace hourglen::ui
