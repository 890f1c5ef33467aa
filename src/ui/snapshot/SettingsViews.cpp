// Snapshots of the settings, the transfer sheets, the walkthrough, the glossary, what's new
// and the update banner.

#include "SnapshotRegistry.h"

#include "ui/controller/App.h"
#include "ui/controller/Transfer.h"
#include "ui/kit/Button.h"
#include "ui/kit/Messages.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/TextField.h"
#include "ui/look/Page.h"
#include "ui/views/guidance/Glossary.h"
#include "ui/views/guidance/Walkthrough.h"
#include "ui/views/guidance/WhatsNew.h"
#include "ui/views/settings/Settings.h"
#include "ui/views/settings/UpdateBanner.h"
#include "ui/views/transfer/ImportReportSheet.h"
#include "ui/views/transfer/StartAgainSheet.h"

#include "domain/catalogue.h"
#include "domain/migrate.h"
#include "domain/plans.h"
#include "domain/time.h"
#include "store/MemoryRepository.h"
#include "support/FakeClock.h"
#include "support/FakeUpdateService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <boost/json/parse.hpp>

namespace hourglen::ui::snapshot {

namespace {

// Turns the first argument of the "settings" view into a status to show. The values are fixed
// samples, so the same command gives the same picture. "waiting" has no test of its own: it is
// what the last line returns, and so is the result for a name that matches none of the tests.
NudgeStatus statusNamed(const QString& name, Millis now) {
    if (name == QStringLiteral("off"))
        return StatusOff{};
    if (name == QStringLiteral("quiet"))
        return StatusQuiet{"07:00"};
    if (name == QStringLiteral("inactive"))
        return StatusInactiveDay{6, 1};
    // The same type as "inactive", but with its second value left empty, so that both forms can be
    // rendered.
    if (name == QStringLiteral("no-day"))
        return StatusInactiveDay{3, std::nullopt};
    // The one status that depends on the moment given: at 14:30 the value passed is 15:15. The
    // others ignore `now`.
    if (name == QStringLiteral("snoozed"))
        return StatusSnoozed{now + 45 * MINUTE};
    if (name == QStringLiteral("due"))
        return StatusDue{};
    return StatusWaiting{12};
}

// Shared by the "settings" and "update-banner" views. An empty or unknown name gives UpdateIdle,
// which is how the settings sheet gets its idle state when no second argument is typed.
UpdateState updateNamed(const QString& name) {
    if (name == QStringLiteral("checking"))
        return UpdateChecking{};
    if (name == QStringLiteral("available"))
        return UpdateAvailable{"2.4.0"};
    if (name == QStringLiteral("downloading"))
        return UpdateDownloading{40};
    if (name == QStringLiteral("ready"))
        return UpdateReady{};
    if (name == QStringLiteral("failed"))
        return UpdateFailed{std::string(CHECK_FAILED_MESSAGE)};
    // "latest" travels as a failure too: it differs from "failed" only in the message carried, so
    // a change to how UpdateFailed is shown touches both pictures.
    if (name == QStringLiteral("latest"))
        return UpdateFailed{std::string(LATEST_VERSION_MESSAGE)};
    return UpdateIdle{};
}

// A sheet opened over a plain page; its body is what grows with --height auto.
template <class S> QWidget* openSheet(S* sheet) {
    // S is a template parameter, so the call below needs the word `template` to parse. The body is
    // looked up by object name: renaming it in a sheet still compiles, but this then returns null
    // and main leaves the window at its provisional height instead of fitting it to the sheet.
    sheet->open();
    return sheet->template findChild<QWidget*>("sheetBody");
}

// Fixed figures used by both the "import-report" view and the "import-report" case of
// "window-sheet", so the report can be compared on a plain page and over the real window.
MigrationReport sampleReport() {
    MigrationReport report;
    report.entries = 412;
    report.projects = 7;
    report.tasks = 23;
    report.closedRunning = 1;
    report.reconciled = 9;
    // Three skipped entries but two distinct reasons: the first and last texts are equal, so the
    // picture shows what the sheet does with a repeated reason.
    report.skipped = {{"entry had no usable start time", {}},
                      {"entry ended before it started", {}},
                      {"entry had no usable start time", {}}};
    // Two warnings, not three: the last two literals have no comma between them and join into one
    // text.
    report.warnings = {
        "Recovered 12 entries from the raw localStorage capture.",
        "Some entries pointed at categories that no longer existed. They are in a project called "
        "“Recovered” so you can refile them."};
    return report;
}

// A page with the controls the walkthrough points at, as the window marks them.
QWidget* tourPage(QWidget* window, const SnapshotContext& context, Page** pageOut) {
    // The caller needs two widgets from here: the page, which the walkthrough is built on and
    // searched for targets, goes out through `pageOut`, and the scrolled content is the return
    // value. `pageOut` is written without a test, so it must not be null.
    Page* page = plainPage(window);
    *pageOut = page;
    Box* content = scrollingContent(page);
    const Tokens& t = context.tokens;
    auto* column = new QVBoxLayout(content);
    const int side = qRound(t.px(2));
    column->setContentsMargins(side, qRound(t.px(2.5)), side, side);
    column->setSpacing(qRound(t.px(1)));

    // This row has no parent yet. The label and buttons put into it become children of `content`
    // when addLayout() joins the row to `column`, which is what gives them an owner.
    auto* controls = new QHBoxLayout;
    controls->addWidget(
        new Label(QStringLiteral("Hourglen"), TextStyle::display(TextSize::XXLarge).withWeight(500)));
    controls->addStretch();
    auto* addTime = new Button(ButtonKind::Link, QStringLiteral("Add time"));
    addTime->setGlyph(Icon::Plus);
    // The names given to setTarget() are the link to the walkthrough: findTarget() looks a step's
    // control up by such a name. They are plain strings, so a change on one side alone is not
    // caught by the compiler.
    setTarget(addTime, QStringLiteral("add-time"));
    auto* compact = new Button(ButtonKind::NavIcon);
    compact->setGlyph(Icon::CompactToggle);
    // The button shows an icon and no text, so this name is what a screen reader has to announce.
    compact->setAccessibleName(QStringLiteral("Shrink to the small always-on-top window"));
    setTarget(compact, QStringLiteral("compact"));
    auto* settings = new Button(ButtonKind::Link, QStringLiteral("Settings"));
    settings->setGlyph(Icon::Settings);
    setTarget(settings, QStringLiteral("settings"));
    controls->addWidget(addTime);
    controls->addWidget(compact);
    controls->addWidget(settings);
    column->addLayout(controls);
    column->addWidget(new Rule(Rule::Weight::Heavy));

    auto* hero = new Surface(SurfaceLook::card());
    auto* heroColumn = new QVBoxLayout(hero);
    heroColumn->addWidget(new Label(QStringLiteral("Nothing running"), TextStyle::smallCaps()));
    heroColumn->addWidget(new Label(QStringLiteral("Tap a task below to start the clock."),
                                    TextStyle::display(TextSize::Large, ColorRole::InkMute).withItalic()));
    // Keeps the card from shrinking to the height of its two lines of text, so the walkthrough has
    // a larger area to point at.
    hero->setMinimumHeight(qRound(t.px(6)));
    setTarget(hero, QStringLiteral("hero"));
    column->addWidget(hero);

    auto* projects = new Section(QStringLiteral("I"), QStringLiteral("Projects"));
    auto* projectBox = new Box;
    auto* projectColumn = new QVBoxLayout(projectBox);
    projectColumn->setContentsMargins(0, 0, 0, 0);
    auto* newProject = new TextField;
    newProject->setPlaceholderText(QStringLiteral("Add a new project"));
    setTarget(newProject, QStringLiteral("add-project"));
    projectColumn->addWidget(newProject);
    projects->setContent(projectBox);
    column->addWidget(projects);

    auto* plan = new Section(QStringLiteral("III"), QStringLiteral("This week's plan"));
    plan->setNote(QStringLiteral("w/c 5 October"));
    plan->setContent(new EmptyNote(QStringLiteral("Nothing planned for this week yet.")));
    plan->setTarget(QStringLiteral("plan"));
    column->addWidget(plan);
    // Takes up the spare height at the bottom, so the sections stay together at the top in a tall
    // window.
    column->addStretch(1);
    return content;
}

// The real window on the ledger given, at a moment that stands still, with an update
// service that answers when told.
struct WindowScene {
    // The App is handed the addresses of `clock` and `updates`, and the repository's lambda holds
    // `this`. The scene must therefore stay at one address and outlive the App, which is why
    // windowScene() makes it on the heap and never copies it.
    FakeClock clock;
    FakeUpdateService updates;
    // Not deleted by the scene: the App is made with the window as its last argument, and the
    // views use this pointer to drive it after start().
    App* app = nullptr;

