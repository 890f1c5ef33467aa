/*
 * Paints a window's page and the surfaces on it, and keeps their outer shadows right although a
 * widget cannot paint beyond its own rectangle. A host paints its background, then walks its
 * descendants and lets casters draw into the host's painter; the child widgets are drawn over that
 * afterwards. A caster records the rectangle its shadow last took in host coordinates, and
 * updateCastShadow compares it with the present one and invalidates both places. A follower object
 * passes on movements of the widgets in between. The page also caches the blurred picture that
 * paintGlass shows behind glass.
 */
#include "Page.h"

#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

namespace hourglen::ui {

namespace {
constexpr qreal SHEET_RADIUS = 6;
}

namespace {

// The walk starts at the parent because a Surface is caster and host at once and must not find
// itself. Null when no host lies above.
QWidget* hostOf(const QWidget* caster) {
    for (QWidget* w = caster->parentWidget(); w; w = w->parentWidget())
        if (dynamic_cast<ShadowHost*>(w))
            return w;
    return nullptr;
}

// Recurses through containers, with `host` fixed so that boxes stay in its coordinates. A shadow
// can spill out of its container, so one lying within 64 pixels of the clip is still searched: a
// column ending 20 pixels above the clip may hold a card whose shadow reaches into it. A child
// that is caster and host gets its own shadow painted here but is not entered.
void paintUnder(QPainter& painter, const QWidget* host, const QWidget* container, const QRect& clip) {
    for (const QObject* child : container->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (!widget || widget->isWindow() || widget->isHidden())
            continue;
        const QRect box(widget->mapTo(host, QPoint(0, 0)), widget->size());
        const auto* caster = dynamic_cast<const ShadowCaster*>(widget);
        const int reach = caster ? caster->castShadowReach() : 0;
        if (caster && box.adjusted(-reach, -reach, reach, reach).intersects(clip))
            caster->paintCastShadow(painter, box);
        // Hosts paint their own; transparent containers are looked through.
        if (!dynamic_cast<const ShadowHost*>(widget) && box.adjusted(-64, -64, 64, 64).intersects(clip))
            paintUnder(painter, host, widget, clip);
    }
}

// A caster is told when it moves, not when a box around it does, as when a section above
// grows and pushes its column down the page. The host then repaints only that box's own
// rectangles, and a shadow reaching past its sides would stay behind where it was and be
// missing where it is: so the caster follows the widgets between it and its host.
class ShadowFollower : public QObject {
public:
    explicit ShadowFollower(QWidget* caster, ShadowCaster* shadow)
        : QObject(caster)
        , m_caster(caster)
        , m_shadow(shadow) {}

    // Runs on each fresh host lookup, so widgets newly placed in between are picked up. The list
    // entries go null when their widget dies, so a later widget at the same address is not taken
    // for one already followed.
    void follow(const QWidget* host) {
        for (QWidget* w = m_caster->parentWidget(); w && w != host; w = w->parentWidget())
            if (!m_followed.contains(w)) {
                w->installEventFilter(this);
                m_followed.push_back(w);
            }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override;

private:
    QWidget* m_caster;
    ShadowCaster* m_shadow;
    QList<QPointer<QWidget>> m_followed;
};

} // namespace

/// What the caster keeps of its shadow, read and written here alone.
struct CastShadows {
    static void update(QWidget* caster, ShadowCaster& shadow) {
        // A caster neither shown nor painted has nothing to take back; its Show tells it.
        if (shadow.m_shadowRect.isNull() && !caster->isVisible())
            return;
        QWidget* host = hostFor(caster, shadow);
        if (!host)
            return;
        const QRect before = shadow.m_shadowRect;
        // Stays null for a caster that is not visible: the old place is then repainted, the second
        // update() has nothing to do, and the record is cleared. For a visible 200 by 100 card at
        // (40, 40) with reach 16 it becomes (24, 24) with size 232 by 132.
        QRect now;
        if (caster->isVisible()) {
            const int reach = shadow.castShadowReach();
            now = QRect(caster->mapTo(host, QPoint(0, 0)), caster->size())
                      .adjusted(-reach, -reach, reach, reach);
        }
        if (before == now)
            return;
        host->update(before);
        host->update(now);
        shadow.m_shadowRect = now;
    }

