/*
 * Explains the app's terms on a sheet with a drawing and a list of definitions. The drawing is
 * laid out in fixed units and scaled to the widget on each paint, with a short-lived helper
 * placing text, boxes and arrows through the widget's painter. Coordinates of related parts depend
 * on one another, so moving a box means moving the lines and captions that meet it. The sheet
 * stacks an introduction, the drawing and the terms in array order, and its button only asks to be
 * closed.
 */
#include "Glossary.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Primitives.h"
#include "ui/kit/SheetParts.h"
#include "ui/look/Paint.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace hourglen::ui {

// The sheet shows the terms in this order. The array size must follow the list: one too large
// would leave blank terms at the end, one too small doesn't compile. Neighbouring literals are
// joined as they stand, so the space at the end of a piece is needed, also across the platform
// switch.
const std::array<GlossaryTerm, 8> GLOSSARY_TERMS = {{
    {"Project",
     "The broad thing your time goes on: a client, the business, the house. You will have a few. A "
     "name, not a description — up to a hundred characters."},
    {"Task",
     "One of the things you actually do within a project: emails, drawings, site visits, invoicing. Tasks "
     "live under a project, and tapping one starts the clock."},
    {"Entry",
     "A stretch of time on one task, from when it started to when it stopped. Entries are the record. "
     "Everything the app reports is added up from them."},
    {"Note",
     "A line of detail on an entry: which drawing, which call. This is where the detail goes, so project "
     "and task names can stay short."},
    {"Time check",
     "The question the app asks every quarter of an hour. Answering it logs the time since it last "
     "asked as an entry, so forgetting to press start costs nothing."},
    {"Add time",
#ifdef __APPLE__
     "An entry written after the fact, for a stretch you were away from the Mac. The record marks it "
#else
     "An entry written after the fact, for a stretch you were away from the computer. The record marks it "
#endif
     "as recalled rather than measured."},
    {"Plan",
     "What you meant to do this week, a line each, optionally tied to a project with a number of hours. "
     "At the end of the week the entries sit beside it and the difference is shown."},
    {"Accounted for",
     "The bar under the clock: how much of your target day the entries cover so far, with the "
     "gaps listed so you can fill the ones that were work."},
}};

namespace {

// Tells which point of a text its x coordinate names.
enum class Anchor { Start, Middle, End };

// The drawing is made in its own units; a font's size is given in those units too.
class Drawer {
public:
    // Holds references to the painter and tokens, so it must not outlive the paint event that made
    // it. The device's resolution is kept for turning units into points.
    Drawer(QPainter& painter, const Tokens& tokens, const QWidget* device)
        : m_p(painter)
        , m_t(tokens)
        , m_dpi(device->logicalDpiY()) {}

    // A point is 1/72 inch, so at 96 dpi a size of 12 becomes 9 points, which is 12 pixels before
    // scaling. Pixel sizes are whole numbers in Qt and would lose a size such as 10.5. The 12
    // passed to bodyFont() is overwritten.
    QFont font(qreal size, int weight = 400, qreal tracking = 0) const {
        QFont f = m_t.bodyFont(12, weight);
        // Points, so that fractional unit sizes survive the painter's scale.
        f.setPointSizeF(size * 72.0 / m_dpi);
        if (tracking > 0)
            f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        return f;
    }

