/*
 * Lays out the main page as a stack of a loading text, the full page in a scroll area and a slot
 * for the compact view, of which setShows() picks one. Data goes down: setDocument() and setDay()
 * hand content to the parts, and setFigures() moves the figures that follow the clock. What the
 * user does comes up: the parts' signals are connected to signals of the page, which carries out
 * none of these requests itself. Setters that refill lists hold the guard from layOutOnce(), tied
 * to settle(), so that the rows do not move twice.
 */
#include "MainView.h"

#include "ui/kit/Focus.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Layouts.h"
#include "ui/look/Icons.h"
#include "ui/look/QtStrings.h"

#include "domain/time.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace hourglen::ui {

namespace {

// The keys as the desktop writes them: the Mac's symbols mean nothing on a PC keyboard.
#ifdef __APPLE__
const QString kCompactKeys = QStringLiteral("⌘⌥C");
const QString kSettingsKeys = QStringLiteral("⌘,");
#else
// These are words for the tooltips; changing one here does not change which keys work.
const QString kCompactKeys = QStringLiteral("Ctrl+Alt+C");
const QString kSettingsKeys = QStringLiteral("Ctrl+,");
#endif

/// The page's scroll area. It does not bring the focus into view by itself: the page does
/// that for Tab only, so a control that goes away never makes the page jump.
class PageScroll : public QScrollArea {
public:
    // A QScrollArea accepts the focus from Tab and click by default, which would add a stop on the
    // way through the page.
    PageScroll() { setFocusPolicy(Qt::NoFocus); }

protected:
    // QScrollArea's own version scrolls to the widget that gets the focus. Calling QWidget's
    // instead leaves that out and passes the request up the parents to
    // MainView::focusNextPrevChild().
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

/// The system's long date without its weekday: "8 October 2026", "October 8, 2026".
QString longDate(Millis ts) {
    const QLocale locale = QLocale::system();
    QString format = locale.dateFormat(QLocale::LongFormat);
    // In Qt's date formats "dddd" is the weekday's full name. The first half of the pattern takes
    // it with what follows, so "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy"; the second takes it
    // with what stands before, so "d MMMM yyyy, dddd" becomes "d MMMM yyyy". A single "d", the day
    // of the month, does not match.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*|\\s*[,.]?\\s*d{4}"));
    format.remove(weekday);
    const LocalTime t = localTime(ts);
    return locale.toString(QDate(t.year, t.month, t.day), format.trimmed());
}

} // namespace

MainView::MainView(Timers& timers, QWidget* parent)
    : Page(parent)
    , m_stack(new QStackedLayout(this))
    , m_loading(new Label(QStringLiteral("Loading…"),
                          TextStyle::display(TextSize::Base, ColorRole::InkMute).withItalic()))
    , m_scroll(new PageScroll)
    , m_content(new Box)
    , m_outer(new QHBoxLayout(m_content))
    , m_column(new Box)
    , m_items(new QVBoxLayout(m_column))
    , m_compactSlot(new Box) {
    m_content->setObjectName(QStringLiteral("pageContent"));
    m_scroll->setObjectName(QStringLiteral("scrollArea"));
    setAccessibleName(QStringLiteral("Hourglen"));
    setAccessibleDescription(QStringLiteral("A small ledger of where the hours went."));
    new FocusRing(this);

    m_loading->setAlignment(Qt::AlignHCenter);
    auto* loadingBox = new Box;
    auto* loadingColumn = new QVBoxLayout(loadingBox);
    loadingColumn->addStretch();
    loadingColumn->addWidget(m_loading);
    loadingColumn->addStretch();
    // The order in which the three pages are added gives them their numbers: loading 0, full page
    // 1, compact 2. setShows() counts on these.
    m_stack->addWidget(loadingBox);

    // The page scrolls its content over a background that stays put.
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The content follows the viewport's width, so its parts have to wrap or shrink to fit; there
    // is no bar for reaching what sticks out.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false);
    // The page stays put while its content moves, so it is told the scroll position at each
    // change.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { setRuleOffset(value); });
    m_stack->addWidget(m_scroll);
    auto* compactLayout = new QVBoxLayout(m_compactSlot);
    compactLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_compactSlot);

    m_column->setMaximumWidth(qRound(tokens().px(48)));
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The column has the only stretch above zero and takes all the width up to its maximum. Past
    // that, the two empty stretches share what is left and keep it in the middle.
    m_outer->addStretch(0);
    m_outer->addWidget(m_column, 1);
    m_outer->addStretch(0);
    m_items->setContentsMargins(0, 0, 0, 0);

