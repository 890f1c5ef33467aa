#include "Sheet.h"

#include "FocusRing.h"
#include "Messages.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace hourglen::ui {

namespace {

// The footer strip: `--paper-2` under a thin rule, inside the card's lower corners.
class SheetFooter : public Box, public ShadowHost {
public:
    explicit SheetFooter(Surface* card)
        : m_card(card) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const Tokens& t = tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF cardBox = QRectF(m_card->rect()).adjusted(1, 1, -1, -1).translated(-pos());
        painter.setClipPath(roundedPath(cardBox, m_card->radius() - 1));
        painter.fillRect(rect(), t.color(ColorRole::Paper2));
        painter.fillRect(QRectF(0, 0, width(), 1), t.color(ColorRole::Rule));
        paintDescendantShadows(painter, this);
    }

private:
    Surface* m_card;
};

// The card swallows presses so that only the backdrop itself closes the sheet.
class SheetCard : public Surface {
public:
    using Surface::Surface;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

SurfaceLook sheetLook() {
    SurfaceLook look;
    look.fill = ColorRole::Card;
    look.border = ColorRole::CardBorder;
    look.corner = SurfaceLook::Corner::Sheet;
    look.lift = SurfaceLook::Lift::Float;
    return look;
}

constexpr qreal BACKDROP_INK = 0.28;
constexpr qreal CARD_MAX_REM = 32;

} // namespace

namespace {
QList<Sheet*>& livingSheets() {
    static QList<Sheet*> sheets;
    return sheets;
}
} // namespace

QList<Sheet*> Sheet::sheetsIn(const QWidget* window) {
    QList<Sheet*> out;
    for (Sheet* sheet : livingSheets())
        if (sheet->window() == window)
            out.append(sheet);
    return out;
}

Sheet::Sheet(const QString& title, QWidget* host)
    : TokenWidget(host)
    , m_host(host)
    , m_card(new SheetCard(sheetLook(), this))
    , m_header(new Box)
    , m_title(new Label(title, TextStyle::display(TextSize::Large)))
    , m_close(new Button(ButtonKind::Fade))
    , m_scroll(new QScrollArea)
    , m_bodyHolder(new QWidget)
    , m_footer(new SheetFooter(m_card))
    , m_footerLayout(new FlowLayout(nullptr, Qt::AlignRight))
    , m_cardLayout(new QVBoxLayout(m_card))
    , m_rise(new RiseIn(m_card, [this] { relayout(); })) {
    livingSheets().append(this);
    hide();
    setAccessibleName(title);
    m_card->setObjectName(QStringLiteral("sheetCard"));
    m_header->setObjectName(QStringLiteral("sheetHeader"));
    m_footer->setObjectName(QStringLiteral("sheetFooter"));
    setFocusPolicy(Qt::NoFocus);

    m_title->setWordWrap(true);
    m_close->setGlyph(Icon::X);
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    connect(m_close, &QAbstractButton::clicked, this,
            [this] { emit closeRequested(CloseReason::CloseMark); });
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->addWidget(m_title, 1);
    headerRow->addWidget(m_close, 0, Qt::AlignTop);

    m_scroll->setWidgetResizable(true);
    // Tab moves between the body's fields, which the sheet scrolls into view; the area
    // around them is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    new QVBoxLayout(m_bodyHolder);
    m_scroll->setWidget(m_bodyHolder);
    // The scroll area fills its widget by default; the card shows through instead.
    m_bodyHolder->setAutoFillBackground(false);
    m_bodyHolder->installEventFilter(this);

    m_footer->setLayout(m_footerLayout);
    m_footer->hide();

    m_cardLayout->setContentsMargins(1, 1, 1, 1);
    m_cardLayout->setSpacing(0);
    m_cardLayout->addWidget(m_header);
    m_cardLayout->addWidget(m_scroll, 1);
    m_cardLayout->addWidget(m_footer);

    host->installEventFilter(this);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget*, QWidget* now) { keepFocusInside(now); });
    tokensChanged();
}

Sheet::~Sheet() {
    livingSheets().removeOne(this);
    // The focus moves while the widgets are torn down; a sheet half gone must not pull it back.
    disconnect(m_focusWatch);
}

void Sheet::setTitle(const QString& title) {
    m_title->setText(title);
    setAccessibleName(title);
}

QString Sheet::title() const {
    return m_title->text();
}

void Sheet::setBody(QWidget* body) {
    if (m_bodyContent) {
        m_bodyHolder->layout()->removeWidget(m_bodyContent);
        delete m_bodyContent;
    }
    m_bodyContent = body;
    if (body)
        body->setObjectName(QStringLiteral("sheetBody"));
    if (body)
        m_bodyHolder->layout()->addWidget(body);
    relayout();
}