    // Draws a text from its baseline; a text wider than `fit` is set smaller until it fits,
    // since the faces of some styles run wider than the drawing was measured for.
    void text(const QString& text, qreal x, qreal y, const QFont& font, const QColor& color,
              Anchor anchor = Anchor::Start, qreal fit = 0) {
        // Works on a copy, so the caller's font keeps its size. A text 100 wide with a fit of 80
        // is set at 0.8 of its size. It is then measured again, because fixed letter spacing
        // doesn't shrink with the font and the anchor needs the true width. A fit of 0 means no
        // limit.
        QFont f = font;
        qreal w = QFontMetricsF(f, m_p.device()).horizontalAdvance(text);
        if (fit > 0 && w > fit) {
            f.setPointSizeF(f.pointSizeF() * fit / w);
            w = QFontMetricsF(f, m_p.device()).horizontalAdvance(text);
        }
        m_p.setFont(f);
        m_p.setPen(color);
        // With x at 100 and a width of 40, the text begins at 100, 80 or 60 for start, middle and
        // end.
        const qreal left = anchor == Anchor::Start ? x : anchor == Anchor::Middle ? x - w / 2 : x - w;
        m_p.drawText(QPointF(left, y), text);
    }
    void label(const QString& text, qreal x, qreal y, ColorRole ink = ColorRole::InkMute, qreal fit = 0) {
        // The parameter hides the method of the same name, hence the explicit this.
        this->text(text, x, y, font(8.5, 500, 1.6), m_t.color(ink), Anchor::Start, fit);
    }
    void caption(const QString& text, qreal x, qreal y, Anchor anchor = Anchor::Start, qreal fit = 0) {
        this->text(text, x, y, font(10.5), m_t.color(ColorRole::InkMute), anchor, fit);
    }
    void words(const QString& text, qreal x, qreal y, int weight = 400, Anchor anchor = Anchor::Start,
               qreal fit = 0) {
        this->text(text, x, y, font(12, weight), m_t.color(ColorRole::Ink), anchor, fit);
    }
    void box(const QRectF& r, ColorRole fill = ColorRole::Card, ColorRole outline = ColorRole::RuleWarm) {
        m_p.setPen(QPen(m_t.color(outline), 1));
        m_p.setBrush(m_t.color(fill));
        // An outline one unit wide is centred on its path. Moving the path in by half a unit keeps
        // the whole stroke inside the rectangle: a box from 20 to 280 is traced from 20.5 to
        // 279.5.
        m_p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    void line(QPointF a, QPointF b, ColorRole ink, Qt::PenStyle style = Qt::SolidLine) {
        QPen pen(m_t.color(ink), 1, style);
        m_p.setPen(pen);
        m_p.drawLine(a, b);
    }
    // A thin faint line ending in an open arrowhead, along `path`.
    void arrow(const QPainterPath& path) {
        QPen pen(m_t.color(ColorRole::InkFaint), 1);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        m_p.setPen(pen);
        // An earlier box may have left a brush set, and drawPath() would then fill the area under
        // a curved arrow.
        m_p.setBrush(Qt::NoBrush);
        m_p.drawPath(path);
        const QPointF tip = path.pointAtPercent(1);
        const qreal angle = path.angleAtPercent(1) * M_PI / 180; // counter-clockwise, y up
        // For an arrow pointing straight down the angle is 270, so back is (0, -1), up the screen
        // towards the tail, and side is (1, 0). A tip at (150, 178) gets its two strokes to
        // (153.5, 172) and (146.5, 172).
        const QPointF back(-std::cos(angle), std::sin(angle));   // towards the tail, y down
        const QPointF side(-back.y(), back.x());
        const qreal length = 6;
        const qreal spread = 3.5;
        m_p.drawLine(tip, tip + back * length + side * spread);
        m_p.drawLine(tip, tip + back * length - side * spread);
    }

private:
    QPainter& m_p;
    const Tokens& m_t;
    int m_dpi;
};

} // namespace

GlossaryDrawing::GlossaryDrawing(QWidget* parent)
    : TokenWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the policy says so. The policy is passed by
    // value, so the flag has to be set before setSizePolicy().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    installViewRoles();
    setObjectName(QStringLiteral("glossaryDrawing"));
    setProperty(ROLE_PROPERTY, QStringLiteral("image"));
    // Painted text can't be read by a screen reader, so this sentence stands in for it and should
    // change along with the drawing.
    setAccessibleName(QStringLiteral(
        "A project called Riverside with three tasks under it. Tapping a task, or answering a time check, "
        "makes "
        "an entry on the day's line. The week's plan sits beside the entries at the end of the week."));
}

int GlossaryDrawing::heightForWidth(int width) const {
    // Rounded up so that the height never becomes the tighter limit, and the drawing fills the
    // width it was given.
    return qCeil(width * UNITS_HIGH / UNITS_WIDE);
}

QSize GlossaryDrawing::sizeHint() const {
    // One pixel to a unit, which paints at a scale of 1.
    return {int(UNITS_WIDE), int(UNITS_HIGH)};
}

