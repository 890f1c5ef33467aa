/*
 * Shows how much of a target day is tracked, as figures, a percentage and a thin bar, and lists
 * the untracked gaps as links. New data enters through setCoverage, which writes the texts, moves
 * or eases the fill and has the gap line rebuilt only when the gaps differ. The links are made
 * afresh from the stored coverage each time, and a click on one emits fillGap with that gap's
 * times. The progress bar's value and the painted width are kept apart, so the value can jump
 * while the fill is still moving.
 */
#include "CoverageBar.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Focus.h"
#include "ui/kit/Keys.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Primitives.h"

#include "domain/time.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace hourglen::ui {

namespace {

// A ratio of 0.426 becomes 42.6 and is shown as 43. Text, bar value and fill all use this whole
// number, so they agree once the fill has settled.
int percentOf(double ratio) {
    return static_cast<int>(roundHalfUp(ratio * 100));
}

QString timeOfDay(Millis ts) {
    return qs(fmtTimeOfDay(ts));
}

} // namespace

namespace {

/// The coverage bar's track and fill: six pixels, fully rounded; spoken as a progress bar.
class CoverageTrack : public QProgressBar {
public:
    CoverageTrack() {
        setRange(0, 100);
        setTextVisible(false);
        setFixedHeight(6);
        setAccessibleName(QStringLiteral("Proportion of your target day that is tracked"));
    }
    // Sets the painted width alone. QProgressBar's own value is left out of it, so the frames of
    // an ease don't count as changes of value.
    void setShown(qreal percent) {
        m_shown = percent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tokens& t = tokensOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = rect();
        painter.setBrush(t.color(ColorRole::Rule));
        painter.drawPath(roundedPath(track, 999));
        // On a track 200 pixels wide, 45 percent gives a fill of 90. The clamp keeps the fill
        // inside the track, and at zero nothing is painted over it.
        const qreal w = track.width() * std::clamp<qreal>(m_shown, 0, 100) / 100;
        if (w > 0) {
            painter.setBrush(t.color(ColorRole::Indigo));
            painter.drawPath(roundedPath(QRectF(track.left(), track.top(), w, track.height()), 999));
        }
    }

private:
    qreal m_shown = 0;
};

} // namespace