void Sheet::addFooterButton(QAbstractButton* button, FooterSide side) {
    if (side == FooterSide::Left) {
        m_footerLayout->insertWidget(m_leftButtons++, button);
        // The right-hand buttons now keep together at the right end after the left ones.
        m_footerLayout->setLineAlignment(Qt::AlignLeft);
        if (m_firstRight)
            m_footerLayout->setTrailing(m_firstRight, true);
    } else {
        m_footerLayout->addWidget(button, m_leftButtons > 0 && !m_firstRight);
        if (!m_firstRight)
            m_firstRight = button;
        if (auto* b = qobject_cast<Button*>(button); b && b->kind() == ButtonKind::Primary)
            m_primary = b;
    }
    m_footer->show();
    relayout();
}

void Sheet::setEscapeCloses(bool on) {
    m_escapeCloses = on;
}

void Sheet::setBackdropCloses(bool on) {
    m_backdropCloses = on;
}

void Sheet::setInitialFocus(QWidget* widget) {
    m_initialFocus = widget;
}

void Sheet::open() {
    if (!m_host)
        return;
    QWidget* focused = QApplication::focusWidget();
    if (focused && !isAncestorOf(focused))
        m_returnFocus = focused;
    m_closing = false;
    setGeometry(m_host->rect());
    show();
    raise();
    raiseOverlays(m_host);
    m_rise->start(tokens().reducedMotion);
    if (QWidget* first = m_initialFocus ? m_initialFocus.data() : firstFocusable())
        first->setFocus(Qt::OtherFocusReason);
    QAccessibleEvent started(this, QAccessible::DialogStart);
    QAccessible::updateAccessibility(&started);
}

void Sheet::dismiss() {
    m_closing = true;
    // The focus goes back before the sheet hides, so that hiding it moves nothing and the
    // page under it does not scroll.
    if (isAncestorOf(QApplication::focusWidget())) {
        if (m_returnFocus && m_returnFocus->isVisible())
            m_returnFocus->setFocus(Qt::OtherFocusReason);
        else if (m_host)
            m_host->setFocus(Qt::OtherFocusReason); // Tab goes on from the page's top
    }
    hide();
}

void Sheet::tokensChanged() {
    const Tokens& t = tokens();
    const int side = qRound(t.px(1.25));
    // The title stands as clear of the body under it as of the card's edge above it, so it
    // never sits on the first field's label.
    const int titleSpace = qRound(t.px(1.1));
    m_header->layout()->setContentsMargins(side, titleSpace, qRound(t.px(0.8)), titleSpace);
    m_bodyHolder->layout()->setContentsMargins(side, 0, side, side);
    m_bodyHolder->layout()->setSpacing(qRound(t.px(0.75)));
    m_footerLayout->setContentsMargins(side, qRound(t.px(0.75)), side, qRound(t.px(0.75)));
    m_footerLayout->setSpacings(qRound(t.px(0.5)), qRound(t.px(0.5)));
    TokenWidget::tokensChanged();
    relayout();
}

void Sheet::relayout() {
    // A sheet out of sight is placed when it shows: built field by field, it would otherwise
    // measure its whole body again after each one.
    if (!m_host || isHidden())
        return;
    const Tokens& t = tokens();
    const int margin = qRound(width() < Tokens::NARROW_BELOW ? t.px(1) : t.px(2));
    const int cardW = std::max(0, std::min(qRound(t.px(CARD_MAX_REM)), width() - 2 * margin));
    const int inner = cardW - 2;
    const int headerH = m_header->layout()->hasHeightForWidth()
                            ? m_header->layout()->totalHeightForWidth(inner)
                            : m_header->sizeHint().height();
    const int footerH = m_footer->isVisibleTo(this) ? m_footerLayout->heightForWidth(inner) : 0;
    QLayout* body = m_bodyHolder->layout();
    const int bodyH =
        body->hasHeightForWidth() ? body->totalHeightForWidth(inner) : body->totalSizeHint().height();
    // The card is capped at the window's height; only its body scrolls.
    const int cardH = std::min(headerH + bodyH + footerH + 2, std::max(0, height() - 2 * margin));
    const int x = (width() - cardW) / 2;
    const int y = std::max(0, (height() - cardH) / 2) + qRound(m_rise->offset());
    m_card->setGeometry(x, y, cardW, cardH);
    update();
}

void Sheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal shown = m_rise->progress();
    painter.fillRect(rect(), tokens().color(ColorRole::Ink, BACKDROP_INK * (0.4 + 0.6 * shown)));
    painter.setOpacity(shown);
    paintDescendantShadows(painter, this);
}

