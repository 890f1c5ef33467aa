#pragma once

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include "core/NudgeWatch.h"
#include "core/StoredMillis.h"
#include "store/MemoryRepository.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "ui/controller/App.h"
#include "ui/views/compact/Compact.h"
#include "ui/views/main/MainView.h"
#include "ui/views/plan/Plan.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <memory>

namespace hourglen::testing {

/// Runs the whole test program in London time (call from initTestCase).
inline void useLondonTime() {
    ::setenv("TZ", "Europe/London", 1);
    reloadTimeZone();
}

/// The page's state together with what the open sheets are about, as the sheets say it.
struct ViewState : ui::PageState {
    std::optional<Entry> editingEntry; ///< a copy taken when the editor opened
    ui::AddTimeState addingTime;
    std::variant<std::monostate, Project, Task> confirmDelete;
    std::optional<MigrationReport> importReport;
};

/// The real window offscreen on a small ledger, with a clock that moves only when told, a
/// shell that records its calls and a store in memory.
class AppHarness {
public:
    /// Thursday 8 October 2026, 14:30 in London.
    static Millis defaultNow() { return at(2026, 10, 8, 14, 30); }

    explicit AppHarness(Db db, Millis now = defaultNow(), std::optional<Millis> lastCheck = std::nullopt,
                        UpdateService* updates = nullptr)
        : clock(now)
        , repository(std::make_shared<MemoryRepository>([this] { return clock.now(); })) {
        if (db)
            (void)repository->save(db);
        if (lastCheck)
            writeStoredMillis(*repository->items(), LAST_NUDGE_AT_KEY, *lastCheck);
        app = std::make_unique<ui::App>(
            ui::App::Services{repository, &clock, &clock, &shell, updates, nullptr, "2.3.10", {}});
        view()->resize(880, 1000);
        view()->show();
        app->start();
        clock.advance(0);
        QApplication::processEvents();
    }

    ui::MainView* view() const { return app->view(); }
    /// The week's plan and the compact widget, which live in the page.
    ui::PlanList* plan() const { return view()->findChild<ui::PlanList*>(); }
    ui::Compact* widget() const { return view()->findChild<ui::Compact*>(); }

    /// The page's state and what the open sheets are about.
    ViewState viewState() const {
        ViewState state;
        static_cast<ui::PageState&>(state) = app->pageState();
        state.editingEntry = app->sheets().editingEntry();
        state.addingTime = app->sheets().addingTime();
        state.confirmDelete = app->sheets().deleteTarget();
        state.importReport = app->sheets().importReport();
        return state;
    }

    /// Makes the window active so keys and the focus behave as on a desktop.
    void activate() {
        view()->activateWindow();
        if (!QTest::qWaitForWindowActive(view()))
            qFatal("the window never became active");
    }

    /// Moves time on, running every timer that falls due, then lets the views settle.
    void advance(Millis ms) {
        clock.advance(ms);
        QApplication::processEvents();
    }

    /// Presses a key where the keyboard would deliver it: the focused widget, else the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : view(), key, modifiers);
        QApplication::processEvents();
    }

    /// The button under the page (or a sheet) spoken as `name`, or null.
    template <class T = QAbstractButton> T* button(const QString& name) const {
        for (T* b : view()->findChildren<T*>())
            if (b->accessibleName() == name && b->isVisible())
                return b;
        for (T* b : view()->findChildren<T*>())
            if (b->text() == name && b->isVisible())
                return b;
        return nullptr;
    }

    /// What the store holds now (after any waiting save).
    Db stored() {
        auto loaded = repository->load();
        return loaded.ok() ? loaded.value() : nullptr;
    }

    FakeClock clock;
    FakeShell shell;
    std::shared_ptr<MemoryRepository> repository;
    std::unique_ptr<ui::App> app;
};

} // namespace hourglen::testing
