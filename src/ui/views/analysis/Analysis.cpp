/*
 * Shows the figures of a chosen period and hands the matching text pack to the clipboard or to
 * whoever saves files. The constructor builds every widget once; from then on a change goes into
 * the model or a flag, and refresh() carries the result to the screen. Copying goes through a
 * replaceable writer that reports success, and a timer later clears the note about it. Saving only
 * emits a signal with the name, content and media type, and the outcome comes back through
 * showSaveLine().
 */
#include "Analysis.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/SheetParts.h"
#include "ui/look/Paint.h"

#include "domain/exports.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace hourglen::ui {

namespace {

constexpr qreal PREVIEW_MAX_REM = 18;

// One of the four period buttons: in full ink with paper text while chosen (and announced
// as pressed), else transparent with soft ink; a thin rule border either way.
class PeriodToggle : public QAbstractButton {
public:
    // The key travels with the button, so a click can be turned into a period without comparing
    // the visible label.
    PeriodToggle(const QString& text, const QString& key)
        : m_key(key) {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        // Hover makes Qt repaint as the pointer enters and leaves, which paintEvent() needs
        // because its colours depend on underMouse().
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setProperty("hourglenFocusRing", "outline");
    }
    const QString& key() const { return m_key; }

    QSize sizeHint() const override {
        const Tokens& t = tokensOf(this);
        const QFontMetricsF fm(font());
        // Rounded up, so that a fractional text width never cuts into the padding.
        return QSize(qCeil(fm.horizontalAdvance(text()) + 2 * t.px(0.6)),
                     qCeil(fm.height() + 2 * t.px(0.25)));
    }

protected:
    bool event(QEvent* e) override {
        // Font and corner radius come from the tokens, and sizeHint() measures with that font, so
        // the layout has to be told that the size may differ. The event still goes on to the base
        // class.
        if (isTokensChange(e)) {
            const Tokens& t = tokensOf(this);
            setFont(t.font(TextStyle::body(TextSize::XSmall)));
            setProperty("hourglenRadius", t.radiusControl);
            updateGeometry();
        }
        return QAbstractButton::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The base class sees the key only when pressesOnEnter() has not dealt with it, so one key
        // press is not handled twice.
        if (!pressesOnEnter(this, e))
            QAbstractButton::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        const Tokens& t = tokensOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A one-pixel pen is centred on its path. Moving the box in by half a pixel puts the
        // border on whole pixels and inside the widget; the radius shrinks by the same half, but
        // not below zero.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal r = std::max<qreal>(0, t.radiusControl - 0.5);
        const bool chosen = isChecked();
        painter.setBrush(chosen ? t.color(ColorRole::Ink)
                                : (underMouse() ? t.color(ColorRole::Ink, 0.04) : QColor(Qt::transparent)));
        painter.setPen(QPen(t.color(ColorRole::Rule), 1));
        painter.drawPath(roundedPath(box, r));
        painter.setFont(font());
        // The border pen has been used by now; this one colours the text. Paper on ink when
        // chosen, otherwise the ink deepens under the pointer.
        painter.setPen(
            t.color(chosen ? ColorRole::Paper : (underMouse() ? ColorRole::Ink : ColorRole::InkSoft)));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QString m_key;
};

} // namespace

// The writer looks the clipboard up at each call instead of keeping a pointer to it. It reports
// failure both when there is no clipboard and when the text read back differs.
ClipboardWriter systemClipboard() {
    return [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        clipboard->setText(text, QClipboard::Clipboard);
        // The platform may refuse silently; what can be read back is what was written.
        return clipboard->text(QClipboard::Clipboard) == text;
    };
}

// The model must exist before the body is built, because the period buttons and the two check
// boxes take their first state from it. Each gets that state before its signal is connected, so no
// handler runs while the sheet is half built.
AnalysisSheet::AnalysisSheet(Db db, Millis now, Timers& timers, QWidget* host, ClipboardWriter clipboard)
    : Sheet(QStringLiteral("Analyse my time"), host)
    , m_model(std::move(db), now)
    , m_timers(timers)
    , m_clipboard(std::move(clipboard))
    , m_now(now)
    , m_periods(new QButtonGroup(this))
    , m_range(new Label(QString(), TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_empty(new EmptyNote(
          QStringLiteral("Nothing was tracked in this period, so there's nothing to analyse yet.")))
    , m_filled(new Box)
    , m_figures(new Surface)
    , m_daily(new CheckBox(QStringLiteral("Day-by-day table")))
    , m_notes(new CheckBox(QStringLiteral("My notes")))
    , m_previewToggle(new Button(ButtonKind::Link, QStringLiteral("See what gets copied")))
    , m_tokens(new Label(QString(), TextStyle::body(TextSize::XSmall, ColorRole::InkFaint).withTabular()))
    , m_previewBox(new Surface)
    , m_preview(new QPlainTextEdit)
    , m_saved(new Label(QString(), TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_failed(new RichLabel(TextStyle::body(TextSize::Small, ColorRole::AmberDeep)))
    , m_saveButton(new Button(ButtonKind::Quiet, QStringLiteral("Save as file")))
    , m_closeButton(new Button(ButtonKind::Quiet, QStringLiteral("Close")))
    , m_copyButton(new Button(ButtonKind::Primary, QStringLiteral("Copy for AI"))) {
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_failed->setObjectName(QStringLiteral("failedLine"));
    m_saved->setObjectName(QStringLiteral("savedLine"));
    m_preview->setObjectName(QStringLiteral("preview"));
    m_tokens->setObjectName(QStringLiteral("tokenLine"));
    m_previewToggle->setObjectName(QStringLiteral("previewToggle"));
    m_notes->setObjectName(QStringLiteral("notesBox"));
    m_daily->setObjectName(QStringLiteral("dailyBox"));
    m_figures->setObjectName(QStringLiteral("figuresPanel"));
    m_empty->setObjectName(QStringLiteral("emptyNote"));
    m_range->setObjectName(QStringLiteral("rangeLine"));
    const Tokens& t = tokens();
    auto* body = new Box;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(t.px(0.75)));

    auto* periodRow = new QHBoxLayout;
    periodRow->setSpacing(qRound(t.px(0.35)));
    for (const PeriodChoice& p : PERIODS) {
        auto* toggle = new PeriodToggle(qs(p.label), qs(p.key));
        toggle->setChecked(p.key == m_model.period());
        m_periods->addButton(toggle);
        periodRow->addWidget(toggle);
    }
    periodRow->addStretch();
    m_periods->setExclusive(true);
    // buttonClicked comes from a click and not from setChecked(), so choosePeriod() can set the
    // buttons without calling itself again. The cast holds because only PeriodToggles are added to
    // this group.
    connect(m_periods, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { choosePeriod(static_cast<PeriodToggle*>(b)->key().toStdString()); });
    column->addLayout(periodRow);
    column->addWidget(m_range);
    column->addWidget(m_empty);

    auto* filled = new QVBoxLayout(m_filled);
    filled->setContentsMargins(0, 0, 0, 0);
    filled->setSpacing(qRound(t.px(0.75)));

    SurfaceLook panel;
    panel.fill = ColorRole::Paper2;
    panel.border = ColorRole::Rule;
    panel.lift = SurfaceLook::Lift::None;
    m_figures->setLook(panel);
    auto* grid = new QGridLayout(m_figures);
    grid->setContentsMargins(qRound(t.px(0.9)), qRound(t.px(0.75)), qRound(t.px(0.9)), qRound(t.px(0.75)));
    grid->setHorizontalSpacing(qRound(t.px(1.25)));
    grid->setVerticalSpacing(qRound(t.px(0.9)));
    // Four cells in two rows of two: i = 2 gives row 1, column 0. Values and hints are kept in
    // lists in this same order, while the small label is found again by its object name, so
    // refresh() depends on that name and on this placement.
    for (int i = 0; i < 4; ++i) {
        auto* cell = new Box;
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(qRound(t.px(0.15)));
        auto* label = new Label(QString(), TextStyle::smallCaps());
        label->setObjectName(QStringLiteral("label"));
        auto* value = new Label(QString(), TextStyle::display(TextSize::XLarge).withTabular());
        auto* hint = new Label(QString(), TextStyle::body(TextSize::XSmall, ColorRole::InkMute));
        hint->setWordWrap(true);
        cellColumn->addWidget(label);
        cellColumn->addWidget(value);
        cellColumn->addWidget(hint);
        m_values.append(value);
        m_hints.append(hint);
        grid->addWidget(cell, i / 2, i % 2);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    filled->addWidget(m_figures);

    auto* brief = new RichLabel(TextStyle::body(TextSize::Small, ColorRole::InkSoft));
    brief->setSpans(
        spansFromMarks(QStringLiteral("**Copy for AI** puts a written brief on your clipboard \u2014 the "
                                      "figures above plus how your days were "
                                      "shaped, when you worked, what shifted since last period, and an "
                                      "honest note on how complete the data "
                                      "is. Paste it into Claude or ChatGPT and ask what it makes of you.")));
    filled->addWidget(brief);

    auto* options = new QHBoxLayout;
    options->setSpacing(qRound(t.px(1.25)));
    m_daily->setChecked(m_model.options().includeDailyDetail);
    m_notes->setChecked(m_model.options().includeNotes);
    options->addWidget(m_daily);
    options->addWidget(m_notes);
    options->addStretch();
    filled->addLayout(options);
    // Both boxes are read each time, because the options are replaced as a whole; sending only the
    // box that changed would lose the other.
    const auto optionsChanged = [this] {
        m_model.setOptions(PackOptions{m_daily->isChecked(), m_notes->isChecked()});
        refresh();
    };
    connect(m_daily, &QAbstractButton::toggled, this, optionsChanged);
    connect(m_notes, &QAbstractButton::toggled, this, optionsChanged);

    auto* previewRow = new BaselineLayout;
    m_previewToggle->setInk(ColorRole::InkSoft);
    previewRow->addWidget(m_previewToggle);
    previewRow->addStretch();
    previewRow->addWidget(m_tokens);
    filled->addLayout(previewRow);
    // Only the flag changes here. refresh() then words the link, shows the box and fills in the
    // pack if it differs from what the preview holds.
    connect(m_previewToggle, &QAbstractButton::clicked, this, [this] {
        m_previewShown = !m_previewShown;
        refresh();
    });

    SurfaceLook block;
    block.fill = ColorRole::Paper2;
    block.border = ColorRole::Rule;
    block.corner = SurfaceLook::Corner::Control;
    block.lift = SurfaceLook::Lift::None;
    m_previewBox->setLook(block);
    auto* previewLayout = new QVBoxLayout(m_previewBox);
    // The one-pixel margin keeps the editor from covering the edge of the box around it.
    previewLayout->setContentsMargins(1, 1, 1, 1);
    previewLayout->addWidget(m_preview);
    m_preview->setReadOnly(true);
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_preview->setAccessibleName(QStringLiteral("What gets copied"));
    stylePreview();
    // With the transparent base colour set by stylePreview(), this lets the fill of the box show
    // through behind the text.
    m_preview->viewport()->setAutoFillBackground(false);
    filled->addWidget(m_previewBox);

    m_saved->setWordWrap(true);
    // Announced as a status, the way the settings sheet's save lines are.
    installViewRoles();
    m_saved->setProperty(ROLE_PROPERTY, QStringLiteral("status"));
    filled->addWidget(m_saved);
    // The wording is fixed, so it is set once; refresh() only shows or hides the line.
    m_failed->setSpans(spansFromMarks(QStringLiteral(
        "The clipboard could not be written. Use **Save as file** instead, or open the preview and "
        "copy by hand.")));
    filled->addWidget(m_failed);
    column->addWidget(m_filled);
    setBody(body);

    m_saveButton->setGlyph(Icon::Download);
    addFooterButton(m_saveButton, FooterSide::Left);
    addFooterButton(m_closeButton);
    addFooterButton(m_copyButton);
    // The buttons call the same public methods that other code can call, so the guards belong in
    // those methods and not only in the buttons' enabled state.
    connect(m_saveButton, &QAbstractButton::clicked, this, &AnalysisSheet::save);
    // The sheet does not close itself here; it asks, with the same reason that the close mark
    // gives.
    connect(m_closeButton, &QAbstractButton::clicked, this,
            [this] { emit closeRequested(CloseReason::CloseMark); });
    connect(m_copyButton, &QAbstractButton::clicked, this, &AnalysisSheet::copy);
    // Everything refresh() touches exists by now. This first call fills the empty labels and folds
    // the preview away.
    refresh();
}

AnalysisSheet::~AnalysisSheet() = default;

void AnalysisSheet::tokensChanged() {
    Sheet::tokensChanged();
    // The sheet is built before its tokens can change; the preview follows them itself.
    if (m_preview)
        stylePreview();
}

// Run once while building and again whenever the tokens change, so it sets everything that depends
// on them: font size, colours and height. The height is fixed and does not shrink for a short
// pack.
void AnalysisSheet::stylePreview() {
    const Tokens& t = tokens();
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(qRound(t.px(TextSize::XSmall)));
    m_preview->setFont(mono);
    // Starts from the editor's present palette, so the roles not named here keep their colours.
    QPalette p = m_preview->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, t.color(ColorRole::InkSoft));
    p.setColor(QPalette::Highlight, t.color(ColorRole::Indigo, 0.22));
    p.setColor(QPalette::HighlightedText, t.color(ColorRole::Ink));
    m_preview->setPalette(p);
    // Scrolls beyond about 18 rem, which follows the density.
    m_preview->setFixedHeight(qRound(t.px(PREVIEW_MAX_REM)));
}

void AnalysisSheet::setDb(Db db) {
    m_model.setDb(std::move(db));
    refresh();
}

// The time is stored even when nothing is redrawn, because save() puts it into the file name. The
// model's count of computations tells whether the new time changed its results; if it did not, the
// widgets are left alone, which makes frequent calls cheap.
void AnalysisSheet::setNow(Millis now) {
    m_now = now;
    const int before = m_model.computations();
    m_model.setNow(now);
    if (m_model.computations() != before)
        refresh();
}

void AnalysisSheet::choosePeriod(std::string_view key) {
    m_model.setPeriod(key);
    // The buttons follow the period the model now holds and not the key passed in. In an exclusive
    // group Qt ignores unchecking the chosen button; it is released when the new one is checked,
    // so the order of the loop does not matter.
    for (QAbstractButton* b : m_periods->buttons())
        b->setChecked(static_cast<PeriodToggle*>(b)->key().toStdString() == m_model.period());
    refresh();
}

QList<QAbstractButton*> AnalysisSheet::periodButtons() const {
    return m_periods->buttons();
}

// An empty period is refused here as well, since a caller can get here without the button. The
// button then says "Copied", or the line with the other ways out appears.
void AnalysisSheet::copy() {
    if (m_model.empty())
        return;
    const bool written = m_clipboard(QString::fromStdString(m_model.pack()));
    // Exactly one of the two flags is set, so success and failure are never shown together.
    setCopyNote(written, !written);
    // The same delay clears either note. Storing the new handle destroys the one from an earlier
    // copy, and the handle goes with the sheet, whose pointer the callback uses.
    m_copyNote = m_timers.after(COPY_NOTE_MS, [this] { setCopyNote(false, false); });
}

// Both flags are set before the redraw, so a second copy replaces the outcome of the first.
void AnalysisSheet::setCopyNote(bool copied, bool failed) {
    m_copied = copied;
    m_copyFailed = failed;
    refresh();
}

void AnalysisSheet::save() {
    if (m_model.empty())
        return;
    // Name and content are taken from the model at this moment, so they belong to the same period
    // and options.
    emit saveRequested(packFileName(m_model.period(), stamp(m_now)), m_model.pack(),
                       std::string(PACK_MEDIA_TYPE));
}

void AnalysisSheet::showSaveLine(const std::optional<QString>& line) {
    // No line becomes empty text, and refresh() hides the label when its text is empty.
    m_saved->setText(line.value_or(QString()));
    refresh();
}

// Has to run after any change to the model, the flags or the save line, since nothing else updates
// these widgets as a whole. It reads state and sets widgets without changing the model's choices,
// so an extra call does no harm.
void AnalysisSheet::refresh() {
    const bool empty = m_model.empty();
    m_range->setText(QString::fromStdString(formatRange(m_model.range(), m_now)));
    m_empty->setVisible(empty);
    m_filled->setVisible(!empty);
    // Worked out for an empty period too, although the panel is hidden then. The loop reads
    // entries 0 to 3, so there must be at least four.
    const auto figures = headlineFigures(m_model.insights());
    // The cast relies on the constructor having given this panel a grid layout.
    auto* grid = static_cast<QGridLayout*>(m_figures->layout());
    for (int i = 0; i < 4; ++i) {
        if (auto* label =
                grid->itemAtPosition(i / 2, i % 2)->widget()->findChild<Label*>(QStringLiteral("label")))
            label->setText(QString::fromStdString(figures[static_cast<std::size_t>(i)].label));
        m_values[i]->setText(QString::fromStdString(figures[static_cast<std::size_t>(i)].value));
        m_hints[i]->setText(QString::fromStdString(figures[static_cast<std::size_t>(i)].hint));
    }
    m_tokens->setText(QStringLiteral("~%1 tokens").arg(QLocale::system().toString(m_model.tokens())));
    m_previewToggle->setText(m_previewShown ? QStringLiteral("Hide what gets copied")
                                            : QStringLiteral("See what gets copied"));
    m_previewToggle->setAccessibleName(m_previewToggle->text());
    m_previewBox->setVisible(m_previewShown);
    const QString pack = QString::fromStdString(m_model.pack());
    // Setting the text throws away the reader's scroll position and selection, so it is done only
    // when the pack differs. While folded away the preview may hold an older pack; opening it
    // comes through here and brings it up to date.
    if (m_previewShown && m_preview->toPlainText() != pack)
        m_preview->setPlainText(pack);
    m_saved->setVisible(!m_saved->text().isEmpty());
    m_failed->setVisible(m_copyFailed);
    // Matches the early returns in save() and copy(), so neither button looks usable when it would
    // do nothing.
    m_saveButton->setEnabled(!empty);
    m_copyButton->setEnabled(!empty);
    m_copyButton->setText(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy for AI"));
    // The accessible name follows the text, so a screen reader also hears "Copied" while the note
    // lasts.
    m_copyButton->setAccessibleName(m_copyButton->text());
    m_copyButton->setGlyph(m_copied ? std::optional<Icon>(Icon::Check) : std::nullopt);
}

} // namespace hourglen::ui
