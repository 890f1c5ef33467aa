/*
 * Provides the small pieces pages are built from: baseline rows, rules, leaders, headed sections,
 * empty notes, labelled fields and confidence marks. Section has the most moving parts. Its note
 * sits in a slot that placeNote() moves between the heading row and a row below, so whatever
 * changes the title, the note, the width or the tokens ends by calling it. The heading's size
 * depends on the window's width, which Section watches through an event filter installed when it
 * is shown. Targets are names stored as a property on widgets and found by searching the widget
 * tree.
 */
#include "Primitives.h"

#include <QPainter>
#include <QVBoxLayout>

namespace hourglen::ui {

Row::Row(QWidget* parent)
    : Box(parent)
    , m_layout(new BaselineLayout(this)) {
}

int Row::baselineForHeight(int height) const {
    return m_layout->baselineForHeight(height);
}

qreal Row::middleAboveBaseline() const {
    return m_layout->middleAboveBaseline();
}

Rule::Rule(Weight weight, QWidget* parent)
    : TokenWidget(parent)
    , m_weight(weight)
    , m_color(weight == Weight::Heavy ? ColorRole::Ink : ColorRole::Rule) {
    // Stretches sideways, while the height stays at what sizeHint() gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Rule::setColor(ColorRole color) {
    m_color = color;
    update();
}

QSize Rule::sizeHint() const {
    return {1, m_weight == Weight::Heavy ? 2 : 1};
}

void Rule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().color(m_color));
}

Leader::Leader(QWidget* parent)
    : TokenWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Clicks on the leader go through to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Leader::followBaseline(int y) {
    // Repeated layout passes with the same baseline cause no repaint.
    if (y != m_baseline) {
        m_baseline = y;
        update();
    }
}

QSize Leader::sizeHint() const {
    return minimumSizeHint();
}

QSize Leader::minimumSizeHint() const {
    const Tokens& t = tokens();
    return {qCeil(t.px(2.0)), 1};
}

void Leader::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    const qreal side = t.px(0.5);
    // A negative m_baseline means there is none to follow, so 72% of the height stands in. At 20
    // px tall and 16 px per rem that is 14.4, and the line is drawn 3.52 higher, at 10.88.
    const qreal baseline = m_baseline >= 0 ? m_baseline : height() * 0.72;
    paintLeaderLine(painter, side, width() - side, baseline - t.px(0.22), t);
}

Section::Section(const QString& numeral, const QString& title, QWidget* parent)
    : TokenWidget(parent)
    , m_numeral(
          new Label(numeral + u'.', TextStyle::display(TextSize::Large, ColorRole::InkFaint).withItalic()))
    , m_title(new Label(title, TextStyle::display(TextSize::XLarge)))
    , m_note(new Label({}, TextStyle::smallCaps(ColorRole::InkMute)))
    , m_noteSlot(new Row)
    , m_heading(new BaselineLayout)
    , m_below(new Box)
    , m_belowRow(new BaselineLayout(m_below))
    , m_column(new QVBoxLayout(this))
    , m_gap(new QWidget)
    , m_afterRule(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)) {
    m_numeral->setObjectName(QStringLiteral("sectionNumeral"));
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_note->setObjectName(QStringLiteral("sectionNote"));
    auto* heading = new Box;
    heading->setLayout(m_heading);
    m_heading->addWidget(m_numeral);
    m_heading->addWidget(m_title, 0);
    m_heading->addStretch(1);
    // The slot holds either the note's text or the caller's controls, so placeNote() can move both
    // kinds as one item. The stretch before it pushes it to the right end.
    m_heading->addWidget(m_noteSlot);
    m_noteSlot->row()->addWidget(m_note);
    m_noteSlot->hide();
    m_belowRow->addStretch(1);
    m_below->hide();
    m_numeral->setSpokenAs(QString());
    m_column->setSpacing(0);
    m_column->addWidget(heading);
    m_column->addWidget(m_below);
    m_column->addWidget(m_gap);
    m_column->addWidget(new Rule(Rule::Weight::Heavy));
    // Last in the column at this point, so content appended by setContent() lands below the rule
    // and its gap.
    m_column->addItem(m_afterRule);
    setAccessibleName(title);
    tokensChanged();
}