QSize GlossaryDrawing::minimumSizeHint() const {
    return {120, heightForWidth(120)};
}

void GlossaryDrawing::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The smaller ratio keeps the proportions and fits both ways. Spare room is left at the right
    // or the bottom, since drawing starts at the top left corner. After this, coordinates are in
    // units.
    const qreal scale = std::min(width() / UNITS_WIDE, height() / UNITS_HIGH);
    painter.scale(scale, scale);
    Drawer d(painter, t, this);

    // The project and its tasks, each task hung from the project by a line at its centre.
    d.label(QStringLiteral("PROJECT"), 20, 16);
    d.box({20, 22, 260, 34});
    d.words(QStringLiteral("Riverside"), 34, 44, 500);
    d.label(QStringLiteral("TASKS"), 20, 84);
    const struct {
        qreal x;
        const char* name;
    } tasks[] = {{20, "Site visit"}, {110, "Drawings"}, {200, "Invoicing"}};
    // Each line runs from the bottom of the project box, 22 + 34 = 56, to the top of the task box
    // at 90. Adding 40 finds the middle of a box 80 wide, and the text limit of 72 leaves 4 on
    // either side.
    for (const auto& task : tasks) {
        d.line({task.x + 40, 56}, {task.x + 40, 90}, ColorRole::RuleWarm);
        d.box({task.x, 90, 80, 30});
        d.words(QString::fromUtf8(task.name), task.x + 40, 109, 400, Anchor::Middle, 72);
    }

    // Tapping a task makes an entry.
    QPainterPath tap({150, 120});
    // Starts at the middle of the bottom edge of the Drawings box, (110 + 40, 90 + 30), and stops
    // 10 short of the entry bars.
    tap.lineTo(150, 178);
    d.arrow(tap);
    d.caption(QStringLiteral("tap a task, the clock starts"), 158, 150, Anchor::Start, 300);

    // The day's entries on their line, with a gap left as a gap.
    d.label(QStringLiteral("ENTRIES"), 20, 176);
    d.line({20, 215}, {280, 215}, ColorRole::Rule);
    // The bars end at 68, 134, 220 and 280, so the widest gap is the one from 134 to 150. They are
    // 26 high from 188, which stands them on the line at 215.
    const struct {
        qreal x;
        qreal w;
        const char* name;
    } bars[] = {{20, 48, "Drawings"}, {74, 60, "Site visit"}, {150, 70, "Drawings"}, {232, 48, "Invoicing"}};
    const QFont barFont = d.font(9.5);
    for (const auto& bar : bars) {
        // Reset in every round, because drawing the bar's name leaves a coloured pen that would
        // outline the next bar.
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.color(ColorRole::Indigo, 0.85));
        painter.drawRoundedRect(QRectF(bar.x, 188, bar.w, 26), 2, 2);
        // Every bar starts from the same font, so a name shrunk to fit a narrow bar doesn't affect
        // the others.
        d.text(QString::fromUtf8(bar.name), bar.x + bar.w / 2, 204.5, barFont, t.color(ColorRole::Paper),
               Anchor::Middle, bar.w - 4);
    }
    d.caption(QStringLiteral("09:00"), 20, 230);
    d.caption(QStringLiteral("17:00"), 280, 230, Anchor::End);
    d.caption(QStringLiteral("a gap is allowed to stay a gap"), 150, 230, Anchor::Middle, 180);

    // The time check, whose answer lands on the day's line.
    d.box({20, 252, 200, 52}, ColorRole::Paper3, ColorRole::RuleAmber);
    // The strip is painted after the box so that it covers its left edge, and without a pen so
    // that it stays exactly 3 wide.
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.color(ColorRole::Amber));
    painter.drawRect(QRectF(20, 252, 3, 52));
    d.label(QStringLiteral("TIME CHECK · EVERY 15 MIN"), 32, 268, ColorRole::AmberDeep, 182);
    d.words(QStringLiteral("Still on Drawings?"), 32, 286, 400, Anchor::Start, 182);
    d.caption(QStringLiteral("one tap logs the quarter hour as an entry"), 32, 299, Anchor::Start, 182);
    // Leaves the right edge of the box at 20 + 200 and ends on the day's line under the last bar.
    // The arrowhead follows the curve's final direction, from the control point (240, 258) to the
    // end, so it points almost straight up.
    QPainterPath answer({220, 270});
    answer.quadTo(QPointF(240, 258), QPointF(236, 215));
    d.arrow(answer);

    // The week's plan, set beside the entries.
    d.label(QStringLiteral("PLAN"), 320, 176);
    d.box({320, 182, 140, 70});
    // Bridges the space between the end of the day's line at 280 and the plan box at 320, level
    // with the box's middle at 182 + 35.
    d.line({318, 217}, {290, 217}, ColorRole::InkFaint, Qt::DashLine);
    const struct {
        qreal y;
        const char* name;
        const char* hours;
    } rows[] = {{202, "Drawings", "12h"}, {222, "Site visit", "4h"}, {242, "Invoicing", "2h"}};
    // The names may run to 332 + 90 = 422. The hours end at 448, which keeps them in a column 12
    // in from the box's right edge.
    for (const auto& row : rows) {
        d.words(QString::fromUtf8(row.name), 332, row.y, 400, Anchor::Start, 90);
        d.caption(QString::fromUtf8(row.hours), 448, row.y, Anchor::End);
    }
    // Centred under the plan, all three at one size no wider than the drawing leaves them.
    const QString planLines[] = {QStringLiteral("at the end of the week, the entries"),
                                 QStringLiteral("sit beside the plan, difference shown,"),
                                 QStringLiteral("nothing scored")};
    // The text is centred on 390, the middle of the plan box, so twice the distance to the right
    // edge is available, less a margin of 2 on each side. An edge 90 units away would give 176.
    const qreal planRoom = 2 * (UNITS_WIDE - 390) - 4;
    qreal widest = 0;
    for (const QString& line : planLines)
        widest = std::max(widest, QFontMetricsF(d.font(10.5), this).horizontalAdvance(line));
    // Only shrinks, never enlarges. A room of 176 and a widest line of 220 give 0.8, so 8.4
    // instead of 10.5. Sizing the lines singly through the fit of text() would set them at
    // different sizes.
    const QFont planFont = d.font(10.5 * std::min<qreal>(1, planRoom / widest));
    qreal y = 272;
    for (const QString& line : planLines) {
        d.text(line, 390, y, planFont, t.color(ColorRole::InkMute), Anchor::Middle);
        y += 14;
    }
}