    WindowScene(QWidget* window, const SnapshotContext& context, Db db)
        : clock(context.now) {
        // The repository reads its time from the same clock as the App, so both see context.now.
        // The ledger is saved into it before the App exists, so it is already there when start()
        // runs.
        auto repository = std::make_shared<MemoryRepository>([this] { return clock.now(); });
        (void)repository->save(db);
        app = new App({repository, &clock, &clock, nullptr, &updates, nullptr, "2.3.10", {}}, window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(app->view());
        app->start();
        clock.advance(0);
    }
};

// Builds the scene that the three "window-" views share. The caller gets a pointer to use while
// the window lives, and must not delete it.
WindowScene* windowScene(QWidget* window, const SnapshotContext& context, Db db) {
    auto* scene = new WindowScene(window, context, std::move(db));
    // Made after the controller, so the clock and the service outlive it.
    auto* holder = new QObject(window);
    // This is the one place that frees the scene. The holder is a child of the window, and QObject
    // deletes children in the order they were added, so a holder made earlier would take the clock
    // away while the App could still use it.
    QObject::connect(holder, &QObject::destroyed, [scene] { delete scene; });
    return scene;
}

// Edits a copy, because the ledger behind `db` is shared with the context and other holders would
// see a change made in place. `db` must not be null, since it is dereferenced at once.
Db withSettings(const Db& db, const std::function<void(Settings&)>& edit) {
    auto copy = std::make_shared<Database>(*db);
    edit(copy->settings);
    return copy;
}

} // namespace

// Called once by main before the command line is parsed. It only stores the builders; the one
// chosen runs later. Builders that return a sheet's body let "auto" height fit the window to it,
// while those that return null keep the height the window has. A builder refuses its arguments by
// setting `error`, which main tests before it renders.
void registerSettingsViews(SnapshotRegistry& registry) {
    registry.add(QStringLiteral("window-sheet"),
                 {QStringLiteral("one of these sheets over the real window: settings, start-again, glossary, "
                                 "whats-new, import-report"),
                  [](QWidget* window, const SnapshotContext& context, QString* error) -> QWidget* {
                      const QString which = context.arguments.value(0, QStringLiteral("settings"));
                      // The walkthrough is marked as seen so that it does not open by itself and
                      // cover the sheet asked for. The change is made on a copy, so context.db
                      // keeps its own value.
                      WindowScene* scene = windowScene(
                          window, context,
                          withSettings(context.db, [](Settings& s) { s.walkthroughSeen = true; }));
                      App* app = scene->app;
                      if (which == QStringLiteral("settings"))
                          app->sheets().openSettings();
                      else if (which == QStringLiteral("start-again"))
                          app->sheets().openStartAgain();
                      else if (which == QStringLiteral("glossary"))
                          app->sheets().openGlossary();
                      else if (which == QStringLiteral("whats-new"))
                          app->sheets().openWhatsNew();
                      else if (which == QStringLiteral("import-report"))
                          app->sheets().openImportReport(sampleReport());
                      else
                          *error = QStringLiteral("no such sheet: %1").arg(which);
                      // Reached for an unknown name as well: the window has been built by then,
                      // but main sees the error and stops before drawing.
                      return nullptr;
                  }});
    registry.add(QStringLiteral("window-tour"),
                 {QStringLiteral("the walkthrough over the real window [step 1-8] [empty: a new ledger]"),
                  [](QWidget* window, const SnapshotContext& context, QString* error) -> QWidget* {
                      bool ok = true;
                      // The step has to come first: "window-tour 3 empty" works, while
                      // "window-tour empty" tries to read "empty" as a number and is refused. With
                      // no argument at all the step is 1.
                      const int step = context.arguments.value(0, QStringLiteral("1")).toInt(&ok);
                      if (!ok || step < 1 || step > TOUR_STEP_COUNT) {
                          *error = QStringLiteral("the step is 1 to 8");
                          return nullptr;
                      }
                      const bool empty = context.arguments.contains(QStringLiteral("empty"));
                      Db db = empty ? emptyDatabase(context.now)
                                    : withSettings(context.db, [](Settings& s) { s.walkthroughSeen = true; });
                      WindowScene* scene = windowScene(window, context, db);
                      // The window gets its size and a round of events before the walkthrough is
                      // opened, because the walkthrough measures controls, and these have no final
                      // positions until the layouts have run.
                      window->resize(context.size);
                      window->show();
                      QApplication::processEvents();
                      // On an empty ledger the walkthrough is not opened here: the code below
                      // looks for the one the App has opened on its own for a new ledger. For
                      // other ledgers it was marked as seen, so it has to be asked for.
                      if (!empty)
                          scene->app->sheets().openWalkthrough();
                      auto* tour = scene->app->sheets().host().as<Walkthrough>(Overlay::Walkthrough);
                      // The walkthrough starts on step 1, so step 3 takes two calls of next(). The
                      // test of `tour` covers the case where none is open.
                      for (int i = 1; i < step && tour; ++i)
                          tour->next();
                      QApplication::processEvents();
                      // Measured again after the events above, so the highlight matches where the
                      // controls ended up.
                      if (tour)
                          tour->remeasure();
                      return nullptr;
                  }});
    registry.add(
        QStringLiteral("window-update"),
        {QStringLiteral("the update banner over the real window [running]"),
         [](QWidget* window, const SnapshotContext& context, QString*) -> QWidget* {
             WindowScene* scene = windowScene(
                 window, context, withSettings(context.db, [](Settings& s) { s.walkthroughSeen = true; }));
             // "running" needs a project to start work on. On a ledger with none it is ignored,
             // since front() on an empty list is undefined. The work starts before the offer
             // arrives, so the banner appears with the clock already going.
             if (context.arguments.contains(QStringLiteral("running")) && !context.db->projects.empty())
                 scene->app->actions().startWork(context.db->projects.front().id, std::nullopt);
             // The order matters: the fake service answers only when told, so there has to be a
             // check under way before answerOffer() can reply to it.
             scene->app->updater()->check(false);
             scene->updates.answerOffer("2.4.0");
             return nullptr;
         }});
    // The first two arguments are read by position, the status and then the update, while "saved"
    // and "no-updates" are found anywhere. So "settings waiting failed saved" sets all three.
    // "settings saved" works as well: "saved" is no status, so the status falls back to waiting,
    // the update is idle and the saved line is shown.
    registry.add(QStringLiteral("settings"),
                 {QStringLiteral("the settings sheet [status: off|quiet|inactive|no-day|snoozed|due|waiting] "
                                 "[update: idle|checking|available|downloading|failed|latest] [saved] "
                                 "[no-updates]"),
                  [](QWidget* window, const SnapshotContext& context, QString*) -> QWidget* {
                      Page* page = plainPage(window);
                      auto* sheet = new SettingsSheet(page);
                      Database db = *context.db;
                      const QString status = context.arguments.value(0, QStringLiteral("waiting"));
                      // The status alone would leave the ledger saying that nudges are on, so the
                      // setting is changed too and the sheet's parts agree. `db` is a full copy,
                      // so the context's ledger is not touched.
                      if (status == QStringLiteral("off"))
                          db.settings.nudge.enabled = false;
                      sheet->setDatabase(std::make_shared<const Database>(std::move(db)));
                      sheet->setNudgeStatus(statusNamed(status, context.now));
                      sheet->setVersion(QStringLiteral("2.3.10"));
                      sheet->setUpdateState(updateNamed(context.arguments.value(1)));
                      // A build with no update server or key.
                      if (context.arguments.contains(QStringLiteral("no-updates")))
                          sheet->setUpdatesOffered(false);
                      if (context.arguments.contains(QStringLiteral("saved")))
                          sheet->showSaveLine(
                              QStringLiteral("Saved hourglen-backup-2026-10-08.json in Documents."));
                      return openSheet(sheet);
                  }});
    registry.add(QStringLiteral("start-again"),
                 {QStringLiteral("the start again sheet over the ledger [empty] [typed] [saved]"),
                  [](QWidget* window, const SnapshotContext& context, QString*) -> QWidget* {
                      Page* page = plainPage(window);
                      const bool empty = context.arguments.contains(QStringLiteral("empty"));
                      // "empty" shows the sheet over a ledger that has already been started again,
                      // made from the given one by the domain's own function rather than by hand.
                      const Db db = empty ? hourglen::startAgain(context.db, context.now) : context.db;
                      auto* sheet = new StartAgainSheet(ledgerSummary(*db, context.now), page);
                      // findChild returns null when the sheet has no such field; "typed" then does
                      // nothing.
                      if (context.arguments.contains(QStringLiteral("typed")) &&
                          sheet->findChild<TextField*>("phraseField"))
                          sheet->findChild<TextField*>("phraseField")->setText(QStringLiteral("Start again"));
                      if (context.arguments.contains(QStringLiteral("saved")))
                          sheet->showBackupLine(
                              QStringLiteral("Saved hourglen-backup-2026-10-08.json in Documents."));
                      return openSheet(sheet);
                  }});
    registry.add(QStringLiteral("import-report"),
                 {QStringLiteral("the report of a first-generation import"),
                  [](QWidget* window, const SnapshotContext&, QString*) -> QWidget* {
                      return openSheet(new ImportReportSheet(sampleReport(), plainPage(window)));
                  }});
    registry.add(QStringLiteral("whats-new"),
                 {QStringLiteral("what's new, from the bundled release notes"),
                  [](QWidget* window, const SnapshotContext&, QString*) -> QWidget* {
                      return openSheet(new WhatsNew(QStringLiteral("2.3.10"), plainPage(window)));
                  }});
    registry.add(QStringLiteral("glossary"),
                 {QStringLiteral("how it fits together"),
                  [](QWidget* window, const SnapshotContext&, QString*) -> QWidget* {
                      return openSheet(new Glossary(plainPage(window)));
                  }});
    // Unlike "window-tour", this runs on a page built by tourPage(), with no App behind it, so the
    // walkthrough's progress is supplied by hand. "none" hides the control that the step points
    // at, to show the step without a target.
    registry.add(QStringLiteral("walkthrough"),
                 {QStringLiteral("the walkthrough over a page of its targets [step 1-8] [none: no target]"),
                  [](QWidget* window, const SnapshotContext& context, QString* error) -> QWidget* {
                      Page* page = nullptr;
                      QWidget* content = tourPage(window, context, &page);
                      bool ok = true;
                      const int step = context.arguments.value(0, QStringLiteral("1")).toInt(&ok);
                      if (!ok || step < 1 || step > TOUR_STEP_COUNT) {
                          *error = QStringLiteral("the step is 1 to 8");
                          return nullptr;
                      }
                      // Static because the walkthrough is still in the window after this function
                      // returns, and a local clock would be gone by then. It also outlives the
                      // window, which is a local of main.
                      static FakeClock clock;
                      // The progress given below grows with the step: step 2 gets {1, 0, false},
                      // step 3 gets {1, 2, false}, and step 4 onwards gets {1, 2, true}.
                      auto* tour = new Walkthrough(page, clock);
                      // Done steps show "Next"; step 2 on a ledger with no task waits.
                      TourSnapshot snapshot{1, step > 2 ? 2 : 0, step > 3};
                      window->resize(context.size);
                      window->show();
                      QApplication::processEvents();
                      tour->start(snapshot);
                      for (int i = 1; i < step; ++i)
                          tour->next();
                      // Steps are counted from 1 on the command line and from 0 in stepAt(), so
                      // step 3 hides the target of stepAt(2).
                      if (context.arguments.contains(QStringLiteral("none")))
                          if (QWidget* target =
                                  findTarget(page, QString::fromUtf8(stepAt(step - 1).target.data())))
                              target->hide();
                      // Has to follow the hiding above, or the walkthrough would keep the place it
                      // measured while the target was still visible.
                      tour->remeasure();
                      (void)content;
                      return nullptr;
                  }});
    registry.add(QStringLiteral("update-banner"),
                 {QStringLiteral("the update banner [available|running|downloading|ready|failed|latest]"),
                  [](QWidget* window, const SnapshotContext& context, QString*) -> QWidget* {
                      Page* page = plainPage(window);
                      const QString which = context.arguments.value(0, QStringLiteral("available"));
                      auto* banner = new UpdateBanner(page);
                      // "running" is not an update state but the "available" one with work going
                      // on, so it is translated before the lookup: "running" gives the available
                      // state and true, "ready" gives the ready state and false.
                      const bool running = which == QStringLiteral("running");
                      banner->setState(updateNamed(running ? QStringLiteral("available") : which), running);
                      return nullptr;
                  }});
}

} // namespace hourglen::ui::snapshot