void Sheet::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (m_backdropCloses && !m_card->geometry().contains(event->position().toPoint()))
        emit closeRequested(CloseReason::Backdrop);
}

void Sheet::wheelEvent(QWheelEvent* event) {
    // The page under the backdrop does not scroll.
    event->accept();
}

void Sheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_escapeCloses) {
        event->accept();
        emit closeRequested(CloseReason::Escape);
        return;
    }
    // Enter that a one-line field (or a drop-down, or a checkbox) passed on carries out the
    // sheet's primary action, when it can be carried out.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        event->accept();
        if (m_primary && m_primary->isVisible() && m_primary->isEnabled() && !event->isAutoRepeat())
            m_primary->click();
        return;
    }
    event->ignore();
}

QList<QWidget*> Sheet::focusables() const {
    // The card's own controls, in the order of the window's focus chain (the tab order). The
    // chain runs through the whole page, so it is followed only until each is met.
    QSet<QWidget*> wanted;
    for (QWidget* w : m_card->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this))
            wanted.insert(w);
    QList<QWidget*> list;
    QWidget* w = m_card;
    for (int guard = 0; guard < 10000 && list.size() < wanted.size(); ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == m_card)
            break;
        if (wanted.contains(w) && !list.contains(w))
            list.append(w);
    }
    return list;
}

QWidget* Sheet::firstFocusable() const {
    const QList<QWidget*> all = focusables();
    for (QWidget* w : all)
        if (m_bodyHolder->isAncestorOf(w))
            return w;
    for (QWidget* w : all)
        if (m_footer->isAncestorOf(w))
            return w;
    return all.isEmpty() ? nullptr : all.first();
}

bool Sheet::focusNextPrevChild(bool next) {
    // Hidden with the focus inside: the page finds it a place.
    if (!isVisible())
        return TokenWidget::focusNextPrevChild(next);
    const QList<QWidget*> all = focusables();
    if (all.isEmpty())
        return true;
    const auto at = all.indexOf(QApplication::focusWidget());
    const auto count = all.size();
    const auto index = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    all[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (m_bodyHolder->isAncestorOf(all[index]))
        m_scroll->ensureWidgetVisible(all[index]);
    return true;
}

void Sheet::scrollToShow(QWidget* widget) {
    if (!widget || !m_bodyHolder->isAncestorOf(widget))
        return;
    // A sheet just built has not laid its body out yet.
    if (QLayout* layout = m_cardLayout)
        layout->activate();
    if (QLayout* layout = m_bodyHolder->layout())
        layout->activate();
    m_scroll->verticalScrollBar()->setValue(widget->mapTo(m_bodyHolder, QPoint(0, 0)).y());
}

bool Sheet::isTopSheet() const {
    if (!m_host)
        return false;
    const Sheet* top = nullptr;
    for (QObject* child : m_host->children())
        if (auto* sheet = qobject_cast<Sheet*>(child); sheet && sheet->isVisible())
            top = sheet;
    return top == this;
}

void Sheet::holdFocus() {
    if (m_card->isAncestorOf(QApplication::focusWidget()))
        return;
    if (QWidget* first = firstFocusable())
        first->setFocus(Qt::OtherFocusReason);
}

void Sheet::keepFocusInside(QWidget* now) {
    if (m_closing || !isVisible() || !now || now->window() != window() || m_card->isAncestorOf(now) ||
        !isTopSheet())
        return;
    if (QWidget* first = firstFocusable())
        first->setFocus(Qt::OtherFocusReason);
}

bool Sheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize && !isHidden())
        setGeometry(m_host->rect());
    if (watched == m_bodyHolder && event->type() == QEvent::LayoutRequest)
        relayout();
    return TokenWidget::eventFilter(watched, event);
}

void Sheet::resizeEvent(QResizeEvent* event) {
    TokenWidget::resizeEvent(event);
    relayout();
}

void Sheet::showEvent(QShowEvent* event) {
    TokenWidget::showEvent(event);
    relayout();
}

void Sheet::hideEvent(QHideEvent* event) {
    TokenWidget::hideEvent(event);
    QAccessibleEvent ended(this, QAccessible::DialogEnd);
    QAccessible::updateAccessibility(&ended);
}

void raiseOverlays(QWidget* host) {
    QList<QWidget*> toasts;
    QList<QWidget*> rings;
    for (QObject* child : host->children()) {
        if (auto* toast = qobject_cast<UndoToast*>(child))
            toasts.append(toast);
        else if (auto* ring = dynamic_cast<FocusRing*>(child))
            rings.append(ring);
    }
    for (QWidget* widget : toasts + rings)
        widget->raise();
}

} // namespace hourglen::ui