    m_items->addWidget(buildMasthead());
    m_banner = new ErrorBanner;
    m_banner->hide();
    m_items->addWidget(m_banner);
    m_notice = new NoticeLine;
    m_notice->setObjectName(QStringLiteral("noticeLine"));
    m_notice->hide();
    m_items->addWidget(m_notice);
    m_nudge = new NudgeCard;
    m_nudge->setObjectName(QStringLiteral("nudgeCard"));
    m_items->addWidget(new RisingSlot(m_nudge));
    m_hero = new Hero(timers);
    m_hero->setObjectName(QStringLiteral("hero"));
    m_items->addWidget(m_hero);
    // Set here rather than beside the card, because the hero is made after it.
    m_nudge->setFocusHeir(m_hero);
    m_coverage = new CoverageBar;
    m_coverage->setObjectName(QStringLiteral("coverageBar"));
    m_items->addWidget(m_coverage);
    m_coverage->setFocusHeir(m_hero);
    // Kept by pointer because its height follows the tokens: it starts at zero and sizeToWindow()
    // sets it.
    m_beforeSections = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_items->addItem(m_beforeSections);

    m_projectsSection = new Section(QStringLiteral("I"), QStringLiteral("Projects"));
    m_projectsSection->setObjectName(QStringLiteral("projectsSection"));
    m_projects = new ProjectList;
    m_projects->setObjectName(QStringLiteral("projectList"));
    m_projectsSection->setContent(m_projects);
    m_items->addWidget(m_projectsSection);

    m_entriesSection = new Section(QStringLiteral("II"), QStringLiteral("Today's entries"));
    m_entriesSection->setObjectName(QStringLiteral("entriesSection"));
    m_entries = new EntryList;
    m_entries->setObjectName(QStringLiteral("entryList"));
    m_entriesSection->setContent(m_entries);
    m_items->addWidget(m_entriesSection);

    m_planSection = new Section(QStringLiteral("III"), QStringLiteral("This week's plan"));
    m_planSection->setObjectName(QStringLiteral("planSection"));
    m_planSection->setTarget(QStringLiteral("plan"));
    m_planSlot = new Box;
    // Given the box as its parent, the layout installs itself there; layout() finds it again here
    // and in setPlanAndCompact().
    new QVBoxLayout(m_planSlot);
    m_planSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_planSection->setContent(m_planSlot);
    m_items->addWidget(m_planSection);

    m_totalsSection = new Section(QStringLiteral("IV"), QStringLiteral("Totals"));
    m_totalsSection->setObjectName(QStringLiteral("totalsSection"));
    auto* periods = new Row;
    // The order must match the values of Period: button i raises Period(i), and setDay() checks
    // the button whose index equals the period.
    const char* names[] = {"Today", "Week", "All"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new Button(ButtonKind::SmallCaps, QString::fromUtf8(names[i]));
        b->setCheckable(true);
        // Qt is kept from unchecking the neighbours, so a click changes the pressed button alone.
        // The three agree with the chosen period again once setDay() has set them.
        b->setAutoExclusive(false);
        periods->row()->addWidget(b);
        m_periods[std::size_t(i)] = b;
        connect(b, &QAbstractButton::clicked, this, [this, i] { emit periodChosen(Period(i)); });
    }
    m_totalsSection->setNoteWidget(periods);
    m_totals = new Totals;
    m_totals->setObjectName(QStringLiteral("totals"));
    m_totalsSection->setContent(m_totals);
    m_items->addWidget(m_totalsSection);

    m_footerBox = new Box;
    auto* footerColumn = new QVBoxLayout(m_footerBox);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->addWidget(new Rule);
    m_footer = new Label({}, TextStyle::smallCaps(ColorRole::InkFaint));
    m_footer->setObjectName(QStringLiteral("pageFooter"));
    footerColumn->addWidget(m_footer);
    m_items->addWidget(m_footerBox);
    // Takes the height left over in a tall window, so that the parts stay together at the top.
    m_items->addStretch(1);

    // Made on the page and not added to m_items, so it takes no room in the column and does not
    // scroll away with it.
    m_toast = new UndoToast(this);
    m_toast->setObjectName(QStringLiteral("undoToast"));
    m_stack->setCurrentIndex(0);
    // Both calls need all the parts to exist: the first connects to their signals, the second sets
    // their sizes.
    passOnIntents();
    tokensChanged();
}

