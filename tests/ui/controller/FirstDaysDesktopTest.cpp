#include "shell/XDesktop.h"

#include "core/NudgeWatch.h"
#include "core/StoredMillis.h"
#include "domain/time.h"
#include "shell/QtShell.h"
#include "store/Repository.h"
#include "store/SqliteKeyValueStore.h"
#include "support/FakeClock.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"
#include "ui/controller/App.h"
#include "ui/views/main/MainView.h"
#include "ui/views/main/ProjectList.h"
#include "ui/views/settings/Settings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

Millis today(int hour, int minute = 0) {
    return at(2026, 10, 8, hour, minute);
}

/// Three projects, the first with two tasks, and three of today's entries; with `running`,
/// a fourth entry still running.
Db ledger(bool running = false) {
    std::vector<Entry> entries = {entryOn("e1", "p_client", Id("t_review"), today(9), today(10)),
                                  entryOn("e2", "p_admin", std::nullopt, today(10), today(11)),
                                  entryOn("e3", "p_client", Id("t_invoice"), today(11), today(12))};
    if (running)
        entries.push_back(entryOn("e_run", "p_client", Id("t_review"), today(13), std::nullopt));
    return makeDb(
        {makeProject("p_client", "Client work"), makeProject("p_admin", "Admin"),
         makeProject("p_garden", "Garden")},
        {makeTask("t_review", "p_client", "Design review"), makeTask("t_invoice", "p_client", "Invoices")},
        std::move(entries));
}

bool holds(const Db& db, const QString& kind, const std::string& id) {
    if (kind == "entry")
        return db->entries.findWhere([&](const Entry& e) { return e.id == id; }) != nullptr;
    if (kind == "task")
        return db->tasks.findWhere([&](const Task& t) { return t.id == id; }) != nullptr;
    return db->projects.findWhere([&](const Project& p) { return p.id == id; }) != nullptr;
}

/// Lets the program handle what the X server has sent, until `done` or two seconds.
template <class Done> bool settle(Done done) {
    QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return done();
}

/// The program as it runs on a desktop: the shell's window, with its tray icon, holding the
/// views over a ledger in an SQLite store of its own, on the test's X server. Only the clock
/// is the test's, so that the day is always the same.
class Session {
public:
    explicit Session(const XDesktop& desktop, Db db, std::optional<Millis> lastCheck = std::nullopt)
        : m_x(desktop.display())
        , clock(today(14, 30)) {
        m_file = m_dir.filePath(QStringLiteral("ledger.sqlite")).toStdString();
        repository = open();
        (void)repository->save(db);
        writeStoredMillis(*repository->items(), LAST_NUDGE_AT_KEY, lastCheck.value_or(clock.now()));
        shell = std::make_unique<QtShell>(PlatformServices{});
        app = std::make_unique<App>(
            App::Services{repository, &clock, &clock, shell.get(), nullptr, nullptr, "2.3.10", {}});
        shell->mainWindow()->setCentralWidget(app->view());
        shell->mainWindow()->resize(900, 700);
        app->start();
        clock.advance(0);
        shell->mainWindow()->show();
    }

    /// Waits for the window and clicks into it, as a person starting to work would.
    bool ready() {
        QWidget* window = shell->mainWindow();
        if (!QTest::qWaitForWindowExposed(window) || !settle([&] { return app->loaded(); }))
            return false;
        // On the masthead's words, which do nothing when clicked and are always in sight.
        const QPoint words = onScreen(view()->findChild<Label*>("issueLine"));
        m_x.click(words.x(), words.y(), 1);
        return QTest::qWaitForWindowActive(window);
    }

    MainView* view() const { return app->view(); }

    /// Presses and releases a key on the keyboard the X server has.
    void key(xcb_keysym_t sym, std::uint8_t modifier = 0) {
        const std::uint8_t code = keycodeOf(sym);
        if (modifier)
            m_x.key(modifier, true);
        m_x.key(code, true);
        m_x.key(code, false);
        if (modifier)
            m_x.key(modifier, false);
    }
    std::uint8_t shiftKey() { return m_x.modifierKey(XCB_MAP_INDEX_SHIFT); }

    /// Tabs, key by key, until `target` has the focus.
    bool tabTo(QWidget* target) {
        for (int i = 0; i < 300; ++i) {
            if (QApplication::focusWidget() == target)
                return true;
            QWidget* before = QApplication::focusWidget();
            key(XK_TAB);
            if (!settle([&] { return QApplication::focusWidget() != before; }))
                return false; // the keys do not reach the window
        }
        return false;
    }

