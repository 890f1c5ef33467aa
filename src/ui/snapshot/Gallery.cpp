/*
 * Draws the interface's building blocks on one scrolling page and registers two views of it, one
 * with a toast and one under a sheet. Both views call buildGallery, which stacks the widgets
 * returned by the section builders; each builder measures with the Tokens it is given. Widgets are
 * mostly made without a parent and get one from the layout or container they are added to. The
 * project list is computed from the ledger and time in the context, while the other sections show
 * fixed text. No button is connected to a handler here.
 */
#include "SnapshotRegistry.h"

#include "ui/kit/Button.h"
#include "ui/kit/HoverRow.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Messages.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/Sheet.h"
#include "ui/kit/TextField.h"
#include "ui/look/Icons.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include "domain/time.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace hourglen::ui::snapshot {

namespace {

// A page of every primitive in every state worth seeing, laid out like the real window:
// a centred column at most 48 rem wide with the window's margins.

BaselineLayout* row(QWidget* parent) {
    return new BaselineLayout(parent);
}

// Lays out one line from left to right: number, name, leader, share, figure, buttons. An empty
// number or share adds no widget at all, so it leaves no blank column behind. Both the project
// list and the totals use this, the first with buttons and the second with shares.
QWidget* figureRow(const Tokens& t, const QString& number, const QString& name, const QString& figure,
                   bool withControls, const QString& share = {}) {
    auto* line = new HoverRow;
    auto* layout = row(line);
    layout->setContentsMargins(0, qRound(t.spacing.rowPadY), 0, qRound(t.spacing.rowPadY));
    if (!number.isEmpty()) {
        auto* n = new Label(number, TextStyle::display(TextSize::Small, ColorRole::InkFaint).withItalic());
        n->setAlignment(Qt::AlignRight);
        // A fixed width with right alignment makes the names start at the same place whatever the
        // number. At 16 px to the rem, the column is 24 px wide.
        n->setFixedWidth(qRound(t.px(1.5)));
        layout->addWidget(n);
    }
    layout->addWidget(new Label(name, TextStyle::display(TextSize::Medium)));
    // The leader is the only item with a stretch factor, so it takes the spare width and pushes
    // whatever follows to the right edge.
    layout->addWidget(new Leader, 1);
    if (!share.isEmpty())
        layout->addWidget(
            new Label(share, TextStyle::body(TextSize::XSmall, ColorRole::InkFaint).withTabular()));
    layout->addWidget(new Label(figure, TextStyle::display(TextSize::Medium).withTabular()));
    if (withControls) {
        auto* rename = new Button(ButtonKind::Fade);
        rename->setGlyph(Icon::Pencil);
        // The button shows only a glyph, so this name is its only wording, and it includes the
        // row's name to tell one row's button from the next.
        rename->setAccessibleName("Rename " + name);
        auto* remove = new Button(ButtonKind::Fade);
        remove->setGlyph(Icon::Trash);
        remove->setAccessibleName("Delete " + name);
        layout->addWidget(rename);
        layout->addWidget(remove);
    }
    return line;
}

// Puts a rule under each row, the last one included, and keeps the order given. The rows become
// children of the returned box, so a widget can be passed in only once.
QWidget* withRules(std::initializer_list<QWidget*> rows) {
    auto* box = new Box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* w : rows) {
        column->addWidget(w);
        column->addWidget(new Rule);
    }
    return box;
}

