/*
 * Turns an update state into a small card in the host's bottom right corner, telling the user
 * about an offer, a download, a restart or a failure. A pure function maps the state to plain
 * content, setState stores that content, and refresh pushes it into the labels, bar and buttons
 * and decides whether the card shows. Geometry has a single source, place, which runs after
 * content or token changes, on host resizes and as the rise-in's callback. The buttons only emit
 * signals, so the card stays up after a click until its owner passes in a new state or disallows
 * it.
 */
#include "UpdateBanner.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Sheet.h"
#include "ui/kit/SheetParts.h"
#include "ui/look/Motion.h"
#include "ui/look/Paint.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace hourglen::ui {

namespace {

constexpr int EASE_MS = 300;
constexpr qreal MAX_WIDTH_REM = 24;
constexpr qreal EDGE_REM = 1.25;

SurfaceLook bannerLook() {
    SurfaceLook look;
    look.fill = ColorRole::Card;
    look.border = ColorRole::RuleWarm;
    look.lift = SurfaceLook::Lift::Float;
    return look;
}

} // namespace

// Pure mapping with no widgets involved, so setState can compare its results. A state matched by
// no branch yields the default content, and parts left unset stay empty, which makes refresh hide
// their labels. entryRunning alters only the offer's note.
BannerContent bannerContent(const UpdateState& state, bool entryRunning) {
    BannerContent c;
    if (const auto* offer = std::get_if<UpdateAvailable>(&state)) {
        c.kind = BannerContent::Kind::Offer;
        c.heading = QStringLiteral("Update available");
        c.line = QStringLiteral("Version %1 is ready to install.").arg(qs(offer->version));
        c.note = entryRunning ? QStringLiteral("Installing restarts the app. Your timer is running, so this "
                                               "will wait until you're ready.")
                              : QStringLiteral("Takes a few seconds and restarts the app.");
    } else if (const auto* download = std::get_if<UpdateDownloading>(&state)) {
        c.kind = BannerContent::Kind::Downloading;
        c.percent = download->percent;
        // arg replaces %1 and leaves the lone percent sign after it, so 42 reads "Downloading ·
        // 42%".
        c.heading = QStringLiteral("Downloading · %1%").arg(download->percent);
    } else if (std::holds_alternative<UpdateReady>(state)) {
        c.kind = BannerContent::Kind::Ready;
        c.line = QStringLiteral("Installed. Restarting…");
    } else if (const auto* failed = std::get_if<UpdateFailed>(&state)) {
        c.kind = BannerContent::Kind::Failed;
        c.line = qs(failed->message);
    }
    return c;
}

ProgressBar::ProgressBar(QWidget* parent)
    : TokenWidget(parent)
    , m_ease(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ease->setDuration(EASE_MS);
    m_ease->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step lands in m_shown, the fraction actually painted, while m_percent holds
    // the target.
    connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toReal();
        update();
    });
}

void ProgressBar::setPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == m_percent && m_ease->state() != QAbstractAnimation::Running)
        return;
    m_percent = percent;
    m_ease->stop();
    // Only forward progress on a visible bar is eased. A lower value, such as a new download
    // starting at 0 after 80, jumps at once instead of sliding backwards.
    if (tokens().reducedMotion || !isVisible() || percent < m_shown) {
        m_shown = percent;
        update();
        return;
    }
    // Starts from what is on screen, not from the last target: if 60 arrives while the bar has
    // eased to 25 on its way to 40, it carries on from 25.
    m_ease->setStartValue(m_shown);
    m_ease->setEndValue(qreal(percent));
    m_ease->start();
}

QSize ProgressBar::sizeHint() const {
    return {qRound(tokens().px(10)), 4};
}

void ProgressBar::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - 4) / 2.0, width(), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.color(ColorRole::Rule));
    painter.drawRoundedRect(track, 2, 2);
    if (m_shown <= 0)
        return;
    painter.setBrush(t.color(ColorRole::Indigo));
    // The fill is a share of the track's width: at 25 percent, a 200 pixel track gets 50 pixels.
    painter.drawRoundedRect(QRectF(track.x(), track.y(), track.width() * m_shown / 100.0, track.height()), 2,
                            2);
}