    // update() returns early when the rectangle is unchanged, so the shadow is invalidated here in
    // any case. It runs first so that m_shadowRect is the current place.
    static void repaint(QWidget* caster, ShadowCaster& shadow) {
        update(caster, shadow);
        if (QWidget* host = hostFor(caster, shadow))
            host->update(shadow.m_shadowRect);
    }

    /// The host is looked up again when the caster or a widget between them changes parent.
    static void forgetHost(ShadowCaster& shadow) { shadow.m_shadowHost = nullptr; }

private:
    static QWidget* hostFor(QWidget* caster, ShadowCaster& shadow) {
        // The parent comparison catches a caster that was itself moved elsewhere; a change higher
        // up is reported by the follower through forgetHost. A destroyed host reads as null and is
        // looked up again.
        if (shadow.m_shadowHost && shadow.m_shadowHostFoundFrom == caster->parentWidget())
            return shadow.m_shadowHost;
        QWidget* host = hostOf(caster);
        if (!host)
            return nullptr;
        // The cast holds because m_shadowFollower is only ever set a few lines below, to a
        // ShadowFollower.
        auto* follower = static_cast<ShadowFollower*>(shadow.m_shadowFollower);
        if (!follower) {
            follower = new ShadowFollower(caster, &shadow);
            shadow.m_shadowFollower = follower;
        }
        // Has to come before the host is kept: the cached host stays valid only while the widgets
        // in between report their parent changes.
        follower->follow(host);
        // Only a caster on screen keeps its host: its ancestors are whole widgets by then.
        if (caster->isVisible()) {
            shadow.m_shadowHost = host;
            shadow.m_shadowHostFoundFrom = caster->parentWidget();
        }
        return host;
    }
};

namespace {

// A parent change only drops the cached host; the next update finds the new one and follows the
// new ancestors. Returning false lets the watched widget handle its event as usual.
bool ShadowFollower::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        updateCastShadow(m_caster);
        break;
    case QEvent::ParentChange:
        CastShadows::forgetHost(*m_shadow);
        break;
    default:
        break;
    }
    return false;
}

} // namespace

// The follower is also a child of the widget, which would delete it only later. Until then an
// ancestor's event could reach it and use m_shadow after this part is gone.
ShadowCaster::~ShadowCaster() {
    delete m_shadowFollower;
}

void paintDescendantShadows(QPainter& painter, const QWidget* host) {
    // Page sets a clip, so only shadows touching the exposed part are drawn. Surface sets none,
    // and its whole rectangle counts. Rounding outwards keeps partly covered pixels.
    const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() : host->rect();
    paintUnder(painter, host, host, clip);
}

void repaintCastShadow(QWidget* caster) {
    if (auto* shadow = dynamic_cast<ShadowCaster*>(caster))
        CastShadows::repaint(caster, *shadow);
}

void updateCastShadow(QWidget* caster) {
    if (auto* shadow = dynamic_cast<ShadowCaster*>(caster))
        CastShadows::update(caster, *shadow);
}

Box::Box(QWidget* parent)
    : TokenWidget(parent) {
    // A box draws nothing of its own: when it grows or shrinks, only what its children
    // uncover or move needs painting, not everything on the page behind it.
    setAttribute(Qt::WA_StaticContents);
}

Page::Page(QWidget* parent)
    : TokenWidget(parent) {
    // Holds as long as paintEvent fills the whole exposed rectangle, which paintPageBackground
    // does with paper first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const Page* Page::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* page = dynamic_cast<const Page*>(w))
            return page;
    return nullptr;
}

const FrostedBackdrop& Page::frostedBackdrop() const {
    const Tokens& t = tokens();
    if (!t.glass) {
        m_backdrop = {};
        return m_backdrop;
    }
    // An emptied backdrop counts as stale, like one for another size or other tokens. The returned
    // reference shows the new content after a rebuild, so callers should not keep it across
    // changes.
    if (m_backdrop.isNull() || m_backdropSize != size() || !(m_backdropTokens == t)) {
        m_backdrop = makeFrostedBackdrop(size(), t);
        m_backdropSize = size();
        m_backdropTokens = t;
    }
    return m_backdrop;
}