// The date, the total and the wordmark are literals, so they follow neither context.now nor the
// ledger. The window's width affects only the size of the mark, and the theme only the choice of
// one icon.
QWidget* masthead(const Tokens& t, int windowWidth) {
    auto* box = new Box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(t.px(0.35)));
    auto* top = new BaselineLayout;
    top->addWidget(new Label(QStringLiteral("№ 2026.10.08 · Today"), TextStyle::smallCaps()));
    top->addStretch();
    top->addWidget(new Label(QStringLiteral("Today"), TextStyle::smallCaps()));
    column->addLayout(top);
    auto* words = new BaselineLayout;
    // This size is used for the mark alone, at 0.82 of its value: 40 would give a mark of 32.8.
    // The name beside it takes its size from its text style.
    const qreal wordmark = t.fluid(2, 2.75, windowWidth);
    auto* name = new Label(QStringLiteral("Hourglen"), TextStyle::display(TextSize::XXLarge).withWeight(500));
    auto* total = new Label(QStringLiteral("3h 20m"), TextStyle::display(TextSize::XLarge).withTabular());
    words->addWidget(IconView::mark(wordmark * 0.82));
    words->addWidget(name);
    words->addStretch();
    words->addWidget(total);
    column->addLayout(words);
    column->addWidget(new Label(QStringLiteral("A small ledger of where the hours went."),
                                TextStyle::display(TextSize::Small, ColorRole::InkMute).withItalic()));
    auto* controls = new Box;
    auto* flow = new FlowLayout(controls, Qt::AlignRight);
    flow->setSpacings(qRound(t.px(0.9)), qRound(t.px(0.4)));
    const struct {
        Icon icon;
        const char* text;
    } labelled[] = {{Icon::Plus, "Add time"},
                    {Icon::Clock, "Analyse"},
                    {Icon::Upload, "Export"},
                    {Icon::Download, "Import"}};
    for (const auto& c : labelled) {
        auto* b = new Button(ButtonKind::Link, QString::fromUtf8(c.text));
        b->setGlyph(c.icon);
        flow->addWidget(b);
    }
    // The second icon stands for the theme a click would lead to, so a dark page shows the sun and
    // a light one the moon.
    for (const Icon icon : {Icon::CompactToggle, t.dark ? Icon::Sun : Icon::Moon}) {
        auto* b = new Button(ButtonKind::NavIcon);
        b->setGlyph(icon);
        // Whatever is not the compact toggle gets the theme wording. That holds for the two icons
        // in this loop; a third would need a case of its own.
        b->setAccessibleName(icon == Icon::CompactToggle ? "Shrink to the small always-on-top window"
                                                         : "Switch between light and dark");
        flow->addWidget(b);
    }
    auto* settings = new Button(ButtonKind::Link, QStringLiteral("Settings"));
    settings->setGlyph(Icon::Settings);
    flow->addWidget(settings);
    column->addSpacing(qRound(t.px(0.6)));
    column->addWidget(controls);
    column->addSpacing(qRound(t.px(0.5)));
    column->addWidget(new Rule(Rule::Weight::Heavy));
    return box;
}