UpdateBanner::UpdateBanner(QWidget* host)
    : Surface(bannerLook(), host)
    , m_host(host)
    , m_heading(new Label({}, TextStyle::smallCaps(ColorRole::InkMute)))
    , m_line(new Label({}, TextStyle::body(TextSize::Small, ColorRole::Ink)))
    , m_note(new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_bar(new ProgressBar)
    , m_install(new Button(ButtonKind::Primary, QStringLiteral("Install now")))
    , m_later(new Button(ButtonKind::Quiet, QStringLiteral("Later")))
    , m_dismiss(new Button(ButtonKind::Fade))
    , m_actions(new Box)
    , m_rise(new RiseIn(this, [this] { place(); })) {
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    m_later->setObjectName(QStringLiteral("laterButton"));
    m_install->setObjectName(QStringLiteral("installButton"));
    installViewRoles();
    setProperty(ROLE_PROPERTY, QStringLiteral("status"));
    // An explicit hide keeps the banner from appearing along with its host, and makes isHidden()
    // true, which refresh tests before it shows the banner.
    hide();
    m_line->setWordWrap(true);
    m_note->setWordWrap(true);
    m_dismiss->setGlyph(Icon::X);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));

    auto* row = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_heading);
    column->addWidget(m_bar);
    column->addWidget(m_line);
    column->addWidget(m_note);
    // Install and Later share one box, so refresh can toggle the pair with a single call.
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(m_install);
    actions->addWidget(m_later);
    actions->addStretch(1);
    column->addWidget(m_actions);
    row->addLayout(column, 1);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);

    connect(m_install, &QAbstractButton::clicked, this, &UpdateBanner::installRequested);
    connect(m_later, &QAbstractButton::clicked, this, &UpdateBanner::dismissRequested);
    connect(m_dismiss, &QAbstractButton::clicked, this, &UpdateBanner::dismissRequested);
    // The host must not be null. Watching its resizes is what keeps the banner in the corner,
    // since no layout of the host places it here.
    host->installEventFilter(this);
    tokensChanged();
}

void UpdateBanner::setState(const UpdateState& state, bool entryRunning) {
    const BannerContent next = bannerContent(state, entryRunning);
    // Repeated states stop here, so an unchanged banner is neither laid out nor announced again. A
    // timer starting during an offer still gets through, because the note differs.
    if (next == m_content)
        return;
    const bool appearing =
        m_content.kind == BannerContent::Kind::None && next.kind != BannerContent::Kind::None;
    m_content = next;
    refresh();
    if (appearing && isVisible())
        m_rise->start(tokens().reducedMotion);
}

// Content keeps updating while the banner is disallowed, so allowing it again shows the current
// state, not the one from when it was hidden.
void UpdateBanner::setAllowed(bool allowed) {
    if (allowed == m_allowed)
        return;
    m_allowed = allowed;
    refresh();
}

void UpdateBanner::refresh() {
    using Kind = BannerContent::Kind;
    const Kind kind = m_content.kind;
    m_heading->setText(m_content.heading);
    m_heading->setVisible(!m_content.heading.isEmpty());
    m_line->setText(m_content.line);
    m_line->setVisible(!m_content.line.isEmpty());
    m_note->setText(m_content.note);
    m_note->setVisible(!m_content.note.isEmpty());
    // Visibility is set before the percent because setPercent eases only when the bar is visible.
    m_bar->setVisible(kind == Kind::Downloading);
    m_bar->setPercent(m_content.percent);
    m_actions->setVisible(kind == Kind::Offer);
    m_dismiss->setVisible(kind == Kind::Failed);
    // Has to follow the dismiss button's visibility change, as the right margin depends on it.
    tokensChanged();
    QStringList spoken;
    for (const QString& part : {m_content.heading, m_content.line, m_content.note})
        if (!part.isEmpty())
            spoken << part;
    setAccessibleName(spoken.join(u' '));
    const bool shown = m_allowed && kind != Kind::None;
    // isHidden() rather than !isVisible(): a banner already shown inside a host that is itself not
    // visible must not count as newly appearing.
    if (shown && isHidden()) {
        show();
        raise();
        raiseOverlays(m_host);
        m_rise->start(tokens().reducedMotion);
    } else if (!shown) {
        hide();
    }
    place();
    if (shown) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void UpdateBanner::place() {
    if (!m_host)
        return;
    const Tokens& t = tokens();
    // Applies pending text and visibility changes now, so the height below is measured from the
    // current content.
    layout()->activate();
    const int edge = qRound(t.px(EDGE_REM));
    // With a rem of 16 pixels, the edge is 20 and the cap 384: a 1000 pixel host gives 384, a 300
    // pixel host gives 260, and one narrower than both edges gives 0 rather than a negative width.
    const int w = std::max(0, std::min(qRound(t.px(MAX_WIDTH_REM)), m_host->width() - 2 * edge));
    // The wrapped labels grow taller as the card narrows, so height is worked out from the chosen
    // width.
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
    setGeometry(m_host->width() - edge - w, m_host->height() - edge - h + qRound(m_rise->offset()), w, h);
}

bool UpdateBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    // The resize is passed on, not swallowed, so the host still handles it.
    return Surface::eventFilter(watched, event);
}

void UpdateBanner::tokensChanged() {
    const Tokens& t = tokens();
    // The dismiss mark sits in the right margin only when it shows.
    const int right = qRound(t.px(m_dismiss->isHidden() ? 1 : 0.5));
    layout()->setContentsMargins(qRound(t.px(1)), qRound(t.px(0.8)), right, qRound(t.px(0.9)));
    layout()->setSpacing(qRound(t.px(0.5)));
    // Item 0 is the text column because the constructor adds it before the dismiss button. If that
    // order changed, the cast would give null and the column's spacing would no longer follow the
    // tokens.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout()->itemAt(0)->layout()))
        column->setSpacing(qRound(t.px(0.4)));
    m_actions->layout()->setSpacing(qRound(t.px(0.5)));
    Surface::tokensChanged();
    place();
}

} // namespace hourglen::ui
