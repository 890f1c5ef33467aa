/*
 * Builds three dismissable message boxes, each a Surface with its own look, its texts and a cross
 * made by one shared helper. The buttons only emit signals, so the owner decides when a box goes.
 * The undo bar is placed by hand: place() works out its geometry from the host's size and runs
 * again when the host resizes, the tokens change or the rise animation calls it. Two flags,
 * offered and allowed, decide whether that bar shows. The error box and the notice compute no
 * geometry and wrap their text.
 */
#include "Messages.h"

#include "Accessibility.h"
#include "Focus.h"
#include "Layouts.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace hourglen::ui {

namespace {

constexpr qreal TOAST_MAX_REM = 30;
constexpr qreal TOAST_DISMISS_STRENGTH = 0.6;

SurfaceLook toastLook() {
    SurfaceLook look;
    look.fill = ColorRole::Ink;
    look.borderShown = false;
    look.lift = SurfaceLook::Lift::Float;
    return look;
}

SurfaceLook bannerLook() {
    SurfaceLook look;
    look.fill = ColorRole::Paper3;
    look.border = ColorRole::RuleAmber;
    look.lift = SurfaceLook::Lift::None;
    look.rail = SurfaceLook::Rail::Amber;
    look.railAlways = true;
    return look;
}

SurfaceLook noticeLook() {
    SurfaceLook look;
    look.fill = ColorRole::Paper3;
    look.border = ColorRole::RuleWarm;
    look.lift = SurfaceLook::Lift::None;
    return look;
}

// The button is made without a parent, so the caller has to put it in a layout or give it one. It
// shows only a glyph, so the accessible name supplies its words.
Button* dismissMark(ColorRole ink) {
    auto* button = new Button(ButtonKind::Fade);
    button->setGlyph(Icon::X);
    button->setInk(ink);
    button->setAccessibleName(QStringLiteral("Dismiss"));
    button->setToolTip(QStringLiteral("Dismiss"));
    return button;
}

} // namespace

UndoToast::UndoToast(QWidget* host)
    : Surface(toastLook(), host)
    , m_host(host)
    , m_label(new Label({}, TextStyle::body(TextSize::Small, ColorRole::Paper)))
    , m_undo(new Button(ButtonKind::Link, QStringLiteral("Undo")))
    , m_dismiss(dismissMark(ColorRole::Paper))
    , m_rise(new RiseIn(this, [this] { place(); })) {
    m_undo->setObjectName(QStringLiteral("undoButton"));
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    installAccessibleRoles();
    // An explicit hide keeps the bar from appearing along with the host when the host is first
    // shown.
    hide();
    m_undo->setInk(ColorRole::Paper);
    m_undo->setLinkStyle(TextStyle::link(TextSize::Small, ColorRole::Paper));
    m_dismiss->setRestingStrength(TOAST_DISMISS_STRENGTH);
    auto* row = new BaselineLayout(this);
    row->addWidget(m_label, 1);
    row->addWidget(m_undo);
    row->addWidget(m_dismiss);
    connect(m_undo, &QAbstractButton::clicked, this, &UndoToast::undoRequested);
    connect(m_dismiss, &QAbstractButton::clicked, this, &UndoToast::dismissRequested);
    // Where the keyboard came from, to go back there when the toast goes.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Only a move from outside the bar to inside it counts. Tabbing from Undo to the cross
        // leaves the remembered widget alone, and so does focus arriving from no widget at all.
        if (now && isAncestorOf(now) && old && !isAncestorOf(old))
            m_cameFrom = old;
    });
    host->installEventFilter(this);
    // Needs the row and m_rise to exist already, since it sets the layout's margins and then calls
    // place().
    tokensChanged();
}

UndoToast::~UndoToast() {
    // Left to Qt, the connection would last into the base destructors, when m_cameFrom is already
    // destroyed and focus can still change as the children go.
    disconnect(m_focusWatch);
}

void UndoToast::goAway() {
    // Focus moves before hide(), because Qt would otherwise pick the next widget itself when the
    // focused one disappears. With no focus widget the test is false and focus is left alone.
    if (isAncestorOf(QApplication::focusWidget())) {
        // m_cameFrom is a QPointer, so a widget deleted meanwhile reads as null; in that case, or
        // when it is hidden, no heir is named.
        if (m_cameFrom && m_cameFrom->isVisible())
            handFocusOn(this, m_cameFrom, HeirPlace::Itself);
        else
            handFocusOn(this, nullptr);
    }
    hide();
}