// Shows an entry being timed, using literals that agree with the fixture's open entry: Invoices,
// under Client work, started at 13:30. The clock's 01:15:09 would belong to a moment of 14:45:09.
// Changing one of these texts means changing the others by hand.
QWidget* runningCard(const Tokens& t) {
    SurfaceLook look;
    look.fill = ColorRole::Paper2;
    look.border = ColorRole::RuleWarm;
    look.corner = SurfaceLook::Corner::Hero;
    look.lift = SurfaceLook::Lift::Raised;
    look.rail = SurfaceLook::Rail::Indigo;
    look.railWidth = 4;
    look.frostedInGlass = true;
    auto* card = new Surface(look);
    auto* column = new QVBoxLayout(card);
    const int pad = qRound(t.px(1.5));
    // The sides use a padding of their own while top and bottom come from the shared hero spacing,
    // so a change to that token alters only the card's height.
    column->setContentsMargins(pad, qRound(t.spacing.heroPadY), pad, qRound(t.spacing.heroPadY));
    column->setSpacing(qRound(t.px(0.3)));
    auto* top = new BaselineLayout;
    auto* dot = new IconView(Icon::Stop, ColorRole::Indigo);
    dot->setSizeRem(0.5);
    top->addWidget(new Label(QStringLiteral("Tracking"), TextStyle::smallCaps(ColorRole::IndigoDeep)));
    top->addStretch();
    auto* started = new Button(ButtonKind::Link, QStringLiteral("Started 13:30"));
    started->setLinkStyle(TextStyle::display(TextSize::Small, ColorRole::InkMute)
                              .withItalic()
                              .withUnderline(ColorRole::RuleWarm));
    started->setInk(ColorRole::InkMute);
    top->addWidget(started);
    column->addLayout(top);
    column->addWidget(new Label(QStringLiteral("Invoices"), TextStyle::display(TextSize::XLarge)));
    column->addWidget(
        new Label(QStringLiteral("Client work"), TextStyle::body(TextSize::Small, ColorRole::InkMute)));
    auto* clockRow = new Box;
    auto* flow = new FlowLayout(clockRow);
    flow->setSpacings(qRound(t.px(0.6)), qRound(t.px(0.5)));
    auto* clock = new ClockFigure;
    clock->setText(QStringLiteral("01:15:09"));
    flow->addWidget(clock);
    auto* pause = new Button(ButtonKind::Quiet, QStringLiteral("Pause"));
    pause->setGlyph(Icon::Pause);
    auto* stop = new Button(ButtonKind::Primary, QStringLiteral("Stop"));
    stop->setGlyph(Icon::Stop);
    flow->addWidget(pause, true);
    flow->addWidget(stop);
    column->addWidget(clockRow);
    auto* note = new TextField;
    note->setPlaceholderText(QStringLiteral("Add a note — what's this for?"));
    note->setSurface(ColorRole::Card, 0.6, ColorRole::RuleWarm);
    column->addWidget(note);
    return card;
}

// The card has two parts: a head with the question and the dismiss button, and below it a flow of
// possible answers. The away time appears in both the headline and the explanation, so the two
// literals have to be kept equal.
QWidget* timeCheckCard(const Tokens& t) {
    SurfaceLook look = SurfaceLook::attention();
    look.corner = SurfaceLook::Corner::Card;
    auto* card = new Surface(look);
    auto* column = new QVBoxLayout(card);
    const int pad = qRound(t.px(1.25));
    // The right margin is smaller than the others so that the dismiss button sits nearer the
    // corner. The answers make up the difference with a right margin of their own: 0.6 + 0.65 =
    // 1.25 rem, the same as the padding on the left.
    column->setContentsMargins(pad, pad, qRound(t.px(0.6)), pad);
    column->setSpacing(qRound(t.px(0.35)));
    auto* head = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    words->setSpacing(qRound(t.px(0.25)));
    words->addWidget(
        new Label(QStringLiteral("Time check · since 14:00"), TextStyle::smallCaps(ColorRole::AmberDeep)));
    auto* headline = new Label(QStringLiteral("You've been away 3h 10m. What was that?"),
                               TextStyle::display(TextSize::Large));
    // The headline is a full sentence, so it has to break across lines when the card is narrow.
    headline->setWordWrap(true);
    words->addWidget(headline);
    auto* line =
        new Label(QStringLiteral("Picking one starts it now. The 3h 10m before this stays unaccounted — if "
                                 "you were working through it, put it on with Add time."),
                  TextStyle::body(TextSize::XSmall, ColorRole::InkMute));
    line->setWordWrap(true);
    words->addWidget(line);
    // The stretch of 1 gives the words all the width the dismiss button does not need. Aligning
    // that button to the top keeps it by the first line when the text wraps, where it would
    // otherwise be centred against the whole block.
    head->addLayout(words, 1);
    auto* dismiss = new Button(ButtonKind::Fade);
    dismiss->setGlyph(Icon::X);
    dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    head->addWidget(dismiss, 0, Qt::AlignTop);
    column->addLayout(head);
    auto* answers = new Box;
    auto* flow = new FlowLayout(answers);
    flow->setSpacings(qRound(t.px(0.5)), qRound(t.px(0.5)));
    flow->setContentsMargins(0, qRound(t.px(0.4)), qRound(t.px(0.65)), 0);
    auto* pick = new Button(ButtonKind::Quiet, QStringLiteral("Design review"));
    // Only this answer carries a second text, the project its task belongs to. The Admin answer
    // beside it shows the button without one.
    pick->setSubText(QStringLiteral("Client work"));
    flow->addWidget(pick);
    flow->addWidget(new Button(ButtonKind::Quiet, QStringLiteral("Admin")));
    auto* nothing = new Button(ButtonKind::Link, QStringLiteral("Nothing work-related"));
    nothing->setInk(ColorRole::InkMute);
    flow->addWidget(nothing);
    auto* snooze = new Button(ButtonKind::Link, QStringLiteral("Snooze 1h"));
    snooze->setInk(ColorRole::InkMute);
    snooze->setToolTip(QStringLiteral("No prompts for an hour"));
    flow->addWidget(snooze, true);
    column->addWidget(answers);
    return card;
}