void Section::setTitle(const QString& title) {
    m_title->setText(title);
    setAccessibleName(title);
    placeNote();
}

void Section::setNote(const QString& note) {
    m_note->setText(note);
    // While controls are in place the text is only stored; it shows again once setNoteWidget() is
    // called with null.
    if (!m_noteWidget)
        m_noteSlot->setVisible(!note.isEmpty());
    placeNote();
}

void Section::setNoteWidget(QWidget* controls) {
    if (m_noteWidget) {
        m_noteSlot->row()->removeWidget(m_noteWidget);
        // The section owns the controls it was given: the previous ones are deleted at once, so
        // callers must not keep using them.
        delete m_noteWidget;
    }
    m_noteWidget = controls;
    m_note->setVisible(!controls);
    if (controls)
        m_noteSlot->row()->addWidget(controls);
    m_noteSlot->setVisible(controls || !m_note->text().isEmpty());
    placeNote();
}

void Section::placeNote() {
    // Numeral, title and note on one line if they fit, else the note on a line below.
    const int spacing = m_heading->spacing();
    int needed = m_title->sizeHint().width() + spacing + m_noteSlot->sizeHint().width();
    // isHidden() tells whether the numeral itself was hidden. isVisible() would be false for
    // everything until the window is shown, and the numeral's width would be missed.
    if (!m_numeral->isHidden())
        needed += m_numeral->sizeHint().width() + spacing;
    // With a title of 200, a note of 150, a numeral of 20 and spacing 8, needed is 386: a section
    // 386 px wide keeps one line, and one of 385 drops the note below. A hidden slot counts as
    // fitting and goes back to the heading.
    const bool below = !m_noteSlot->isHidden() && width() > 0 && needed > width();
    // Nothing is moved unless the answer changed, so ordinary resizing does not keep taking the
    // slot out of one layout and into another.
    if (below == m_noteBelow)
        return;
    m_noteBelow = below;
    if (below) {
        // The slot leaves its old layout before joining the new one, so that two layouts never
        // manage it together.
        m_heading->removeWidget(m_noteSlot);
        m_belowRow->addWidget(m_noteSlot);
    } else {
        m_belowRow->removeWidget(m_noteSlot);
        m_heading->addWidget(m_noteSlot);
    }
    m_below->setVisible(below);
}

void Section::resizeEvent(QResizeEvent* event) {
    TokenWidget::resizeEvent(event);
    placeNote();
}

void Section::setContent(QWidget* content) {
    if (m_content) {
        m_column->removeWidget(m_content);
        // The section owns its content and deletes the old widget at once; null leaves the section
        // empty.
        delete m_content;
    }
    m_content = content;
    if (content)
        m_column->addWidget(content);
}

void Section::setTarget(const QString& name) {
    // Qualified because the member of the same name hides the free function inside the class.
    hourglen::ui::setTarget(this, name);
}

void Section::sizeHeading() {
    const Tokens& t = tokens();
    // Reads the width of whatever window() is now, which is the section itself while it has no
    // parent; showEvent() therefore sizes the heading again. A title of 28 px gives a numeral of
    // 22.4.
    const qreal title = t.fluid(1.45, 1.75, window()->width());
    m_title->setTextStyle(TextStyle::display().withPixelSize(title));
    m_numeral->setTextStyle(
        TextStyle::display(TextSize::Large, ColorRole::InkFaint).withItalic().withPixelSize(title * 0.8));
}

// Showing again does not stack up filters, since Qt keeps a single entry for each filter object.
void Section::showEvent(QShowEvent* event) {
    // The heading's size follows the window's width.
    window()->installEventFilter(this);
    sizeHeading();
    TokenWidget::showEvent(event);
}

bool Section::eventFilter(QObject* watched, QEvent* event) {
    // Comparing with the current window ignores resizes of one the section has since left.
    if (watched == window() && event->type() == QEvent::Resize)
        sizeHeading();
    return TokenWidget::eventFilter(watched, event);
}

