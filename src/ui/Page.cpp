/*
 * Paints the page, its containers and its cards, and keeps shadows that reach beyond a widget's
 * own rectangle in step with it. A container draws its background, then paintChildShadows asks the
 * visible children that cast a shadow to paint it, so the shadow lies beneath them. When a surface
 * moves, resizes or changes look, shadowMoved has the parent repaint both the area the shadow
 * covered before and the one it covers now. The page also holds the blurred backdrop, built on
 * request and dropped on a resize or a change of tokens.
 */
#include "Page.h"

#include <QPaintEvent>
#include <QPainter>

namespace hourglen::ui {

namespace {
constexpr qreal SHEET_RADIUS = 6;
}

void paintChildShadows(QPainter& painter, const QWidget* parent) {
    for (const QObject* child : parent->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // A child that is a window has its geometry in screen coordinates, so its shadow would
        // land in the wrong place here.
        if (!widget || !widget->isVisible() || widget->isWindow())
            continue;
        if (const auto* caster = dynamic_cast<const ShadowCaster*>(widget))
            caster->paintCastShadow(painter);
    }
}

void updateCastShadow(const QWidget* caster, const QRect& oldBounds) {
    QWidget* parent = caster->parentWidget();
    const auto* shadow = dynamic_cast<const ShadowCaster*>(caster);
    if (!parent || !shadow)
        return;
    parent->update(shadow->castShadowBounds());
    // Without this a moved card would leave its former shadow behind. Callers that pass no old
    // bounds get the default empty rectangle.
    if (!oldBounds.isEmpty())
        parent->update(oldBounds);
}

void Box::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintChildShadows(painter, this);
}

Page::Page(QWidget* parent)
    : TokenWidget(parent) {
    // Qt no longer clears the background first, so paintEvent has to cover the whole exposed area
    // itself.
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
    if (m_backdrop.isNull() || m_backdropSize != size() || !(m_backdropTokens == t)) {
        m_backdrop = makeFrostedBackdrop(size(), t);
        m_backdropSize = size();
        m_backdropTokens = t;
    }
    // The reference is to the cached member, so a later call may replace what it refers to.
    return m_backdrop;
}

void Page::setRuleOffset(qreal offset) {
    if (offset == m_ruleOffset)
        return;
    // Stored even when the texture has no ruled lines, so a later change to the ruled style paints
    // them at the current offset.
    m_ruleOffset = offset;
    if (tokens().texture == PaperTexture::RuledLines)
        update();
}

void Page::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRect(event->rect());
    paintPageBackground(painter, rect(), tokens(), m_ruleOffset);
    paintChildShadows(painter, this);
}

void Page::tokensChanged() {
    m_backdrop = {};
    TokenWidget::tokensChanged();
}

void Page::resizeEvent(QResizeEvent* event) {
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
    shadowMoved();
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

const Shadows& Surface::shadows() const {
    const Tokens& t = tokens();
    static const Shadows none;
    // The glass rim wins over the lift: even a look with Lift::None gets the rim here.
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

void Surface::paintCastShadow(QPainter& parentPainter) const {
    paintOuterShadows(parentPainter, QRectF(geometry()), radius(), shadows());
}

QRect Surface::castShadowBounds() const {
    const int reach = static_cast<int>(shadowReach(shadows()));
    return geometry().adjusted(-reach, -reach, reach, reach);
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
            // A 1-pixel pen is centred on its path, so the half-pixel inset makes the line cover
            // exactly the outermost pixel; the radius shrinks by the same half pixel to keep the
            // corners concentric with the fill.
            painter.drawPath(roundedPath(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, r - 0.5)));
        }
    }
    if (m_look.rail != SurfaceLook::Rail::None) {
        Tokens railTokens = t;
        railTokens.railDisplay = t.railDisplay || m_look.railAlways;
        paintRail(painter, box, r,
                  m_look.rail == SurfaceLook::Rail::Indigo ? ColorRole::Indigo : ColorRole::Amber,
                  m_look.railWidth, railTokens);
    }
    paintChildShadows(painter, this);
}

void Surface::shadowMoved() {
    // The old bounds must be used before the next line overwrites them.
    updateCastShadow(this, m_shadowBounds);
    m_shadowBounds = castShadowBounds();
}

void Surface::moveEvent(QMoveEvent* event) {
    TokenWidget::moveEvent(event);
    shadowMoved();
}

void Surface::resizeEvent(QResizeEvent* event) {
    TokenWidget::resizeEvent(event);
    shadowMoved();
}

} // namespace hourglen::ui