// The catalogue of the ledger given (or the fixture), with today's time per project.
QWidget* projectsSection(const Tokens& t, const SnapshotContext& context) {
    auto* section = new Section(QStringLiteral("I"), QStringLiteral("Projects"));
    // Entries are measured against the day from this moment to one DAY later, so time outside that
    // window does not count towards a row.
    const Millis today = startOfDay(context.now);
    auto* box = new Box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int projects = 0;
    int tasks = 0;
    for (const Project& project : context.db->projects) {
        // Archived projects are skipped before the counter moves, so the numbers stay consecutive:
        // with the second of three archived, the rows read 1. and 2.
        if (project.archived)
            continue;
        ++projects;
        Millis ms = 0;
        // Goes through all entries again for each project shown. Entries of an archived or absent
        // project reach no row. The clamp keeps a negative result from lowering the sum. In the
        // fixture, Writing has one entry from 10:45 to 12:15, which adds 90 minutes.
        for (const Entry& entry : context.db->entries)
            if (entry.projectId == project.id)
                ms += std::max<Millis>(0, msWithin(entry, today, today + DAY, context.now));
        column->addWidget(figureRow(t, QStringLiteral("%1.").arg(projects),
                                    QString::fromStdString(project.name),
                                    QString::fromStdString(fmtHuman(ms)), true));
        column->addWidget(new Rule);
    }
    // Looks only at the task's own flag, so an open task under an archived project is still
    // counted.
    for (const Task& task : context.db->tasks)
        tasks += task.archived ? 0 : 1;
    if (projects == 0)
        column->addWidget(new EmptyNote(QStringLiteral("No projects in this ledger.")));
    // A name too long for its row, to see it cut short.
    column->addWidget(figureRow(t, QString::number(projects + 1) + u'.',
                                QStringLiteral("Writing — a much longer project name that must be cut short"),
                                QStringLiteral("0m"), true));
    column->addWidget(new Rule);
    // The long sample row is numbered projects + 1 but is not counted, so the fixture gives rows
    // up to 4. and a note of "3 · 3 tasks". With an empty ledger the sample row still follows the
    // empty note, numbered 1.
    section->setNote(QStringLiteral("%1 · %2 tasks").arg(projects).arg(tasks));
    section->setContent(box);
    return section;
}