// An empty `text` makes a button with just an icon, and its caller must then set the name a screen
// reader speaks. The button is added to m_controlFlow, which must exist already, so the order of
// the calls is the order in the row.
Button* MainView::control(Icon icon, const QString& text, const QString& hover) {
    auto* b = new Button(text.isEmpty() ? ButtonKind::NavIcon : ButtonKind::Link, text);
    b->setGlyph(icon);
    b->setToolTip(hover);
    if (!text.isEmpty()) {
        // Italic serif words, underlined, in soft ink with their icon.
        b->setInk(ColorRole::InkSoft);
        b->setLinkStyle(TextStyle::link(TextSize::Small, ColorRole::InkSoft));
    }
    m_controlFlow->addWidget(b);
    return b;
}

QWidget* MainView::buildMasthead() {
    auto* box = new Box;
    m_mastheadColumn = new QVBoxLayout(box);
    m_mastheadColumn->setContentsMargins(0, 0, 0, 0);

    auto* top = new BaselineLayout;
    m_issue = new Label({}, TextStyle::smallCaps());
    m_issue->setObjectName(QStringLiteral("issueLine"));
    top->addWidget(m_issue);
    top->addStretch();
    m_todayLabel = new Label(QStringLiteral("Today"), TextStyle::smallCaps());
    top->addWidget(m_todayLabel);
    m_mastheadColumn->addLayout(top);

    auto* words = new BaselineLayout;
    m_mark = IconView::mark(32);
    m_wordmark = new Label(QStringLiteral("Hourglen"), TextStyle::display(TextSize::XXLarge).withWeight(500));
    // Reads "0m" until setFigures() brings the day's total. Tabular figures give each digit the
    // same width, so the total does not jitter as its digits change.
    m_total = new Label(QStringLiteral("0m"), TextStyle::display(TextSize::XLarge).withTabular());
    m_total->setObjectName(QStringLiteral("todayTotal"));
    words->addWidget(m_mark);
    words->addWidget(m_wordmark);
    words->addStretch();
    words->addWidget(m_total);
    m_mastheadColumn->addLayout(words);
    m_tagline = new Label(QStringLiteral("A small ledger of where the hours went."),
                          TextStyle::display(TextSize::Small, ColorRole::InkMute).withItalic());
    m_mastheadColumn->addWidget(m_tagline);

    m_controls = new Box;
    m_controlFlow = new FlowLayout(m_controls, Qt::AlignRight);
    m_addTime =
        control(Icon::Plus, QStringLiteral("Add time"), QStringLiteral("Log time you forgot to track"));
    m_addTime->setObjectName(QStringLiteral("addTimeButton"));
    setTarget(m_addTime, QStringLiteral("add-time"));
    m_analyse = control(Icon::Clock, QStringLiteral("Analyse"),
                        QStringLiteral("Build a brief you can paste into Claude or ChatGPT"));
    m_export = control(Icon::Upload, QStringLiteral("Export"),
                       QStringLiteral("Every entry as a CSV, for spreadsheets and invoicing"));
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_import = control(Icon::Download, QStringLiteral("Import"),
                       QStringLiteral("Restore a backup, or bring in your data from the old version"));
    m_compact = control(Icon::CompactToggle, {},
                        QStringLiteral("Shrink to a small window that stays on top (%1)").arg(kCompactKeys));
    m_compact->setObjectName(QStringLiteral("compactButton"));
    m_compact->setAccessibleName(QStringLiteral("Shrink to the small always-on-top window"));
    setTarget(m_compact, QStringLiteral("compact"));
    // Starts out as for a light theme; setDocument() puts the icon and tooltip right through
    // setThemeIsDark().
    m_theme = control(Icon::Moon, {}, QStringLiteral("Switch to dark"));
    m_theme->setObjectName(QStringLiteral("themeButton"));
    m_theme->setAccessibleName(QStringLiteral("Switch between light and dark"));
    m_settings =
        control(Icon::Settings, QStringLiteral("Settings"),
                QStringLiteral("Prompts, style, backup and everything else (%1)").arg(kSettingsKeys));
    m_settings->setObjectName(QStringLiteral("settingsButton"));
    setTarget(m_settings, QStringLiteral("settings"));
    // The masthead's buttons are connected here, where they are made; the signals of the larger
    // parts follow in passOnIntents().
    connect(m_addTime, &QAbstractButton::clicked, this, &MainView::addTimeRequested);
    connect(m_analyse, &QAbstractButton::clicked, this, &MainView::analyseRequested);
    connect(m_export, &QAbstractButton::clicked, this, &MainView::exportRequested);
    connect(m_import, &QAbstractButton::clicked, this, &MainView::importRequested);
    connect(m_compact, &QAbstractButton::clicked, this, &MainView::compactRequested);
    connect(m_theme, &QAbstractButton::clicked, this, &MainView::themeRequested);
    connect(m_settings, &QAbstractButton::clicked, this, &MainView::settingsRequested);
    m_mastheadColumn->addSpacing(8);
    m_mastheadColumn->addWidget(m_controls);
    m_mastheadColumn->addSpacing(6);
    m_mastheadColumn->addWidget(new Rule(Rule::Weight::Heavy));
    return box;
}