    /// A click of the left button in the middle of `w`, through the X server.
    void click(QWidget* w) {
        const QPoint centre = onScreen(w);
        m_x.click(centre.x(), centre.y(), 1);
    }
    /// Turns the wheel over `w`, one notch away from the person (down the page) per step.
    void wheelDown(QWidget* w, int notches) {
        const QPoint centre = onScreen(w);
        for (int i = 0; i < notches; ++i)
            m_x.click(centre.x(), centre.y(), 5);
    }

    /// What another opening of the same store reads, after the program wrote what waits.
    Db stored() {
        app->flush();
        auto loaded = open()->load();
        return loaded.ok() ? loaded.value() : nullptr;
    }

    /// The visible button spoken as `name` (its words when it has no name), the n-th of them.
    QAbstractButton* button(const QString& name, int n = 0) const {
        for (QAbstractButton* b : view()->findChildren<QAbstractButton*>())
            if ((b->accessibleName() == name || b->text() == name) && b->isVisible() && n-- == 0)
                return b;
        return nullptr;
    }

private:
    static constexpr xcb_keysym_t XK_TAB = 0xff09;

    std::shared_ptr<Repository> open() {
        std::shared_ptr<KeyValueStore> store =
            SqliteKeyValueStore::open(m_file, SqliteKeyValueStore::Mode::ReadWrite).store;
        return createRepository(store, [this] { return clock.now(); });
    }

    /// The middle of `w` on the screen, as the X server places its window (the window
    /// manager's frame moves it after Qt last heard).
    QPoint onScreen(QWidget* w) {
        const QPoint local = w->mapTo(w->window(), w->rect().center());
        auto* r = xcb_translate_coordinates_reply(
            m_x.get(),
            xcb_translate_coordinates(m_x.get(), xcb_window_t(w->window()->winId()), m_x.root(),
                                      std::int16_t(local.x()), std::int16_t(local.y())),
            nullptr);
        QPoint at = r ? QPoint(r->dst_x, r->dst_y) : w->mapToGlobal(w->rect().center());
        std::free(r);
        return at;
    }

    std::uint8_t keycodeOf(xcb_keysym_t sym) {
        const xcb_setup_t* setup = xcb_get_setup(m_x.get());
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* r = xcb_get_keyboard_mapping_reply(
            m_x.get(), xcb_get_keyboard_mapping(m_x.get(), setup->min_keycode, std::uint8_t(count)), nullptr);
        std::uint8_t code = 0;
        if (r) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
            for (int i = 0; i < count * r->keysyms_per_keycode && !code; ++i)
                if (syms[i] == sym)
                    code = std::uint8_t(setup->min_keycode + i / r->keysyms_per_keycode);
            std::free(r);
        }
        return code;
    }

    XConnection m_x;
    QTemporaryDir m_dir;
    std::string m_file;

public:
    FakeClock clock;
    std::shared_ptr<Repository> repository;
    std::unique_ptr<QtShell> shell;
    std::unique_ptr<App> app;
};

constexpr xcb_keysym_t XK_RETURN = 0xff0d;

} // namespace

// The window on a real X desktop (Xvfb, openbox, trayer), driven by the X server's own
// keyboard and mouse: what the offscreen tests cannot show about the focus.
class FirstDaysDesktopTest : public QObject {
    Q_OBJECT

public:
    explicit FirstDaysDesktopTest(XDesktop& desktop)
        : m_desktop(desktop) {}

private:
    XDesktop& m_desktop;

private slots:
    void initTestCase() {
        ::setenv("TZ", "Europe/London", 1);
        reloadTimeZone();
    }
    void init() {
        if (!m_desktop.ready())
            QSKIP(m_desktop.failure());
    }