void Page::setRuleOffset(qreal offset) {
    if (offset == m_ruleOffset)
        return;
    // Stored under any texture, so that the lines are in place if the style later turns to ruled
    // paper.
    m_ruleOffset = offset;
    if (tokens().texture == PaperTexture::RuledLines)
        update();
}

void Page::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRect(event->rect());
    paintPageBackground(painter, rect(), tokens(), m_ruleOffset);
    paintDescendantShadows(painter, this);
}

void Page::tokensChanged() {
    m_backdrop = {};
    TokenWidget::tokensChanged();
}

void Page::resizeEvent(QResizeEvent* event) {
    // Only empties the cache. A run of resizes builds nothing until a glass surface asks for the
    // backdrop again.
    m_backdrop = {};
    TokenWidget::resizeEvent(event);
}

SurfaceLook SurfaceLook::card() {
    return SurfaceLook{};
}

SurfaceLook SurfaceLook::attention() {
    SurfaceLook look;
    look.fill = ColorRole::Paper3;
    look.border = ColorRole::RuleAmber;
    look.lift = Lift::Raised;
    look.rail = Rail::Amber;
    return look;
}

Surface::Surface(const SurfaceLook& look, QWidget* parent)
    : TokenWidget(parent)
    , m_look(look) {
}

void Surface::setLook(const SurfaceLook& look) {
    if (look == m_look)
        return;
    m_look = look;
    update();
    updateCastShadow(this);
}

qreal Surface::radius() const {
    const Tokens& t = tokens();
    switch (m_look.corner) {
    case SurfaceLook::Corner::Control:
        return t.radiusControl;
    case SurfaceLook::Corner::Card:
        return t.radiusCard;
    case SurfaceLook::Corner::Hero:
        return t.radiusHero;
    case SurfaceLook::Corner::Sheet:
        return SHEET_RADIUS;
    }
    return t.radiusCard;
}

// Reach and painting both read this list, so they agree on what is cast. Frosted glass takes
// precedence over the lift. `none` is static because a reference to it is returned.
const Shadows& Surface::shadows() const {
    const Tokens& t = tokens();
    static const Shadows none;
    if (t.glass && m_look.frostedInGlass)
        return t.glassTokens.rim;
    switch (m_look.lift) {
    case SurfaceLook::Lift::None:
        return none;
    case SurfaceLook::Lift::Card:
        return t.shadowCard;
    case SurfaceLook::Lift::Raised:
        return t.shadowRaised;
    case SurfaceLook::Lift::Float:
        return t.shadowFloat;
    }
    return none;
}

void Surface::paintCastShadow(QPainter& painter, const QRectF& box) const {
    paintOuterShadows(painter, box, radius(), shadows());
}

int Surface::castShadowReach() const {
    return static_cast<int>(shadowReach(shadows()));
}

void Surface::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal r = radius();
    if (t.glass && m_look.frostedInGlass) {
        paintGlass(painter, this, box, r, GlassFill::Frosted, t);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.color(m_look.fill, m_look.fillStrength));
        painter.drawPath(roundedPath(box, r));
        if (m_look.borderShown) {
            QPen pen(t.color(m_look.border), 1);
            if (m_look.dashedBorder)
                pen.setDashPattern({4, 3});
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // A one-pixel pen is centred on its path, so the path moves in by half a pixel to keep
            // the whole stroke inside the widget; the radius shrinks by the same half to stay
            // parallel to the fill.
            painter.drawPath(roundedPath(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, r - 0.5)));
        }
    }
    if (m_look.rail != SurfaceLook::Rail::None) {
        // paintRail obeys railDisplay alone, so railAlways is passed to it through a changed copy
        // of the tokens.
        Tokens railTokens = t;
        railTokens.railDisplay = t.railDisplay || m_look.railAlways;
        paintRail(painter, box, r,
                  m_look.rail == SurfaceLook::Rail::Indigo ? ColorRole::Indigo : ColorRole::Amber,
                  m_look.railWidth, railTokens);
    }
    paintDescendantShadows(painter, this);
}

bool Surface::event(QEvent* event) {
    // The base class goes first, so that whatever it changes is in place when the shadow is
    // measured.
    const bool handled = TokenWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        updateCastShadow(this);
        break;
    default:
        if (isTokensChange(event))
            updateCastShadow(this);
        break;
    }
    return handled;
}

} // namespace hourglen::ui
