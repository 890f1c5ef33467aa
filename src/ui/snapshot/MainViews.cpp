/*
 * Draws the application's main window, alone or with one of its sheets open, from a given ledger
 * and a fixed time. MainScene saves the ledger, seeds the stored values, then builds and starts
 * the App, and only after that applies the options that act on a running controller. sceneOf ties
 * the scene's life to the window, and the two registered views choose what to show.
 */
#include "SnapshotRegistry.h"

#include "core/NudgeWatch.h"
#include "core/StoredMillis.h"
#include "domain/catalogue.h"
#include "store/MemoryRepository.h"
#include "support/FakeClock.h"
#include "ui/controller/App.h"
#include "ui/views/main/MainView.h"

#include <QVBoxLayout>

namespace hourglen::ui::snapshot {

namespace {

// The real window on the ledger given, at the moment given: the controller with a clock
// that stands still, a store in memory and no shell.
struct MainScene {
    // The App and the repository's time function both refer to this member, so the scene must stay
    // at one address and outlive them.
    FakeClock clock;
    App* app = nullptr;

    MainScene(QWidget* window, const SnapshotContext& context, const QStringList& options)
        : clock(context.now) {
        // The ledger and stored values go in before the App is made, so they are already there
        // when it starts.
        auto repository = std::make_shared<MemoryRepository>([this] { return clock.now(); });
        (void)repository->save(context.db);
        auto items = repository->items();
        // A time check waiting since twenty minutes ago, or after a long silence.
        if (options.contains(QStringLiteral("check")))
            writeStoredMillis(*items, LAST_NUDGE_AT_KEY, context.now - 20 * MINUTE);
        // Writes the same key as "check" and comes later, so with both options this value is the
        // one that stays. At 14:45 it would be 11:35.
        if (options.contains(QStringLiteral("gap")))
            writeStoredMillis(*items, LAST_NUDGE_AT_KEY, context.now - 3 * HOUR - 10 * MINUTE);
        // The window is the App's parent and deletes it; the scene keeps only a plain pointer. The
        // one clock fills two of the App's parameters.
        app = new App({repository, &clock, &clock, nullptr, nullptr, nullptr}, window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(app->view());
        app->start();
        clock.advance(0);
        if (options.contains(QStringLiteral("notice")))
            app->setNotice(QStringLiteral("Entry split in two."));
        if (options.contains(QStringLiteral("expand")))
            for (const Project& p : app->db()->projects)
                if (!p.archived)
                    app->actions().toggleExpanded(p.id);
        // The widget's shape, drawn in whatever size the window was given (--width 280).
        if (options.contains(QStringLiteral("compact")))
            app->holder().apply([](const Db& db, Millis now) {
                return updateSettings(db, SettingsPatch{.compact = true}, now);
            });
    }
};

MainScene* sceneOf(QWidget* window, const SnapshotContext& context, const QStringList& options) {
    auto* scene = new MainScene(window, context, options);
    // Made after the controller, so the clock outlives it as the window is taken down.
    auto* holder = new QObject(window);
    // A QObject deletes its children in the order they were added, so the App goes first. The
    // holder follows, and its destroyed signal frees the scene with the clock.
    QObject::connect(holder, &QObject::destroyed, [scene] { delete scene; });
    return scene;
}

// The pointer leads into the given ledger and is valid only as long as that ledger lives. Null
// means there is no project that is not archived.
const Project* firstProject(const Database& db) {
    for (const Project& p : db.projects)
        if (!p.archived)
            return &p;
    return nullptr;
}

} // namespace

void registerMainViews(SnapshotRegistry& registry) {
    registry.add(QStringLiteral("main"),
                 {QStringLiteral("the main window on the ledger [check|gap] [notice] [expand] [compact]"),
                  [](QWidget* window, const SnapshotContext& context, QString*) -> QWidget* {
                      MainScene* scene = sceneOf(window, context, context.arguments);
                      return scene->app->view()->findChild<QWidget*>("pageContent");
                  }});
    registry.add(
        QStringLiteral("sheet"),
        {QStringLiteral("a sheet over the main window: delete-project, delete-empty, delete-task, editor, "
                        "add-time, fill-gap or analysis"),
         [](QWidget* window, const SnapshotContext& context, QString* error) -> QWidget* {
             const QString which = context.arguments.value(0, QStringLiteral("delete-project"));
             // No options are passed on, so a sheet view starts without a seeded time check or
             // notice.
             MainScene* scene = sceneOf(window, context, {});
             App* app = scene->app;
             const Project* project = firstProject(*app->db());
             // Each branch checks the name together with the data its sheet needs. A known name
             // can therefore end in the error as well: "editor" on a ledger without entries
             // reports no such sheet here.
             if (which == QStringLiteral("delete-project") && project) {
                 app->sheets().openDeleteProject(project->id);
             } else if (which == QStringLiteral("delete-empty")) {
                 // The ledger is read again after the project is added, and back() relies on new
                 // projects going to the end of the list.
                 app->actions().addProject("A project with nothing tracked");
                 app->sheets().openDeleteProject(app->db()->projects.back().id);
             } else if (which == QStringLiteral("delete-task") && !app->db()->tasks.empty()) {
                 app->sheets().openDeleteTask(app->db()->tasks.front().id);
             } else if (which == QStringLiteral("editor") && !app->db()->entries.empty()) {
                 app->sheets().openEntryEditor(app->db()->entries.front());
             } else if (which == QStringLiteral("add-time")) {
                 app->sheets().openAddTime();
             } else if (which == QStringLiteral("fill-gap") && !app->page().figures().coverage.gaps.empty()) {
                 app->sheets().openAddTime(app->page().figures().coverage.gaps.front());
             } else if (which == QStringLiteral("analysis") && !app->db()->entries.empty()) {
                 app->sheets().openAnalysis();
             } else {
                 *error = QStringLiteral(
                              "no such sheet here: %1 (delete-project, delete-empty, delete-task, editor, "
                              "add-time, fill-gap, analysis)")
                              .arg(which);
                 return nullptr;
             }
             // The sheet covers the window: its height stays as asked.
             return nullptr;
         }});
}

} // namespace hourglen::ui::snapshot