void UndoToast::offer(const QString& label) {
    m_label->setText(label);
    setAccessibleName(label);
    // Recorded before the allowed test, so an offer made while disallowed is shown later by
    // setAllowed(true).
    m_offered = true;
    if (!m_allowed)
        return;
    show();
    raise();
    m_rise->start(tokens().reducedMotion);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void UndoToast::withdraw() {
    // Cleared so that a later setAllowed(true) does not bring the withdrawn offer back.
    m_offered = false;
    goAway();
}

void UndoToast::setAllowed(bool allowed) {
    if (allowed == m_allowed)
        return;
    m_allowed = allowed;
    if (!allowed) {
        goAway();
    } else if (m_offered) {
        // This is the same offer coming back, so it is placed directly, without starting the rise
        // or announcing it again.
        show();
        raise();
        place();
    }
}

QString UndoToast::label() const {
    return m_label->text();
}

void UndoToast::place() {
    if (!m_host)
        return;
    const Tokens& t = tokens();
    // Pending layout work is done first, so that the size hints below reflect the current label
    // and margins.
    layout()->activate();
    // With a rem of 16 px and a host 400 px wide, this is min(480, 368) = 368. A host narrower
    // than 2 rem gives a negative number, which the next line raises to 0.
    const int maxWidth = std::min(qRound(t.px(TOAST_MAX_REM)), m_host->width() - qRound(t.px(2)));
    const int w = std::max(0, std::min(sizeHint().width(), maxWidth));
    const int h = sizeHint().height();
    const int x = (m_host->width() - w) / 2;
    // At 16 px per rem, a bar 40 px tall in a host 700 px tall rests at 700 - 40 - 20 = 640; a
    // positive rise offset puts it lower.
    const int y = m_host->height() - h - qRound(t.px(1.25)) + qRound(m_rise->offset());
    setGeometry(x, y, w, h);
}

bool UndoToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    return Surface::eventFilter(watched, event);
}

void UndoToast::tokensChanged() {
    const Tokens& t = tokens();
    layout()->setContentsMargins(qRound(t.px(1)), qRound(t.px(0.45)), qRound(t.px(0.45)), qRound(t.px(0.45)));
    layout()->setSpacing(qRound(t.px(0.75)));
    Surface::tokensChanged();
    place();
}

ErrorBanner::ErrorBanner(QWidget* parent)
    : Surface(bannerLook(), parent)
    , m_heading(new Label(QStringLiteral("Not saved"), TextStyle::smallCapsLarge(ColorRole::AmberDeep)))
    , m_message(new Label({}, TextStyle::body(TextSize::Small, ColorRole::Ink)))
    , m_dismiss(dismissMark(ColorRole::InkSoft)) {
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    installAccessibleRoles();
    m_message->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_heading);
    column->addWidget(m_message);
    row->addLayout(column, 1);
    // Top alignment keeps the cross beside the heading when the message wraps onto more lines.
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    setAccessibleName(QStringLiteral("Not saved"));
    connect(m_dismiss, &QAbstractButton::clicked, this, &ErrorBanner::dismissRequested);
    tokensChanged();
}

void ErrorBanner::showError(const QString& message) {
    m_message->setText(message);
    setAccessibleDescription(message);
    // Without a parent, show() would open the banner as a window of its own. The alert below is
    // sent either way, also when the same message comes twice.
    if (parentWidget())
        show();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString ErrorBanner::message() const {
    return m_message->text();
}

void ErrorBanner::tokensChanged() {
    const Tokens& t = tokens();
    // Clear of the three-pixel bar on the left.
    layout()->setContentsMargins(qRound(t.px(1) + 3), qRound(t.px(0.75)), qRound(t.px(0.5)),
                                 qRound(t.px(0.85)));
    // Relies on the text column being the row's first item, as the constructor adds it. If
    // something else came first, the cast would give null and the spacing would be skipped.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout()->itemAt(0)->layout()))
        column->setSpacing(qRound(t.px(0.3)));
    Surface::tokensChanged();
}

NoticeLine::NoticeLine(QWidget* parent)
    : Surface(noticeLook(), parent)
    , m_text(new Label({}, TextStyle::body(TextSize::Small, ColorRole::InkSoft)))
    , m_dismiss(dismissMark(ColorRole::InkSoft)) {
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    installAccessibleRoles();
    m_text->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    connect(m_dismiss, &QAbstractButton::clicked, this, &NoticeLine::dismissRequested);
    tokensChanged();
}

void NoticeLine::showNotice(const QString& text) {
    m_text->setText(text);
    setAccessibleName(text);
    if (parentWidget())
        show();
    // The text itself is the accessible name, so a name change is the event that carries a new
    // notice.
    QAccessibleEvent shown(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&shown);
}

QString NoticeLine::text() const {
    return m_text->text();
}

void NoticeLine::tokensChanged() {
    const Tokens& t = tokens();
    layout()->setContentsMargins(qRound(t.px(0.9)), qRound(t.px(0.4)), qRound(t.px(0.4)), qRound(t.px(0.4)));
    Surface::tokensChanged();
}

} // namespace hourglen::ui
