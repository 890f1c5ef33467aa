#include "DropDown.h"

#include "ui/look/Icons.h"
#include "ui/look/Paint.h"
#include "ui/look/Text.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace hourglen::ui {

DropDown::DropDown(QWidget* parent)
    : QComboBox(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // The focus ring draws the soft field ring around it, as around a text field.
    setProperty("hourglenFocusRing", "field");
    // The widest choice is measured once per set of choices: a form listing every project
    // is laid out again on each click. The size follows the choices as they change; the list
    // that drops down is made only when first opened, as a form opens on every click.
    const auto forget = [this] {
        m_widest = -1;
        updateGeometry();
    };
    connect(model(), &QAbstractItemModel::rowsInserted, this, forget);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model(), &QAbstractItemModel::dataChanged, this, forget);
    connect(model(), &QAbstractItemModel::modelReset, this, forget);
    connect(model(), &QAbstractItemModel::layoutChanged, this, forget);
    restyle();
}

void DropDown::addChoice(const QString& text, const QString& value) {
    addItem(text, value);
    updateGeometry();
}

QString DropDown::value() const {
    return currentData().toString();
}

int DropDown::indexOfValue(const QString& value) const {
    for (int i = 0; i < count(); ++i)
        if (itemData(i).toString() == value)
            return i;
    return -1;
}

bool DropDown::setValue(const QString& value) {
    const int index = indexOfValue(value);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

qreal DropDown::radius() const {
    return tokens().radiusControl;
}

void DropDown::restyle() {
    const Tokens& t = tokens();
    setFont(t.font(TextStyle::body(TextSize::Small)));
    QPalette p = palette();
    // The list that drops down follows the tokens too.
    p.setColor(QPalette::Base, t.color(ColorRole::Card));
    p.setColor(QPalette::Window, t.color(ColorRole::Card));
    p.setColor(QPalette::Text, t.color(ColorRole::Ink));
    p.setColor(QPalette::WindowText, t.color(ColorRole::Ink));
    p.setColor(QPalette::ButtonText, t.color(ColorRole::Ink));
    p.setColor(QPalette::Highlight, t.color(ColorRole::Ink, 0.1));
    p.setColor(QPalette::HighlightedText, t.color(ColorRole::Ink));
    setPalette(p);
    if (m_listMade)
        view()->setPalette(p);
    setProperty("hourglenRadius", radius());
    updateGeometry();
    update();
}

QRectF DropDown::textBox() const {
    const Tokens& t = tokens();
    const qreal left = t.glass ? t.px(0.9) : t.px(0.7);
    const qreal right = t.px(0.5) + t.px(0.85) + t.px(0.5);
    return QRectF(left, 0, std::max<qreal>(0, width() - left - right), height());
}

qreal DropDown::widestChoice() const {
    if (m_widest < 0 || m_widestFont != font()) {
        // Each editor opened makes its drop-downs anew, over the same projects and tasks.
        m_widest = 0;
        for (int i = 0; i < count(); ++i)
            m_widest = std::max(m_widest, lineWidth(font(), itemText(i)));
        m_widestFont = font();
    }
    return m_widest;
}

QSize DropDown::sizeHint() const {
    const Tokens& t = tokens();
    const QFontMetricsF fm(font());
    const qreal widest = widestChoice();
    const qreal left = t.glass ? t.px(0.9) : t.px(0.7);
    const qreal right = t.px(0.5) + t.px(0.85) + t.px(0.5);
    return QSize(qCeil(left + std::max(widest, t.px(4)) + right), qCeil(fm.height() + 2 * t.px(0.45) + 2));
}

QSize DropDown::minimumSizeHint() const {
    return QSize(qRound(tokens().px(5)), sizeHint().height());
}

int DropDown::baselineForHeight(int height) const {
    const QFontMetricsF fm(font());
    return qRound((height - fm.height()) / 2 + fm.ascent());
}

qreal DropDown::middleAboveBaseline() const {
    return QFontMetricsF(font()).xHeight() / 2;
}

void DropDown::paintCastShadow(QPainter& painter, const QRectF& box) const {
    if (tokens().glass)
        paintOuterShadows(painter, box, radius(), tokens().glassTokens.rim);
}

int DropDown::castShadowReach() const {
    return tokens().glass ? static_cast<int>(shadowReach(tokens().glassTokens.rim)) : 0;
}

void DropDown::showPopup() {
    if (!m_listMade) {
        // The list that drops down follows the tokens too, and takes the font it missed.
        m_listMade = true;
        view()->setPalette(palette());
        QEvent fontChange(QEvent::FontChange);
        QComboBox::changeEvent(&fontChange);
    }
    QComboBox::showPopup();
}

void DropDown::changeEvent(QEvent* event) {
    // A drop-down hands its font to the list that drops down, making that list on the spot;
    // until the list is first opened, the font waits (forms with drop-downs open on a click).
    if (event->type() == QEvent::FontChange && !m_listMade) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

void DropDown::wheelEvent(QWheelEvent* event) {
    // Only a drop-down the person is using takes the wheel; passing over one while the
    // wheel scrolls the sheet changes nothing, and the sheet goes on scrolling.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

bool DropDown::event(QEvent* e) {
    if (isTokensChange(e))
        restyle();
    const bool handled = QComboBox::event(e);
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
        e->type() == QEvent::Hide)
        updateCastShadow(this);
    return handled;
}

void DropDown::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QRectF box = rect();
    const qreal r = radius();
    if (t.glass) {
        paintGlass(painter, this, box, r, GlassFill::Frosted, t);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.color(ColorRole::Card));
        painter.drawPath(roundedPath(box, r));
        const ColorRole border =
            hasFocus() ? ColorRole::Ink : (underMouse() ? ColorRole::InkFaint : ColorRole::Rule);
        painter.setPen(QPen(t.color(border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, r - 0.5)));
    }
    const QRectF text = textBox();
    const QFontMetricsF fm(font());
    painter.setFont(font());
    painter.setPen(t.color(ColorRole::Ink));
    drawLine(painter, QPointF(text.left(), baselineForHeight(height())),
             fm.elidedText(currentText(), Qt::ElideRight, text.width()));
    const qreal side = t.px(0.85);
    paintIcon(painter, Icon::ChevronDown,
              QRectF(width() - t.px(0.5) - side, (height() - side) / 2, side, side),
              t.color(ColorRole::InkMute));
}

} // namespace hourglen::ui