void Section::tokensChanged() {
    const Tokens& t = tokens();
    sizeHeading();
    // The style alone decides whether the numeral shows; the title then stands alone.
    m_numeral->setVisible(t.numeralDisplay);
    m_heading->setSpacing(qRound(t.px(0.5)));
    m_gap->setFixedHeight(qRound(t.px(0.35)));
    m_afterRule->changeSize(0, qRound(t.px(0.9)), QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_belowRow->setContentsMargins(0, qRound(t.px(0.2)), 0, 0);
    m_column->setContentsMargins(0, 0, 0, qRound(t.spacing.sectionAfter));
    // Changing a spacer's size does not tell its layout, so without this the old gap would stay in
    // the cached sizes.
    m_column->invalidate();
    TokenWidget::tokensChanged();
    // Comes last because the fit depends on the heading's fonts, the numeral's visibility and the
    // spacing set above.
    placeNote();
}

void setTarget(QWidget* widget, const QString& name) {
    widget->setProperty(TARGET_PROPERTY, name);
}

// The root is tested first, then its descendants at any depth, and the first match wins. A widget
// without the property reads as an empty name, so searching for an empty name finds the first
// widget that has no target.
QWidget* findTarget(QWidget* root, const QString& name) {
    if (root->property(TARGET_PROPERTY).toString() == name)
        return root;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->property(TARGET_PROPERTY).toString() == name)
            return w;
    return nullptr;
}

EmptyNote::EmptyNote(const QString& text, QWidget* parent)
    : TokenWidget(parent)
    , m_label(new Label(text, TextStyle::display(TextSize::Small, ColorRole::InkMute).withItalic())) {
    m_label->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_label);
    tokensChanged();
}

void EmptyNote::setText(const QString& text) {
    m_label->setText(text);
}

QString EmptyNote::text() const {
    return m_label->text();
}

void EmptyNote::tokensChanged() {
    const int space = qRound(tokens().px(0.6));
    layout()->setContentsMargins(0, space, 0, space);
    TokenWidget::tokensChanged();
}

Field::Field(const QString& label, QWidget* control, const QString& hint, QWidget* parent)
    : TokenWidget(parent)
    , m_label(new Label(label, TextStyle::smallCaps(ColorRole::InkMute)))
    , m_control(control)
    , m_hint(new Label(hint, TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_column(new QVBoxLayout(this)) {
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_label);
    m_column->addWidget(control);
    m_column->addWidget(m_hint);
    m_hint->setWordWrap(true);
    // A hidden hint takes no room in the column, so a field without one ends at its control.
    m_hint->setVisible(!hint.isEmpty());
    m_label->setClickable(true);
    m_label->setCursor(Qt::ArrowCursor);
    // The control is also the connection's context, so the connection ends if the control is
    // deleted and the captured pointer is not used after that.
    connect(m_label, &Label::clicked, control, [control] { control->setFocus(Qt::MouseFocusReason); });
    // A name the control already carries is kept; the label only fills a gap.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    tokensChanged();
}

void Field::setHint(const QString& hint) {
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
}

void Field::tokensChanged() {
    m_column->setSpacing(qRound(tokens().px(0.35)));
    TokenWidget::tokensChanged();
}

ConfidenceMark::ConfidenceMark(Confidence confidence, QWidget* parent)
    : Label(QStringLiteral("≈"), TextStyle::body(TextSize::Small, ColorRole::InkFaint).withItalic(), parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setConfidence(confidence);
}

QString ConfidenceMark::describe(Confidence confidence) {
    switch (confidence) {
    case Confidence::Logged:
        return {};
    case Confidence::Recalled:
        return QStringLiteral("Entered by hand or filled in from a prompt");
    case Confidence::Estimated:
        return QStringLiteral("Estimated");
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a new one is added and not handled.
    return {};
}

// Moving to Logged clears the tooltip and hides the mark; moving from Logged to Estimated shows it
// again, provided it has a parent by then.
void ConfidenceMark::setConfidence(Confidence confidence) {
    m_confidence = confidence;
    const QString said = describe(confidence);
    setToolTip(said);
    setAccessibleName(said);
    // Never show a parentless mark: that would open it as a window.
    if (confidence == Confidence::Logged)
        hide();
    else if (isHidden() && parentWidget())
        show();
}

} // namespace hourglen::ui