// Rows come from the table below and not from the ledger, one for each of three Confidence values.
// The note's 3 is the number of table rows and must be changed along with them. The empty note is
// added after the rows on purpose of display, though its text contradicts them, so both states can
// be seen on one page.
QWidget* entriesSection(const Tokens& t) {
    auto* section = new Section(QStringLiteral("II"), QStringLiteral("Today's entries"));
    section->setNote(QStringLiteral("3"));
    auto* box = new Box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const struct {
        const char* times;
        const char* name;
        const char* project;
        Confidence confidence;
        const char* duration;
    } entries[] = {{"13:30 – now", "Invoices", "Client work", Confidence::Logged, "1h 15m"},
                   {"10:45 – 12:15", "Chapter three", "Writing", Confidence::Recalled, "1h 30m"},
                   {"13:00 – 13:20", "Admin", "", Confidence::Estimated, "20m"}};
    for (const auto& e : entries) {
        auto* line = new HoverRow;
        auto* layout = new BaselineLayout(line);
        layout->setContentsMargins(0, qRound(t.spacing.rowPadY), 0, qRound(t.spacing.rowPadY));
        auto* times = new Label(QString::fromUtf8(e.times),
                                TextStyle::body(TextSize::XSmall, ColorRole::InkMute).withTabular());
        // A fixed width for the times, together with tabular digits, lets the names line up from
        // row to row.
        times->setFixedWidth(qRound(t.px(6.5)));
        layout->addWidget(times);
        layout->addWidget(new Label(QString::fromUtf8(e.name), TextStyle::display(TextSize::Medium)));
        // Tests the first character, so an empty string means no project label, as in the Admin
        // row. The pointer itself must not be null, since it is read without a check.
        if (*e.project)
            layout->addWidget(new Label(QStringLiteral("· ") + QString::fromUtf8(e.project),
                                        TextStyle::body(TextSize::XSmall, ColorRole::InkMute)));
        auto* mark = new ConfidenceMark(e.confidence, line);
        layout->addWidget(mark);
        // A plain stretch pushes the duration and buttons to the right here, where figureRow uses
        // a visible leader.
        layout->addStretch();
        layout->addWidget(
            new Label(QString::fromUtf8(e.duration), TextStyle::display(TextSize::Medium).withTabular()));
        auto* edit = new Button(ButtonKind::Fade);
        edit->setGlyph(Icon::Pencil);
        edit->setAccessibleName(QStringLiteral("Edit this entry"));
        layout->addWidget(edit);
        auto* remove = new Button(ButtonKind::Fade);
        remove->setGlyph(Icon::Trash);
        remove->setAccessibleName(QStringLiteral("Delete this entry"));
        layout->addWidget(remove);
        column->addWidget(line);
        column->addWidget(new Rule);
    }
    column->addWidget(new EmptyNote(QStringLiteral("No time logged today.")));
    section->setContent(box);
    return section;
}

// Shows the form controls side by side: a field with a placeholder and a hint, a filled field with
// no hint, and buttons of four kinds. The plan named in the title is only a heading; nothing here
// reads one.
QWidget* controlsSection(const Tokens& t) {
    auto* section = new Section(QStringLiteral("III"), QStringLiteral("This week's plan"));
    section->setNote(QStringLiteral("w/c 5 October"));
    auto* box = new Box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(t.px(1)));
    auto* name = new TextField;
    name->setPlaceholderText(QStringLiteral("Add a new project"));
    column->addWidget(
        new Field(QStringLiteral("Project name"), name, QStringLiteral("At most 100 characters.")));
    auto* filled = new TextField;
    filled->setText(QStringLiteral("Quarterly report"));
    column->addWidget(new Field(QStringLiteral("Task"), filled));
    auto* buttons = new Box;
    auto* flow = new FlowLayout(buttons);
    flow->setSpacings(qRound(t.px(0.6)), qRound(t.px(0.6)));
    auto* primary = new Button(ButtonKind::Primary, QStringLiteral("Yes, still on it"));
    flow->addWidget(primary);
    auto* quiet = new Button(ButtonKind::Quiet, QStringLiteral("Keep it"));
    flow->addWidget(quiet);
    flow->addWidget(new Button(ButtonKind::Danger, QStringLiteral("Delete")));
    auto* disabled = new Button(ButtonKind::Link, QStringLiteral("Add"));
    // The same kind as the Undo button after it, so the enabled and disabled looks of a link can
    // be compared in one row.
    disabled->setEnabled(false);
    disabled->setDisabledStrength(0.3);
    flow->addWidget(disabled);
    auto* link = new Button(ButtonKind::Link, QStringLiteral("Undo"));
    flow->addWidget(link);
    column->addWidget(buttons);
    section->setContent(box);
    return section;
}

