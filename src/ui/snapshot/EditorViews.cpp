/*
 * Builds ready-made scenes of the entry editor, the Add time sheet, the week's plan, the compact
 * widget, the away card and the analysis sheet, and registers them under their view names. A
 * builder first rejects words it does not know, then reads data and the current time from the
 * context, constructs its view and drives it into the requested state by filling fields, switching
 * steps or clicking controls. Failure is told by the text left in `error`, not by the returned
 * pointer: apart from the plan, which returns its scrolling content, the builders return null on
 * success too.
 */
#include "SnapshotRegistry.h"

#include "core/Bridge.h"
#include "domain/analysisPack.h"
#include "domain/catalogue.h"
#include "domain/plans.h"
#include "domain/time.h"
#include "support/FakeClock.h"
#include "ui/views/analysis/Analysis.h"
#include "ui/views/away/IdlePrompt.h"
#include "ui/views/compact/Compact.h"
#include "ui/views/editor/EntryEditor.h"
#include "ui/views/plan/Plan.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace hourglen::ui::snapshot {

namespace {

// The sheets of the entry editor, Add time, the away card and the analysis over a plain
// page; the week's plan in its section; the widget alone at its own width.

const Entry* entryOf(const Database& db, bool running) {
    // The first match in stored order wins. The pointer leads into `db.entries`, so it holds only
    // while that vector is unchanged.
    for (const Entry& e : db.entries)
        if (isRunning(e) == running)
            return &e;
    return nullptr;
}

// Matches a whole argument, case included: "Running" does not count as "running".
bool has(const QStringList& arguments, const char* word) {
    return arguments.contains(QString::fromUtf8(word));
}

// Returns the complaint about the first unknown word, or an empty string when all are known.
// Callers assign the result straight to their error, which also clears an older message. For the
// editor, "foo" gives "editor does not know foo (running, overlap, problem, midnight)".
QString unknown(const QString& view, const QStringList& arguments, const QStringList& known) {
    for (const QString& a : arguments)
        if (!known.contains(a))
            return QStringLiteral("%1 does not know %2 (%3)").arg(view, a, known.join(QStringLiteral(", ")));
    return {};
}

QWidget* editorView(QWidget* window, const SnapshotContext& context, QString* error) {
    *error =
        unknown(QStringLiteral("editor"), context.arguments, {"running", "overlap", "problem", "midnight"});
    if (!error->isEmpty())
        return nullptr;
    const Database& db = *context.db;
    // Without "running" this asks for the first stopped entry, so a database holding only a
    // running one ends in the error below.
    const Entry* entry = entryOf(db, has(context.arguments, "running"));
    if (!entry) {
        *error = QStringLiteral("the ledger has no such entry to edit");
        return nullptr;
    }
    auto* editor =
        new EntryEditor(*entry, unarchivedProjects(db), db.tasks, db.entries, context.now, plainPage(window));
    editor->open();
    // The cases run in order and later ones overwrite earlier text: "overlap" with "problem"
    // leaves 9:5 as the start and 13:10 as the end. The fields are looked up by object name, and
    // `findChild` gives null for a name that does not exist, so these strings must stay in step
    // with the editor's.
    if (has(context.arguments, "overlap")) {
        editor->findChild<TextField*>("startField")->setText(QStringLiteral("09:00"));
        editor->findChild<TextField*>("endField")->setText(QStringLiteral("13:10"));
    }
    if (has(context.arguments, "problem"))
        editor->findChild<TextField*>("startField")->setText(QStringLiteral("9:5"));
    // The end reads earlier than the start, as in a span that crosses midnight: 16:00 to 01:00 is
    // nine hours.
    if (has(context.arguments, "midnight")) {
        editor->findChild<TextField*>("startField")->setText(QStringLiteral("16:00"));
        editor->findChild<TextField*>("endField")->setText(QStringLiteral("01:00"));
    }
    return nullptr;
}

QWidget* addTimeView(QWidget* window, const SnapshotContext& context, QString* error) {
    *error = unknown(QStringLiteral("add-time"), context.arguments, {"gap", "empty"});
    if (!error->isEmpty())
        return nullptr;
    const Database& db = *context.db;
    std::optional<PresetRange> range;
    if (has(context.arguments, "gap")) {
        const Millis day = startOfDay(context.now);
        // Both ends lie off the whole minute: 10:03:27 to 10:41:05 on an ordinary day, a span of
        // 37 minutes 38 seconds.
        range = PresetRange{day + 10 * HOUR + 3 * MINUTE + 27'000, day + 10 * HOUR + 41 * MINUTE + 5'000};
    }
    auto* sheet =
        new AddTimeSheet(has(context.arguments, "empty") ? std::vector<Project>{} : unarchivedProjects(db),
                         db.tasks, range, context.now, plainPage(window));
    sheet->open();
    return nullptr;
}

// This week's time per project, as the window measures it.
WeekTime weekTime(const Database& db, Millis weekStart, Millis now) {
    WeekTime time;
    for (const Entry& e : db.entries) {
        const Millis ms = msWithin(e, weekStart, weekStart + 7 * DAY, now);
        // Subscripting creates a missing key, so skipping zero keeps projects without time this
        // week out of the result.
        if (ms > 0)
            time[e.projectId] += ms;
    }
    return time;
}

QWidget* planView(QWidget* window, const SnapshotContext& context, QString* error) {
    *error = unknown(QStringLiteral("plan"), context.arguments, {"empty", "carry", "editing"});
    if (!error->isEmpty())
        return nullptr;
    const Database& db = *context.db;
    const Millis week = planWeekOf(db, context.now);
    PlanInputs inputs;
    inputs.projects = unarchivedProjects(db);
    inputs.weekTime = weekTime(db, week, context.now);
    inputs.weekLabel = QStringLiteral("the week of %1").arg(QString::fromStdString(fmtWeekDate(week)));
    // Only the label of the week seven days earlier is set here; no lines are copied from that
    // week.
    if (has(context.arguments, "carry"))
        inputs.carryFrom = QString::fromStdString(fmtWeekDate(addDays(week, -7)));
    // A plan stored for the week takes precedence over "empty" and "carry". Those words leave the
    // plan unset only when the database has none.
    if (const Plan* plan = planForWeek(db, week))
        inputs.plan = *plan;
    else if (!has(context.arguments, "empty") && !has(context.arguments, "carry")) {
        // A plan for the fixture: a line per project and one without a number or a project.
        Plan plan;
        plan.id = "pl_snapshot";
        plan.weekStart = week;
        const auto line = [](const char* id, std::string text, Nullable<Id> project,
                             Nullable<Millis> target) {
            PlanLine l;
            l.id = id;
            l.text = std::move(text);
            l.projectId = std::move(project);
            l.targetMs = target;
            return l;
        };
        // The size checks let the fixture shrink with the database: three or more unarchived
        // projects give four lines, one gives two, and none leaves only the line without a
        // project.
        std::vector<Project> projects = inputs.projects;
        if (!projects.empty())
            plan.lines.push_back(line("l_1", projects[0].name, projects[0].id, 2 * HOUR));
        if (projects.size() > 1)
            plan.lines.push_back(line("l_2",
                                      "Finish the chapter and send it to the editor before Friday's call",
                                      projects[1].id, 6 * HOUR));
        if (projects.size() > 2)
            plan.lines.push_back(line("l_3", "Receipts", projects[2].id, Nullable<Millis>()));
        plan.lines.push_back(line("l_4", "Read the new brief", Nullable<Id>(), Nullable<Millis>()));
        inputs.plan = plan;
    }

    Page* page = plainPage(window);
    Box* content = scrollingContent(page);
    const Tokens& t = context.tokens;
    const bool wide = context.size.width() >= Tokens::NARROW_BELOW;
    auto* outer = new QHBoxLayout(content);
    // A width of exactly 640 counts as wide. At 16 px per rem the margins are 32 px at the sides
    // and 56 px above and below when wide, 20 and 40 when narrow; at 14 px per rem the wide ones
    // are 28 and 49.
    outer->setContentsMargins(qRound(t.px(wide ? 2 : 1.25)), qRound(t.px(wide ? 3.5 : 2.5)),
                              qRound(t.px(wide ? 2 : 1.25)), qRound(t.px(wide ? 3.5 : 2.5)));
    auto* section = new Section(QStringLiteral("III"), QStringLiteral("This week's plan"));
    section->setNote(QStringLiteral("w/c %1").arg(QString::fromStdString(fmtWeekDate(week))));
    section->setMaximumWidth(qRound(t.px(48)));
    auto* plan = new PlanList;
    plan->setInputs(inputs);
    section->setContent(plan);
    outer->addWidget(section, 1, Qt::AlignTop);
    // Edits the second line, so a plan with fewer than two stays as it is. The line is named by
    // its id, which the list has only after `setInputs`.
    if (has(context.arguments, "editing") && inputs.plan && inputs.plan->lines.size() > 1)
        plan->editLine(inputs.plan->lines[1].id);
    return content;
}

QWidget* compactView(QWidget* window, const SnapshotContext& context, QString* error) {
    *error = unknown(QStringLiteral("compact"), context.arguments,
                     {"idle", "paused", "confirm", "capture", "gap"});
    if (!error->isEmpty())
        return nullptr;
    const Database& db = *context.db;
    CompactInputs in;
    in.now = context.now;
    // "idle" leaves the running entry unset even when the database has one, which also affects
    // today's total below.
    if (!has(context.arguments, "idle")) {
        if (const Entry* running = entryOf(db, true)) {
            in.running = *running;
            for (const Project& p : db.projects)
                if (p.id == running->projectId)
                    in.project = p;
            for (const Task& t : db.tasks)
                if (running->taskId && t.id == *running->taskId)
                    in.task = t;
        }
    }
    in.paused = has(context.arguments, "paused");
    const Millis day = startOfDay(context.now);
    // Clips entries to today: one from 23:30 yesterday to 00:30 adds 30 minutes. In the idle scene
    // a running entry is left out, so the total does not include time the widget shows no timer
    // for.
    for (const Entry& e : db.entries)
        if (in.running || !isRunning(e))
            in.todayMs += std::max<Millis>(0, msWithin(e, day, day + DAY, context.now));
    in.picks = quickPicks(db);
    // Only one mode applies, and "confirm" wins over "capture", which wins over "gap". The gap's
    // second value equals the distance from its first to now, 3 hours 10 minutes, so change the
    // two together.
    if (has(context.arguments, "confirm"))
        in.mode = NudgeConfirm{context.now - 20 * MINUTE};
    else if (has(context.arguments, "capture"))
        in.mode = NudgeCapture{context.now - 15 * MINUTE};
    else if (has(context.arguments, "gap"))
        in.mode = NudgeGap{context.now - 3 * HOUR - 10 * MINUTE, 3 * HOUR + 10 * MINUTE};

    auto* widget = new Compact(window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    widget->setInputs(in);
    // The widget is as wide as the window the shell gives it, and as tall as it asks.
    window->resize(COMPACT_WIDTH, 200);
    // Lets pending layout work run at the widget's width before its height is asked for; the 200
    // above is only provisional.
    QApplication::processEvents();
    window->resize(COMPACT_WIDTH,
                   std::clamp(widget->measuredHeight(), COMPACT_MIN_HEIGHT, COMPACT_MAX_HEIGHT));
    return nullptr;
}

QWidget* awayView(QWidget* window, const SnapshotContext& context, QString* error) {
    *error = unknown(QStringLiteral("away"), context.arguments,
                     {"short", "long", "overnight", "break", "reassign", "carry", "unlabelled"});
    if (!error->isEmpty())
        return nullptr;
    const Database& db = *context.db;
    // Forty minutes ending now is the default, so "short" is accepted but changes nothing.
    Millis from = context.now - 40 * MINUTE;
    Millis to = context.now;
    if (has(context.arguments, "long"))
        from = context.now - 4 * HOUR;
    // Replaces both ends, overriding "long": from ten minutes before today's midnight to ten
    // minutes after it.
    if (has(context.arguments, "overnight")) {
        from = startOfDay(context.now) - 10 * MINUTE;
        to = startOfDay(context.now) + 10 * MINUTE;
    }
    // Stays unset for "unlabelled" and also when no entry is running.
    std::optional<std::string> label;
    if (!has(context.arguments, "unlabelled"))
        if (const Entry* running = entryOf(db, true))
            label = labelOf(db, *running);
    auto* card = new IdlePrompt(AwayPeriod{from, to, "e_snapshot"}, label, unarchivedProjects(db), db.tasks,
                                plainPage(window));
    card->open();
    if (has(context.arguments, "break"))
        card->showStep(AwayStep::Break);
    // "carry" passes through the reassign step so that its form is filled before moving on. The
    // task list is counted after the project is set, and index 1 is chosen only if a second item
    // exists. Without unarchived projects the form stays untouched.
    if (has(context.arguments, "reassign") || has(context.arguments, "carry")) {
        card->showStep(AwayStep::Reassign);
        const auto projects = unarchivedProjects(db);
        if (!projects.empty()) {
            card->findChild<DropDown*>("projectField")->setValue(QString::fromStdString(projects.front().id));
            if (card->findChild<DropDown*>("taskField")->count() > 1)
                card->findChild<DropDown*>("taskField")->setCurrentIndex(1);
            card->findChild<TextField*>("noteField")->setText(QStringLiteral("Call with the printers"));
        }
        if (has(context.arguments, "carry"))
            card->showStep(AwayStep::Carry);
    }
    return nullptr;
}

// Kept for the life of the window: the sheet's timers.
struct AnalysisScene : QObject {
    FakeClock clock;
    // The parent owns the scene, so Qt deletes it, and the clock inside it, along with the window.
    explicit AnalysisScene(QObject* parent, Millis now)
        : QObject(parent)
        , clock(now) {}
};

QWidget* analysisView(QWidget* window, const SnapshotContext& context, QString* error) {
    *error = unknown(QStringLiteral("analysis"), context.arguments,
                     {"week", "month", "last30", "all", "preview", "copied", "failed", "no-notes"});
    if (!error->isEmpty())
        return nullptr;
    auto* scene = new AnalysisScene(window, context.now);
    const bool fails = has(context.arguments, "failed");
    // The callback discards the text and only reports success or failure. It captures `fails` by
    // value because the sheet lives on after this function returns.
    auto* sheet = new AnalysisSheet(context.db, context.now, scene->clock, plainPage(window),
                                    [fails](const QString&) { return !fails; });
    sheet->open();
    // The key's length is passed explicitly, so it need not end in a null character. If several
    // periods are named, the last one in the order of `PERIODS` is chosen last.
    for (const PeriodChoice& p : PERIODS)
        if (context.arguments.contains(QString::fromUtf8(p.key.data(), qsizetype(p.key.size()))))
            sheet->choosePeriod(p.key);
    if (has(context.arguments, "no-notes"))
        sheet->findChild<CheckBox*>("notesBox")->click();
    if (has(context.arguments, "preview"))
        sheet->findChild<Button*>("previewToggle")->click();
    // "failed" must copy too, since the refusing callback has an effect only once a copy is tried.
    if (has(context.arguments, "copied") || fails)
        sheet->copy();
    return nullptr;
}

} // namespace

// The bracketed words are help text, separate from the lists the builders check against, so a new
// argument has to be added in both places.
void registerEditorViews(SnapshotRegistry& registry) {
    registry.add(
        QStringLiteral("editor"),
        {QStringLiteral("the entry editor over a page [running] [overlap|problem|midnight]"), editorView});
    registry.add(QStringLiteral("add-time"),
                 {QStringLiteral("Add time over a page [gap] [empty]"), addTimeView});
    registry.add(QStringLiteral("plan"),
                 {QStringLiteral("this week's plan in its section [empty|carry|editing]"), planView});
    registry.add(QStringLiteral("compact"),
                 {QStringLiteral("the compact widget at its own size [idle|paused] [confirm|capture|gap]"),
                  compactView});
    registry.add(QStringLiteral("away"),
                 {QStringLiteral("the away card [short|long|overnight] [break|reassign|carry] [unlabelled]"),
                  awayView});
    registry.add(
        QStringLiteral("analysis"),
        {QStringLiteral("the analysis sheet [week|month|last30|all] [preview] [copied|failed] [no-notes]"),
         analysisView});
}

} // namespace hourglen::ui::snapshot