    // The keyboard takes the focus to a row's control, and the row goes: the program lives
    // on (under the sanitizers), the store no longer holds the item, and the focus is on the
    // same control of the row in its place.
    void deletingWhatHoldsTheFocus_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("confirm"); // the sheet's button that carries it out, if any
        QTest::addColumn<bool>("byKey");      // Enter rather than a click
        QTest::addColumn<QString>("heir");
        QTest::newRow("an entry, by its row's bin") << "entry"
                                                    << "e3"
                                                    << "Delete this entry"
                                                    << "" << false << "Delete this entry";
        QTest::newRow("an entry, from the editor") << "entry"
                                                   << "e3"
                                                   << "Edit this entry"
                                                   << "Delete" << false << "Edit this entry";
        QTest::newRow("a task") << "task"
                                << "t_review"
                                << "Delete Design review"
                                << "Delete" << true << "Delete Invoices";
        QTest::newRow("a project") << "project"
                                   << "p_admin"
                                   << "Delete Admin"
                                   << "Delete" << false << "Delete Garden";
    }
    void deletingWhatHoldsTheFocus() {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, control);
        QFETCH(QString, confirm);
        QFETCH(bool, byKey);
        QFETCH(QString, heir);
        Session s(m_desktop, ledger());
        QVERIFY(s.ready());
        s.click(s.button("Expand Client work"));
        QVERIFY(settle([&] { return s.button("Delete Design review") != nullptr; }));
        QScrollBar* page = s.view()->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();

        QAbstractButton* first = s.button(control);
        QVERIFY(first);
        QPointer<QWidget> row = first->parentWidget();
        QVERIFY(s.tabTo(first));
        const int scrolled = page->value();
        if (byKey)
            s.key(XK_RETURN);
        else
            s.click(first);
        if (!confirm.isEmpty()) {
            QVERIFY(settle([&] { return s.button(confirm) && s.button(confirm) != first; }));
            QAbstractButton* carry = s.button(confirm);
            QVERIFY(s.tabTo(carry));
            if (byKey)
                s.key(XK_RETURN);
            else
                s.click(carry);
        }
        QVERIFY(settle([&] { return !row; }));
        QVERIFY(!holds(s.app->db(), kind, id.toStdString()));
        QVERIFY(!holds(s.stored(), kind, id.toStdString()));
        QVERIFY(
            settle([&] { return QApplication::focusWidget() && QApplication::focusWidget()->isVisible(); }));
        QCOMPARE(QApplication::focusWidget()->accessibleName(), heir);
        QCOMPARE(page->value(), scrolled);
        QVERIFY(s.shell->mainWindow()->isVisible());
    }

    // "Yes, still on it" pressed from the keyboard: the card goes, the focus is on the
    // running timer, the page has not moved, and the totals' rows are rebuilt around nothing
    // that holds the focus.
    void answeringTheTimeCheckLeavesTheFocusOnTheTimer() {
        Session s(m_desktop, ledger(true), today(14, 10));
        QVERIFY(s.ready());
        QVERIFY(s.view()->findChild<NudgeCard*>("nudgeCard")->isVisible());
        QScrollBar* page = s.view()->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        QAbstractButton* yes = s.button("Yes, still on it");
        QVERIFY(s.tabTo(yes));
        const int scrolled = page->value();
        s.key(XK_RETURN);
        QVERIFY(settle([&] { return !s.view()->findChild<NudgeCard*>("nudgeCard")->isVisible(); }));
        s.clock.advance(60'000);
        QVERIFY(settle([&] { return QApplication::focusWidget() == s.view()->findChild<Hero*>("hero"); }));
        QCOMPARE(page->value(), scrolled);
        QVERIFY(findRunning(s.stored()->entries));
    }

    // The wheel turned over a drop-down in the settings, on its way down the sheet, changes
    // nothing and keeps scrolling.
    void theWheelScrollsTheSettingsPastTheirDropDowns() {
        Session s(m_desktop, ledger());
        QVERIFY(s.ready());
        s.click(s.view()->findChild<Button*>("settingsButton"));
        SettingsSheet* sheet = nullptr;
        QVERIFY(settle([&] {
            sheet = s.app->sheets().host().as<SettingsSheet>(Overlay::Settings);
            return sheet && sheet->isVisible();
        }));
        DropDown* weekStart = sheet->weekStartChoice();
        QScrollArea* body = nullptr;
        for (QScrollArea* area : sheet->findChildren<QScrollArea*>())
            if (area->isAncestorOf(weekStart))
                body = area;
        QVERIFY(body);
        body->ensureWidgetVisible(weekStart);
        QVERIFY(settle(
            [&] { return weekStart->visibleRegion().boundingRect().contains(weekStart->rect().center()); }));
        const int chosen = weekStart->currentIndex();
        const int scrolled = body->verticalScrollBar()->value();
        s.wheelDown(weekStart, 2);
        QVERIFY(settle([&] { return body->verticalScrollBar()->value() > scrolled; }));
        QCOMPARE(weekStart->currentIndex(), chosen);
        QCOMPARE(s.stored()->settings.weekStartsOn, ledger()->settings.weekStartsOn);
    }
};

int main(int argc, char** argv) {
    // The display and its window manager must exist before the application connects.
    XDesktop desktop(true);
    if (desktop.ready()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Without a session bus Qt draws the icon through the XEmbed tray that trayer is.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    FirstDaysDesktopTest test(desktop);
    return QTest::qExec(&test, argc, argv);
}

#include "FirstDaysDesktopTest.moc"