// Walks ALL_ICONS, so an icon added to that list turns up here without a change to this function.
QWidget* iconsSection(const Tokens& t) {
    auto* section = new Section(QStringLiteral("IV"), QStringLiteral("Icons"));
    auto* box = new Box;
    auto* flow = new FlowLayout(box);
    flow->setSpacings(qRound(t.px(0.9)), qRound(t.px(0.6)));
    for (const Icon icon : ALL_ICONS) {
        auto* view = new IconView(icon, ColorRole::InkSoft);
        view->setSizeRem(1.5);
        flow->addWidget(view);
    }
    // mark() is given pixels while setSizeRem takes rem, hence the conversion. The first mark has
    // the size of the icons before it, the second twice that.
    flow->addWidget(IconView::mark(t.px(1.5)));
    flow->addWidget(IconView::mark(t.px(3)));
    section->setContent(box);
    return section;
}

// The literals add up: 7h 30m + 3h 15m + 2h 00m = 12h 45m, or 765 minutes. The shares are rounded
// from that, 450/765 to 59%, 195/765 to 25% and 120/765 to 16%, and sum to 100. A new figure means
// working out the total and all three shares again.
QWidget* totalsSection(const Tokens& t) {
    auto* section = new Section(QStringLiteral("V"), QStringLiteral("Totals"));
    auto* periods = new Row;
    auto* periodRow = periods->row();
    periodRow->setSpacing(qRound(t.px(0.6)));
    for (const char* name : {"Today", "Week", "All"}) {
        auto* b = new Button(ButtonKind::SmallCaps, QString::fromUtf8(name));
        // Checks one of the three periods, so the checked and unchecked looks stand next to each
        // other.
        b->setChecked(QString::fromUtf8(name) == QStringLiteral("Week"));
        periodRow->addWidget(b);
    }
    section->setNoteWidget(periods);
    auto* total = new Box;
    auto* totalRow = new BaselineLayout(total);
    totalRow->setContentsMargins(0, qRound(t.px(0.6)), 0, 0);
    totalRow->addWidget(new Label(QStringLiteral("Total"), TextStyle::smallCapsLarge()));
    totalRow->addWidget(new Leader, 1);
    totalRow->addWidget(new Label(QStringLiteral("12h 45m"),
                                  TextStyle::display(TextSize::XLarge).withWeight(500).withTabular()));
    // The total goes in as the last row and so gets a rule below it like the others.
    section->setContent(withRules({figureRow(t, "1.", "Client work", "7h 30m", false, "59%"),
                                   figureRow(t, "2.", "(deleted project)", "3h 15m", false, "25%"),
                                   figureRow(t, "3.", "Writing", "2h 00m", false, "16%"), total}));
    return section;
}

// Expects a window that does not have its page yet, as it makes one. The returned content is the
// part that scrolls: the gallery view passes it on, the sheet view ignores it.
QWidget* buildGallery(QWidget* window, const SnapshotContext& context) {
    Page* page = plainPage(window);
    Box* content = scrollingContent(page);

    const Tokens& t = context.tokens;
    const int width = context.size.width();
    // The width asked for in the context decides the margins. At 16 px to the rem a wide page has
    // 32 px at the sides and 56 px at the ends, a narrow one 20 and 40.
    const bool wide = width >= Tokens::NARROW_BELOW;
    const int side = qRound(t.px(wide ? 2 : 1.25));
    const int ends = qRound(t.px(wide ? 3.5 : 2.5));
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(side, ends, side, ends);
    auto* column = new Box;
    // The column grows until this cap, and the stretches on both sides share what remains, which
    // centres it. With 16 px to the rem and content 1000 px wide, 936 px are left inside the
    // margins; the column stops at 768 and each side gets 84.
    column->setMaximumWidth(qRound(t.px(48)));
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);

    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(qRound(t.px(1)));
    items->addWidget(masthead(t, width));
    // The layout already puts 1 rem between widgets, so that much is taken off here to make the
    // whole gap equal mastheadBelow. If that were 40 px and a rem 16, the spacer would be 24.
    items->addSpacing(qRound(t.spacing.mastheadBelow - t.px(1)));
    auto* banner = new ErrorBanner(column);
    banner->showError(
        QStringLiteral("The disk is full, so your last change could not be written. Free some space "
                       "and it will be saved again."));
    items->addWidget(banner);
    auto* notice = new NoticeLine(column);
    notice->showNotice(QStringLiteral("Entry split in two."));
    items->addWidget(notice);
    items->addWidget(timeCheckCard(t));
    items->addWidget(runningCard(t));
    items->addSpacing(qRound(t.px(1.5)));
    items->addWidget(projectsSection(t, context));
    items->addWidget(entriesSection(t));
    items->addWidget(controlsSection(t));
    items->addWidget(iconsSection(t));
    items->addWidget(totalsSection(t));
    // Takes up spare height at the bottom, so a tall window does not pull the sections apart.
    items->addStretch(1);
    return content;
}