void MainView::setDocument(const MainDocumentInputs& inputs) {
    const LayoutOnce once = layOutOnce();
    m_projects->setInputs(inputs.projects);
    m_projectsSection->setNote(qs(inputs.projectsNote));
    m_analyse->setEnabled(inputs.anyEntries);
    m_export->setEnabled(inputs.anyEntries);
    setThemeIsDark(inputs.darkTheme);
    // This can raise noteChanged before it returns: when another entry takes over, the hero first
    // hands out the note typed for the old one. Whoever listens must cope with that in the middle
    // of an update.
    m_hero->setInputs(inputs.hero);
}

void MainView::setDay(const MainDayInputs& inputs) {
    const LayoutOnce once = layOutOnce();
    m_entries->setInputs(inputs.entries);
    m_entriesSection->setNote(qs(inputs.entriesNote));
    m_totals->setTable(inputs.totals);
    m_planSection->setNote(qs(inputs.planNote));
    setIssue(qs(inputs.issue), qs(inputs.periodName));
    m_footer->setText(QStringLiteral("Stored on this device · ") + longDate(inputs.day));
    // setChecked() does not raise clicked(), so setting the buttons here does not come back as
    // periodChosen.
    for (int i = 0; i < 3; ++i)
        m_periods[std::size_t(i)]->setChecked(int(inputs.period) == i);
}

// The hero and the entries are given the same `now`, so the running entry is measured at one
// moment in both places. No rows are refilled here, and the layout guard is not held.
void MainView::setFigures(const MainFigures& figures) {
    m_total->setText(qs(fmtHuman(figures.todayTotal)));
    m_projects->setTimes(figures.todayPerProject);
    m_coverage->setCoverage(figures.coverage);
    m_hero->setNow(figures.now);
    m_entries->setNow(figures.now);
}

// Refills the project list alone. Unlike setDocument(), it does not go through the hero, so the
// note being typed is not touched.
void MainView::setProjects(const ProjectListInputs& inputs) {
    const LayoutOnce once = layOutOnce();
    m_projects->setInputs(inputs);
}

// A click on the period already chosen unchecks its button, since the buttons are checkable and
// not exclusive; this checks it again. The other two are left as they are.
void MainView::checkPeriod(Period period) {
    m_periods[std::size_t(period)]->setChecked(true);
}

// Adding a widget to a slot's layout makes it a child of that slot, so from here on the page owns
// both and deletes them with itself. A second call would add to the slots, not replace what they
// hold.
void MainView::setPlanAndCompact(QWidget* plan, QWidget* compact) {
    m_planSlot->layout()->addWidget(plan);
    m_compactSlot->layout()->addWidget(compact);
}

// The caller must keep the result in a named variable until its changes are done. Left unnamed,
// the guard would be destroyed on the same line, before the changes it is meant to span.
LayoutOnce MainView::layOutOnce() {
    return LayoutOnce(m_column, LayoutOnce::Holds::WidgetAndAncestors, [this] { settle(); });
}

void MainView::settle() {
    // Laid out from the outside in. Left to Qt, each part would be laid out in the space it
    // had before, then the column in the height the page had (squeezing what can shrink), and
    // only then would the scroll area make room: every row below would move twice.
    if (!m_content->isVisible())
        return;
    const int width = m_content->width();
    const int height = m_content->heightForWidth(width);
    // Grows the content but does not shrink it. At 900 high, a need of 1000 resizes it to 1000,
    // while a need of 800 leaves it at 900 here. The -1 that Qt gives for a widget whose height
    // does not depend on its width changes nothing either.
    if (height > m_content->height())
        m_content->resize(width, height);
    // m_outer gives the column its size and m_items shares that out among the parts, so these two
    // calls cannot change places.
    m_outer->activate();
    m_items->activate();
}

