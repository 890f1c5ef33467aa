/*
 * Wraps Qt's box layouts so that gaps are given in rem and turned into pixels again when the
 * tokens change, and lets a widget's property decide its accessibility role. Both layout classes
 * run tokensChanged() from their constructor, so one method sets the spacing at the start and
 * later on.
 */
#include "SheetParts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QVBoxLayout>

namespace hourglen::ui {

Column::Column(qreal gapRem, QWidget* parent)
    : Box(parent)
    , m_column(new QVBoxLayout(this))
    , m_gap(gapRem) {
    m_column->setContentsMargins(0, 0, 0, 0);
    tokensChanged();
}

void Column::add(QWidget* widget, int stretch) {
    m_column->addWidget(widget, stretch);
}

void Column::addLayout(QLayout* layout) {
    m_column->addLayout(layout);
}

// The count before adding is the index the spacer gets: after two widgets it is 2. tokensChanged()
// finds the spacer by that index, so taking an earlier item out of the layout would break the
// link.
void Column::addGap(qreal rem) {
    m_gaps.append({m_column->count(), rem});
    m_column->addSpacing(qRound(tokens().px(rem)));
}

void Column::tokensChanged() {
    const Tokens& t = tokens();
    m_column->setSpacing(qRound(t.px(m_gap)));
    for (const auto& [index, rem] : std::as_const(m_gaps))
        if (QSpacerItem* spacer = m_column->itemAt(index)->spacerItem())
            spacer->changeSize(0, qRound(t.px(rem)), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer resized while it sits in a layout takes effect once the layout is invalidated.
    m_column->invalidate();
    Box::tokensChanged();
}

Line::Line(qreal gapRem, QWidget* parent)
    : Box(parent)
    , m_row(new QHBoxLayout(this))
    , m_gap(gapRem) {
    m_row->setContentsMargins(0, 0, 0, 0);
    tokensChanged();
}

void Line::add(QWidget* widget, int stretch, Qt::Alignment alignment) {
    m_row->addWidget(widget, stretch, alignment);
}

void Line::addStretch() {
    m_row->addStretch(1);
}

void Line::tokensChanged() {
    m_row->setSpacing(qRound(tokens().px(m_gap)));
    Box::tokensChanged();
}

namespace {

QAccessibleInterface* viewRole(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QString role = widget->property(ROLE_PROPERTY).toString();
    if (role == QLatin1String("dialog"))
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    if (role == QLatin1String("image"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (role == QLatin1String("status"))
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    // Null lets Qt try its other factories, so a widget without one of these roles keeps its usual
    // interface.
    return nullptr;
}

} // namespace

void installViewRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(viewRole);
        return true;
    }();
    (void)installed;
}

Label* paragraph(const QString& text, const TextStyle& style) {
    auto* label = new Label(text, style);
    label->setWordWrap(true);
    return label;
}

} // namespace hourglen::ui