Glossary::Glossary(QWidget* host)
    : Sheet(QStringLiteral("How it fits together"), host)
    , m_done(new Button(ButtonKind::Primary, QStringLiteral("Done"))) {
    m_done->setObjectName(QStringLiteral("doneButton"));
    auto* body = new Column(0.9);
    body->add(
        paragraph(QStringLiteral("Projects hold tasks. Tapping a task, or answering a time check, makes an "
                                 "entry. The entries are the record; the plan is what you meant, set beside "
                                 "them at the end of the week."),
                  TextStyle::body(TextSize::Small, ColorRole::InkSoft)));
    body->add(new GlossaryDrawing);
    auto* terms = new Column(0.5);
    // A rule goes above every term, the first included, which also parts the list from the
    // drawing. The inner column's tighter spacing keeps a term close to its meaning.
    for (const GlossaryTerm& term : GLOSSARY_TERMS) {
        terms->add(new Rule);
        auto* entry = new Column(0.2);
        entry->add(new Label(qs(term.term), TextStyle::smallCapsLarge(ColorRole::Ink)));
        entry->add(paragraph(qs(term.meaning), TextStyle::body(TextSize::Small, ColorRole::InkSoft)));
        terms->add(entry);
    }
    body->add(terms);
    body->add(
        paragraph(QStringLiteral("The walkthrough suggests “Work” as a first project name. It is only an "
                                 "example: name your projects after the things your time actually goes on."),
                  TextStyle::body(TextSize::Small, ColorRole::InkMute).withItalic()));
    setBody(body);
    addFooterButton(m_done);
    // The sheet doesn't close itself. Done sends the same request as the close mark and leaves the
    // closing to whoever receives it.
    connect(m_done, &QAbstractButton::clicked, this, [this] { emit closeRequested(CloseReason::CloseMark); });
}

} // namespace hourglen::ui