// Clearing the focus sends FocusOut to the note field, and Hero::eventFilter() answers with
// noteChanged. The connections must still stand at that moment, so they are cut after it.
MainView::~MainView() {
    // The focus leaves while the page can still pass on what that raises (the note being
    // typed is handed over); nothing raised later in the teardown is passed on.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // The children are deleted after this body has run, when the object is no longer a MainView.
    // The search goes through all levels, and connections between the children themselves are left
    // alone.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

// Signals are joined directly to signals, so arguments pass through unchanged. A signal newly
// added to a part goes no further than that part until it is connected here.
void MainView::passOnIntents() {
    connect(m_hero, &Hero::pause, this, &MainView::pauseRequested);
    connect(m_hero, &Hero::resume, this, &MainView::resumeRequested);
    connect(m_hero, &Hero::stop, this, &MainView::stopRequested);
    connect(m_hero, &Hero::edit, this, &MainView::editRunningRequested);
    // The entry's id travels with the text, because the note may belong to an entry that has just
    // stopped running.
    connect(m_hero, &Hero::noteChanged, this, &MainView::noteChanged);
    connect(m_nudge, &NudgeCard::keepGoing, this, &MainView::keepGoingRequested);
    connect(m_nudge, &NudgeCard::pick, this, &MainView::pickRequested);
    connect(m_nudge, &NudgeCard::nothingWorkRelated, this, &MainView::nothingRequested);
    connect(m_nudge, &NudgeCard::snooze, this, &MainView::snoozeRequested);
    connect(m_nudge, &NudgeCard::dismiss, this, &MainView::checkDismissed);
    connect(m_coverage, &CoverageBar::fillGap, this, &MainView::fillGapRequested);
    connect(m_projects, &ProjectList::toggle, this, &MainView::toggleProjectRequested);
    connect(m_projects, &ProjectList::start, this, &MainView::startRequested);
    connect(m_projects, &ProjectList::addProject, this, &MainView::addProjectRequested);
    connect(m_projects, &ProjectList::addTask, this, &MainView::addTaskRequested);
    connect(m_projects, &ProjectList::renameProject, this, &MainView::renameProjectRequested);
    connect(m_projects, &ProjectList::renameTask, this, &MainView::renameTaskRequested);
    connect(m_projects, &ProjectList::deleteProject, this, &MainView::deleteProjectRequested);
    connect(m_projects, &ProjectList::deleteTask, this, &MainView::deleteTaskRequested);
    connect(m_entries, &EntryList::edit, this, &MainView::editEntryRequested);
    connect(m_entries, &EntryList::remove, this, &MainView::deleteEntryRequested);
    connect(m_banner, &ErrorBanner::dismissRequested, this, &MainView::errorDismissed);
    connect(m_notice, &NoticeLine::dismissRequested, this, &MainView::noticeDismissed);
    connect(m_toast, &UndoToast::undoRequested, this, &MainView::undoRequested);
    connect(m_toast, &UndoToast::dismissRequested, this, &MainView::undoDismissed);
}

void MainView::setCheck(const NudgeMode& mode, const std::optional<std::string>& runningLabel,
                        const std::vector<QuickPick>& picks) {
    m_nudge->setCheck(mode, runningLabel, picks);
}

// It is the optional that is asked, not the text: an empty string still counts as a message and
// goes to the banner.
void MainView::showError(const std::optional<QString>& message) {
    if (message)
        m_banner->showError(*message);
    else
        m_banner->hide();
}

void MainView::showNotice(const std::optional<QString>& notice) {
    if (notice)
        m_notice->showNotice(*notice);
    else
        m_notice->hide();
}

void MainView::showUndo(const std::optional<QString>& label) {
    if (label)
        m_toast->offer(*label);
    else
        m_toast->withdraw();
}

void MainView::setUndoAllowed(bool allowed) {
    m_toast->setAllowed(allowed);
}

void MainView::commitNote() {
    m_hero->commitNote();
}

// The entry rows do not change yet: refillRows() just forgets what they were filled from, and they
// read the new times at the next setDay(). The hero rewrites its start time at once. After a
// change of time zone both calls are therefore needed.
void MainView::redrawTimesOfDay() {
    m_entries->refillRows();
    m_hero->redrawTimesOfDay();
    m_coverage->redrawTimesOfDay();
    m_nudge->redrawTimesOfDay();
}

void MainView::focusNewProject() {
    m_projects->newProjectField()->setFocus(Qt::OtherFocusReason);
}

void MainView::setIssue(const QString& issue, const QString& period) {
    // With issue "41" and period "October 2026" this shows "№ 41 · October 2026", and a screen
    // reader is given "41 October 2026".
    m_issue->setText(QStringLiteral("№ ") + issue + QStringLiteral(" · ") + period);
    // The sign and the dot are not spoken.
    m_issue->setAccessibleName(issue + u' ' + period);
}

// The button shows where a click leads, not what is in force: under a dark theme it has the sun
// and "Switch to light".
void MainView::setThemeIsDark(bool dark) {
    m_theme->setGlyph(dark ? Icon::Sun : Icon::Moon);
    m_theme->setToolTip(dark ? QStringLiteral("Switch to light") : QStringLiteral("Switch to dark"));
}

void MainView::setShows(Shows shows) {
    m_shows = shows;
    // Whatever is neither Loading nor Full lands on page 2, the compact slot, so a new value of
    // Shows would need its own case here.
    m_stack->setCurrentIndex(shows == Shows::Loading ? 0 : shows == Shows::Full ? 1 : 2);
}

void MainView::scrollToTop() {
    m_scroll->verticalScrollBar()->setValue(0);
}

bool MainView::focusNextPrevChild(bool next) {
    // Tab follows the page, section by section, whatever order the controls were made in.
    QWidget* focused = QApplication::focusWidget();
    // Qt also calls this when the focused widget has just been hidden, to find the focus a new
    // place. That widget is no longer visible by then, which tells this case from a press of Tab.
    // It has to be read before the focus moves.
    const bool tabbing = !focused || focused->isVisible();
    QWidget* target = moveFocusInPageOrder(this, next);
    if (!target)
        return false;
    // A target such as the undo toast lies outside m_content, and the scroll area has nothing to
    // bring into view for it.
    if (tabbing && m_content->isAncestorOf(target))
        m_scroll->ensureWidgetVisible(target);
    return true;
}

void MainView::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    sizeToWindow();
}