// Any value other than "tall" gives the deletion text, so the caller has to reject unknown names
// first. The body has no parent until it is passed to the sheet.
QWidget* sheetBody(const QString& which, const Tokens& t) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(t.px(0.75)));
    if (which == QStringLiteral("tall")) {
        for (int i = 1; i <= 14; ++i) {
            auto* field = new TextField;
            field->setText(QStringLiteral("Line %1 of a body taller than the window").arg(i));
            column->addWidget(new Field(QStringLiteral("Field %1").arg(i), field));
        }
        return body;
    }
    auto* text =
        new Label(QStringLiteral("This will also delete 3 entries and 2h 30m of tracked time. You can undo "
                                 "this for a few seconds afterwards."),
                  TextStyle::body(TextSize::Small, ColorRole::InkSoft));
    text->setWordWrap(true);
    column->addWidget(text);
    return body;
}

} // namespace

void registerGalleryViews(SnapshotRegistry& registry) {
    registry.add(QStringLiteral("gallery"),
                 {QStringLiteral("every primitive on one page, with the undo toast"),
                  [](QWidget* window, const SnapshotContext& context, QString*) {
                      QWidget* content = buildGallery(window, context);
                      // The toast needs the Page that buildGallery has just made, so the order
                      // matters: searched for earlier, findChild would return null.
                      auto* toast = new UndoToast(window->findChild<Page*>());
                      toast->offer(QStringLiteral("“Client work” deleted."));
                      return content;
                  }});
    registry.add(QStringLiteral("gallery-sheet"),
                 {QStringLiteral("the gallery under an open sheet: delete (default) or tall"),
                  [](QWidget* window, const SnapshotContext& context, QString* error) -> QWidget* {
                      // With no argument the sheet is "delete".
                      const QString which = context.arguments.value(0, QStringLiteral("delete"));
                      // Checked before anything is built, so a wrong name leaves the window as it
                      // was. Null is returned on success too, which means the error text is what
                      // tells the two apart.
                      if (which != QStringLiteral("delete") && which != QStringLiteral("tall")) {
                          *error = QStringLiteral("no such sheet: %1 (delete, tall)").arg(which);
                          return nullptr;
                      }
                      // Called for the page it leaves in the window, which the sheet is then laid
                      // over.
                      buildGallery(window, context);
                      Page* page = window->findChild<Page*>();
                      auto* sheet =
                          new Sheet(which == QStringLiteral("tall") ? QStringLiteral("A tall sheet")
                                                                    : QStringLiteral("Delete “Client work”?"),
                                    page);
                      sheet->setBody(sheetBody(which, context.tokens));
                      sheet->addFooterButton(new Button(ButtonKind::Quiet, QStringLiteral("Keep it")));
                      sheet->addFooterButton(new Button(ButtonKind::Danger, QStringLiteral("Delete")));
                      // Opened last, once the body and both footer buttons are in place.
                      sheet->open();
                      // The sheet covers the window: its height stays as asked.
                      return nullptr;
                  }});
}

} // namespace hourglen::ui::snapshot