CoverageBar::CoverageBar(QWidget* parent)
    : TokenWidget(parent)
    , m_figures(new Label({}, TextStyle::display(TextSize::Small, ColorRole::InkSoft).withTabular()))
    , m_percent(new Label({}, TextStyle::display(TextSize::Small, ColorRole::InkFaint).withTabular()))
    , m_track(new CoverageTrack)
    , m_ease(new QVariantAnimation(this))
    , m_gaps(new Box)
    , m_gapFlow(new FlowLayout(m_gaps)) {
    m_track->setObjectName(QStringLiteral("track"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new BaselineLayout;
    head->addWidget(new Label(QStringLiteral("Accounted for"), TextStyle::smallCaps(ColorRole::InkMute)));
    head->addStretch();
    auto* figures = new Row;
    figures->row()->setSpacing(0);
    figures->row()->addWidget(m_figures);
    figures->row()->addWidget(m_percent);
    head->addWidget(figures);
    column->addLayout(head);
    column->addWidget(m_track);
    column->addWidget(m_gaps);
    m_gaps->hide();
    m_ease->setDuration(500);
    m_ease->setEasingCurve(QEasingCurve::OutCubic);
    // The cast holds because the constructor puts a CoverageTrack in m_track; the member has the
    // base type since the class is local to this source file.
    connect(m_ease, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { static_cast<CoverageTrack*>(m_track)->setShown(v.toReal()); });
    // Comes last because it needs the column layout and m_gapFlow to exist.
    tokensChanged();
}

void CoverageBar::tokensChanged() {
    const Tokens& t = tokens();
    layout()->setSpacing(qRound(t.px(0.45)));
    m_gapFlow->setSpacings(qRound(t.px(0.5)), qRound(t.px(0.2)));
    TokenWidget::tokensChanged();
}

int CoverageBar::percent() const {
    return percentOf(m_coverage.ratio);
}

QString CoverageBar::figures() const {
    return m_figures->text() + m_percent->text();
}

void CoverageBar::setCoverage(const Coverage& coverage) {
    // m_first lets the first call through even when it equals the default coverage, so the texts
    // are written at least once.
    if (coverage == m_coverage && !m_first)
        return;
    // This and the old percentage must be read before m_coverage is overwritten.
    const bool gapsChanged = coverage.gaps != m_coverage.gaps || m_first;
    const int before = percent();
    m_coverage = coverage;
    m_figures->setText(qs(fmtHuman(coverage.trackedMs)) + QStringLiteral(" of ") +
                       qs(fmtHuman(coverage.targetMs)));
    m_percent->setText(QStringLiteral(" · %1%").arg(percent()));
    m_track->setValue(percent());
    auto* track = static_cast<CoverageTrack*>(m_track);
    // The fill jumps on the first coverage, with reduced motion, or out of sight. Stopping the
    // ease keeps a late frame from painting an older width over it. If the percentage is
    // unchanged, neither branch runs and an ease under way goes on to the same end.
    if (m_first || tokens().reducedMotion || !isVisible()) {
        m_ease->stop();
        track->setShown(percent());
    } else if (before != percent()) {
        // The fill eases to its new width.
        m_ease->stop();
        m_ease->setStartValue(qreal(before));
        m_ease->setEndValue(qreal(percent()));
        m_ease->start();
    }
    m_first = false;
    if (gapsChanged)
        rebuildGaps();
}

void CoverageBar::rebuildGaps() {
    // Made before the old links go, so that the focus can be put back by key at the end.
    FocusKeeper keep(m_gaps);
    while (QLayoutItem* item = m_gapFlow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A rebuild may be set off by a click on one of these links, so the widget is hidden
            // now and deleted once control is back in the event loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_gapLinks.clear();
    m_gapTotal = m_more = nullptr;
    const auto& gaps = m_coverage.gaps;
    if (gaps.empty()) {
        // The last gap filled: the focus goes to its heir (else the bar's neighbour), not off
        // the page.
        handFocusOn(m_gaps, m_focusHeir, m_focusHeir ? HeirPlace::Itself : HeirPlace::SamePlace);
        m_gaps->hide();
        return;
    }
    m_gaps->show();
    Millis total = 0;
    // The total covers every gap, including those beyond the listed ones.
    for (const CoverageGap& g : gaps)
        total += g.to - g.from;
    m_gapTotal = new Label(qs(fmtHuman(total)) + QStringLiteral(" unaccounted:"),
                           TextStyle::body(TextSize::XSmall, ColorRole::InkMute));
    m_gapFlow->addWidget(m_gapTotal);
    // With six gaps, four become links and the label reads "+2 more".
    const int shown = std::min<int>(SHOWN_GAPS, int(gaps.size()));
    for (int i = 0; i < shown; ++i) {
        const CoverageGap gap = gaps[std::size_t(i)];
        auto* link = new Button(ButtonKind::Link, timeOfDay(gap.from) + u'–' + timeOfDay(gap.to));
        link->setLinkStyle(TextStyle::display(TextSize::XSmall, ColorRole::InkSoft)
                               .withItalic()
                               .withUnderline(ColorRole::RuleWarm));
        link->setToolTip(QStringLiteral("Log what you were doing during this gap"));
        connect(link, &QAbstractButton::clicked, this, [this, gap] { emit fillGap(gap.from, gap.to); });
        // The key uses the raw times, not the text, so a link is still recognised after
        // redrawTimesOfDay writes it in another time zone.
        setFocusKey(link, QString::number(gap.from) + u'-' + QString::number(gap.to));
        m_gapFlow->addWidget(link);
        m_gapLinks.append(link);
    }
    if (int(gaps.size()) > shown) {
        m_more = new Label(QStringLiteral("+%1 more").arg(int(gaps.size()) - shown),
                           TextStyle::body(TextSize::XSmall, ColorRole::InkFaint));
        m_gapFlow->addWidget(m_more);
    }
    keep.restore();
}

QStringList CoverageBar::gapTexts() const {
    QStringList out;
    if (m_gapTotal)
        out << m_gapTotal->text();
    for (Button* b : m_gapLinks)
        out << b->text();
    if (m_more)
        out << m_more->text();
    return out;
}

} // namespace hourglen::ui