void MainView::tokensChanged() {
    sizeToWindow();
    Page::tokensChanged();
}

// Works out afresh what depends on the width or the tokens, so repeated calls do not add up.
// Resizes and token changes both end here. It uses widgets from the whole page, so it must not run
// before the constructor has made them all.
void MainView::sizeToWindow() {
    const Tokens& t = tokens();
    const int w = width();
    const bool wide = w >= Tokens::NARROW_BELOW;
    const int side = qRound(t.px(wide ? 2 : 1.25));
    const int ends = qRound(t.px(wide ? 3.5 : 2.5));
    m_outer->setContentsMargins(side, ends, side, ends);
    m_column->setMaximumWidth(qRound(t.px(48)));
    // The column puts this px(1) under the masthead too, so the masthead's own bottom margin, set
    // further down, is reduced by it. With a mastheadBelow of 40 and px(1) at 16, the margin is
    // 24; a token below 16 gives 0, not a negative margin.
    m_items->setSpacing(qRound(t.px(1)));
    // The wordmark and the day's total grow with the window.
    const qreal wordmark = t.fluid(2, 2.75, w);
    m_wordmark->setTextStyle(TextStyle::display(TextSize::XXLarge).withWeight(500).withPixelSize(wordmark));
    // The mark keeps to 82% of the wordmark's size: beside a 40 px wordmark it is 32.8 px.
    m_mark->setSidePx(wordmark * 0.82);
    m_total->setTextStyle(
        TextStyle::display(TextSize::XLarge).withTabular().withPixelSize(t.fluid(1.75, 2.5, w)));
    m_mastheadColumn->setSpacing(qRound(t.px(0.35)));
    m_controlFlow->setSpacings(qRound(t.px(0.9)), qRound(t.px(0.4)));
    // The sections stand clear of the running timer's group.
    m_beforeSections->changeSize(0, qRound(t.px(0.75)), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // changeSize() does not tell the layout that its spacer has changed; without this call,
    // m_items could go on using the height it has cached.
    m_items->invalidate();
    // The masthead keeps the style's own space under it.
    m_mastheadColumn->setContentsMargins(0, 0, 0, std::max(0, qRound(t.spacing.mastheadBelow - t.px(1))));
    m_footerBox->layout()->setSpacing(qRound(t.px(0.6)));
}

} // namespace hourglen::ui
