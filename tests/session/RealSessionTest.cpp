#include "session/RealSession.h"
#include "session/Accessible.h"
#include "session/DesktopFakes.h"
#include "session/HourglenRun.h"

#include "support/Ledger.h"
#include "support/SmallDisk.h"

#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

QString boxText(const QRect& r) {
    return QStringLiteral("%1 × %2 at %3, %4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

/// A ledger as a person has it after the first day: one project with a task, the
/// walkthrough seen; time checks as given.
Db ledger(bool checks = false, double intervalMin = 15) {
    auto db = std::make_shared<Database>(
        *makeDb({makeProject("p1", "Website")}, {makeTask("t1", "p1", "Landing page")}, {}));
    db->settings.walkthroughSeen = true;
    db->settings.nudge.enabled = checks;
    db->settings.nudge.intervalMin = intervalMin;
    // Every day, every hour: the flows must not depend on when CI runs them.
    db->settings.nudge.quietFrom = Nullable<std::string>();
    db->settings.nudge.quietTo = Nullable<std::string>();
    db->settings.nudge.activeDays = std::vector<double>{0, 1, 2, 3, 4, 5, 6};
    return db;
}

Millis wallNow() {
    return QDateTime::currentMSecsSinceEpoch();
}

/// `db` with an entry on the task running since `since`.
Db running(Db db, Millis since) {
    auto copy = std::make_shared<Database>(*db);
    Entry e = makeEntry("e1", "p1", since, std::nullopt);
    e.taskId = Id("t1");
    copy->entries = copy->entries.pushed(e);
    return copy;
}

QProcessEnvironment zone(const char* tz) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("TZ"), QString::fromLatin1(tz));
    return env;
}

} // namespace

class RealSessionTest : public QObject {
    Q_OBJECT

public:
    explicit RealSessionTest(RealSession& session)
        : m_session(session) {}

private:
    RealSession& m_session;

    std::unique_ptr<HourglenRun> launch(const Db& db, const QProcessEnvironment& env = zone("UTC")) {
        auto run = std::make_unique<HourglenRun>(m_session, QStringLiteral(HOURGLEN_BINARY));
        if (!run->seed(db) || !run->start(env))
            return nullptr;
        return run;
    }

    bool isFull(xcb_window_t w) {
        const auto extents = m_session.x().frameExtents(w);
        return extents && !extents->isNull() && m_session.x().clientBox(w).width() >= 380;
    }
    bool isWidget(xcb_window_t w) {
        const auto extents = m_session.x().frameExtents(w);
        return extents && extents->isNull() && m_session.x().clientBox(w).width() == 280;
    }

    /// Presses the button called `name` once it is shown.
    static bool press(AccessibleApp& app, const QString& name) {
        std::optional<AccessibleNode> node;
        return waitUntil([&] { return (node = app.named(name)).has_value(); }) && app.press(*node);
    }

    /// Clicks the middle of what is called `name` once it is shown, as a person would (a
    /// check box's accessible action toggles it without the click the program listens to).
    bool click(AccessibleApp& app, const QString& name) {
        std::optional<AccessibleNode> node;
        if (!waitUntil([&] { return (node = app.named(name)).has_value(); }))
            return false;
        const QPoint middle = app.extents(*node).center();
        return m_session.xdotool({QStringLiteral("mousemove"), QString::number(middle.x()),
                                  QString::number(middle.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    /// The widget's content column: the box inside its one-pixel border.
    std::optional<QRect> widgetContent(AccessibleApp& app, const QRect& client) {
        for (const AccessibleNode& n : app.shown()) {
            const QRect r = app.extents(n);
            if (n.name.isEmpty() && r.topLeft() == client.topLeft() + QPoint(1, 1) &&
                r.width() == client.width() - 2)
                return r;
        }
        return std::nullopt;
    }

    /// The shown objects of the program that do not lie wholly inside `client`.
    QStringList outside(AccessibleApp& app, const QRect& client) {
        QStringList out;
        for (const AccessibleNode& n : app.shown()) {
            const QRect r = app.extents(n);
            if (!r.isEmpty() && !client.contains(r))
                out << QStringLiteral("%1 (%2)").arg(n.name, boxText(r));
        }
        return out;
    }

    /// Waits until the widget is as tall as what it shows (its content column and the two
    /// border pixels, within its least and most height), with no frame and nothing cut
    /// off; the reason when it is not.
    QString widgetFitsItsContent(AccessibleApp& app, xcb_window_t window) {
        QRect client;
        std::optional<QRect> content;
        const bool fits = waitUntil([&] {
            client = m_session.x().clientBox(window);
            content = widgetContent(app, client);
            return content && std::clamp(content->height() + 2, 110, 460) == client.height();
        });
        if (!fits)
            return QStringLiteral("widget %1, its content %2")
                .arg(boxText(client), content ? boxText(*content) : QStringLiteral("not found"));
        if (m_session.x().outerBox(window) != client)
            return QStringLiteral("the widget has a frame: %1 around %2")
                .arg(boxText(m_session.x().outerBox(window)), boxText(client));
        if (const QStringList cut = outside(app, client); !cut.isEmpty())
            return QStringLiteral("cut off: ") + cut.join(QStringLiteral(", "));
        return {};
    }

private slots:
    void init() {
        if (m_session.xServerMissing())
            QSKIP(qPrintable(m_session.failure()));
        QVERIFY2(m_session.ready(), qPrintable(m_session.failure()));
    }

    void fourWidgetRoundTripsLeaveTheFullWindowWhereItWas() {
        // A task running, so that the widget shows its name, the clock and today's total.
        auto run = launch(running(ledger(), wallNow() - 3600'000));
        QVERIFY(run);
        const xcb_window_t window = run->waitForWindow([this](xcb_window_t w) { return isFull(w); });
        QVERIFY2(window != XCB_WINDOW_NONE, qPrintable(run->errors()));
        AccessibleApp app(m_session.accessibilityBus(), run->pid());
        QVERIFY(waitUntil([&] { return app.shows(QStringLiteral("Website")); }));
        const auto toggle = app.named(QStringLiteral("Shrink to the small always-on-top window"));
        QVERIFY(toggle);
        // The keys go to the window, away from any text box.
        QVERIFY(m_session.xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
        QVERIFY(app.focus(*toggle));

        const QRect fullBefore = m_session.x().outerBox(window);
        QVERIFY(QRect(QPoint(0, 0), m_session.screenSize()).contains(fullBefore));
        qInfo().noquote() << "full window before" << boxText(fullBefore);
        QRect widgetFirst;
        for (int round = 1; round <= 4; ++round) {
            QVERIFY(m_session.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+c")}));
            QVERIFY2(waitUntil([&] { return isWidget(window); }), qPrintable(QString::number(round)));
            const QString fits = widgetFitsItsContent(app, window);
            QVERIFY2(fits.isEmpty(), qPrintable(fits));
            const QRect widget = m_session.x().outerBox(window);
            if (round == 1)
                widgetFirst = widget;
            QCOMPARE(widget, widgetFirst);
            qInfo().noquote() << "round" << round << "widget" << boxText(widget);
            QVERIFY(m_session.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+c")}));
            QVERIFY2(
                waitUntil([&] { return isFull(window) && m_session.x().outerBox(window) == fullBefore; }),
                qPrintable(QStringLiteral("round %1: the full window is %2, was %3")
                               .arg(round)
                               .arg(boxText(m_session.x().outerBox(window)), boxText(fullBefore))));
            qInfo().noquote() << "round" << round << "full" << boxText(m_session.x().outerBox(window));
        }
        // The picture once the full page is drawn again, not the widget's last frame.
        QVERIFY(waitUntil([&] { return app.named(QStringLiteral("Settings")).has_value(); }));
        QTest::qWait(2000);
        m_session.screenshot(QStringLiteral("widget-round-trips"));

        // The box remembered is the one the window had (saved a moment after the change),
        // and the next start opens there.
        const auto remembered = [&]() -> QRect {
            const Db stored = run->ledger();
            if (!stored || !stored->settings.window.full || !*stored->settings.window.full)
                return {};
            const WindowBox& box = **stored->settings.window.full;
            return QRect(int(box.x), int(box.y), int(box.width), int(box.height));
        };
        QVERIFY2(waitUntil([&] { return remembered() == fullBefore; }), qPrintable(boxText(remembered())));
        QVERIFY(run->signal(SIGTERM));
        QCOMPARE(run->waitForExit(), std::optional<int>(0));
        QVERIFY(run->start(zone("UTC")));
        const xcb_window_t again = run->waitForWindow([this](xcb_window_t w) { return isFull(w); });
        QVERIFY(again != XCB_WINDOW_NONE);
        QVERIFY2(waitUntil([&] { return m_session.x().outerBox(again) == fullBefore; }),
                 qPrintable(boxText(m_session.x().outerBox(again))));
    }

    void theWidgetIsAsTallAsWhatItShowsAndDrawsItOnce() {
        const Millis now = wallNow();
        auto run = launch(running(ledger(true), now - 3600'000));
        QVERIFY(run);
        xcb_window_t window = run->waitForWindow([this](xcb_window_t w) { return isFull(w); });
        QVERIFY2(window != XCB_WINDOW_NONE, qPrintable(run->errors()));
        AccessibleApp app(m_session.accessibilityBus(), run->pid());
        // A check asked for in the settings, then the widget: it grows to show the check.
        QVERIFY(press(app, QStringLiteral("Settings")));
        QVERIFY(press(app, QStringLiteral("Show me one now")));
        QVERIFY(press(app, QStringLiteral("Shrink to the small always-on-top window")));
        window = run->waitForWindow([this](xcb_window_t w) { return isWidget(w); });
        QVERIFY(window != XCB_WINDOW_NONE);
        QVERIFY(waitUntil([&] { return app.shows(QStringLiteral("Nothing work-related")); }));
        // The widget has grown to show the check; its box follows what it shows.
        QRect client;
        std::optional<QRect> content;
        QVERIFY2(
            waitUntil([&] {
                client = m_session.x().clientBox(window);
                content = widgetContent(app, client);
                return content && std::clamp(content->height() + 2, 110, 460) == client.height();
            }),
            qPrintable(QStringLiteral("widget %1, content %2")
                           .arg(boxText(client), content ? boxText(*content) : QStringLiteral("not found"))));
        QCOMPARE(m_session.x().outerBox(window), client);
        QCOMPARE(outside(app, client), QStringList());
        m_session.screenshot(QStringLiteral("widget-with-a-check"));

        // Drawn once: what the screen shows is what the widget draws when all of it is
        // exposed afresh. The ticking clock and the pulsing dot are left out.
        QList<QRect> moving;
        for (const AccessibleNode& n : app.shown()) {
            const QRect r = app.extents(n);
            if (QRegularExpression(QStringLiteral("^\\d+:\\d\\d:\\d\\d$")).match(n.name).hasMatch() ||
                (n.name.isEmpty() && r.width() <= 16 && r.height() <= 16))
                moving << r.translated(-client.topLeft()).adjusted(-2, -2, 2, 2);
        }
        const auto still = [&moving](QImage image) {
            for (const QRect& r : moving)
                for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
                    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
                        image.setPixel(x, y, 0);
            return image;
        };
        // Away from the widget, so that no control changes as the pointer crosses it.
        QVERIFY(m_session.xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("995")}));
        constexpr std::uint32_t MAGENTA = 0xff00ff;
        const QImage before = still(m_session.x().grab(client));
        m_session.x().coverAndUncover(client, MAGENTA);
        QImage after;
        QVERIFY(waitUntil([&] {
            after = m_session.x().grab(client);
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    if ((after.pixel(x, y) & 0xffffff) == MAGENTA)
                        return false;
            return true;
        }));
        after = still(after);
        if (before != after) {
            before.save(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/screenshots/widget-as-shown.png"));
            after.save(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/screenshots/widget-redrawn.png"));
        }
        QVERIFY2(before == after, "the widget on screen is not what it draws: see widget-as-shown.png");
    }

    void theNoteBeingTypedIsKeptWhenTheSessionEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("SIGTERM, as a session's end sends it") << QStringLiteral("SIGTERM");
        QTest::newRow("SIGINT, from a terminal") << QStringLiteral("SIGINT");
        QTest::newRow("SIGHUP, a terminal closed") << QStringLiteral("SIGHUP");
        QTest::newRow("logind's PrepareForShutdown") << QStringLiteral("shutdown");
    }

    void theNoteBeingTypedIsKeptWhenTheSessionEnds() {
        QFETCH(QString, how);
        FakeLogind logind(m_session.systemBus());
        QVERIFY(logind.ready());
        auto run = launch(ledger());
        QVERIFY(run);
        QVERIFY2(run->waitForWindow([this](xcb_window_t w) { return isFull(w); }) != XCB_WINDOW_NONE,
                 qPrintable(run->errors()));
        AccessibleApp app(m_session.accessibilityBus(), run->pid());
        QVERIFY(click(app, QStringLiteral("Expand Website")));
        QVERIFY(press(app, QStringLiteral("Start Landing page")));
        std::optional<AccessibleNode> note;
        QVERIFY(waitUntil(
            [&] { return (note = app.named(QStringLiteral("Note for the running timer"))).has_value(); }));
        QVERIFY(app.focus(*note));
        const QString typed = QStringLiteral("Wrote the hero copy");
        QVERIFY(m_session.xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed}));
        // Every key has reached the box (well within the wait before a note is saved).
        QVERIFY(waitUntil([&] { return app.text(*note) == typed; }, 20000));
        if (how == QLatin1String("shutdown"))
            QVERIFY(logind.prepareForShutdown(true));
        else
            QVERIFY(run->signal(how == QLatin1String("SIGTERM")  ? SIGTERM
                                : how == QLatin1String("SIGINT") ? SIGINT
                                                                 : SIGHUP));
        const auto code = run->waitForExit();
        QVERIFY2(code.has_value(), "the program did not end by itself");
        QCOMPARE(*code, 0);

        const Db stored = run->ledger();
        QVERIFY(stored);
        const Entry* entry = findRunning(stored->entries);
        QVERIFY2(entry, "the started entry is stored, still running");
        qInfo().noquote() << how << "stored note:" << QString::fromStdString(entry->note);
        QCOMPARE(QString::fromStdString(entry->note), typed);
        if (how == QLatin1String("SIGTERM"))
            m_session.screenshot(QStringLiteral("after-sigterm"));
    }

    // The disk fills while a note is typed: the window says it is not saved, and once
    // there is room again the note is stored by the time the session ends.
    void aFullDiskIsSaidAndTheNoteStoredOnceThereIsRoom() {
        auto run = std::make_unique<HourglenRun>(m_session, QStringLiteral(HOURGLEN_BINARY));
        QDir().mkpath(run->dataFolder());
        SmallDisk disk(8 << 20, QFileInfo(run->dataFolder()).absolutePath().toStdString());
        if (!disk.mounted())
            QSKIP("mounting a small file system needs the right to mount");
        QVERIFY(run->seed(ledger()) && run->start(zone("UTC")));
        QVERIFY2(run->waitForWindow([this](xcb_window_t w) { return isFull(w); }) != XCB_WINDOW_NONE,
                 qPrintable(run->errors()));
        AccessibleApp app(m_session.accessibilityBus(), run->pid());
        QVERIFY(click(app, QStringLiteral("Expand Website")));
        QVERIFY(press(app, QStringLiteral("Start Landing page")));
        QVERIFY(waitUntil([&] { return findRunning(run->ledger()->entries) != nullptr; }));

        QVERIFY(disk.fill());
        std::optional<AccessibleNode> note;
        QVERIFY(waitUntil(
            [&] { return (note = app.named(QStringLiteral("Note for the running timer"))).has_value(); }));
        QVERIFY(app.focus(*note));
        const QString typed = QStringLiteral("Kept through a full disk");
        QVERIFY(m_session.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                   typed, QStringLiteral("\t")}));
        QVERIFY2(waitUntil([&] { return app.named(QStringLiteral("Not saved")).has_value(); }, 30000),
                 "the window does not say that the note was not saved");
        m_session.screenshot(QStringLiteral("full-disk-not-saved"));

        disk.empty();
        QVERIFY(run->signal(SIGTERM));
        const auto code = run->waitForExit();
        QVERIFY2(code.has_value(), "the program did not end by itself");
        QCOMPARE(*code, 0);
        const Db stored = run->ledger();
        QVERIFY(stored);
        const Entry* entry = findRunning(stored->entries);
        QVERIFY(entry);
        QCOMPARE(QString::fromStdString(entry->note), typed);
    }

    void aGermanDesktopStillReadsAndWritesHoursWithAPoint() {
        // A German locale, built where the program is told to look for it.
        QTemporaryDir locales;
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"),
                         QStringLiteral("-f"), QStringLiteral("UTF-8"),
                         locales.path() + QStringLiteral("/de_DE.UTF-8")});
        QVERIFY(localedef.waitForFinished(120000));
        QVERIFY2(QFileInfo::exists(locales.path() + QStringLiteral("/de_DE.UTF-8")),
                 "no German locale: is Debian's locales package installed?");
        QProcessEnvironment env = zone("UTC");
        env.insert(QStringLiteral("LOCPATH"), locales.path());
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        auto run = launch(ledger(), env);
        QVERIFY(run);
        QVERIFY(run->waitForWindow([this](xcb_window_t w) { return isFull(w); }) != XCB_WINDOW_NONE);
        AccessibleApp app(m_session.accessibilityBus(), run->pid());

        const auto typeInto = [&](const QString& field, const QString& text) {
            std::optional<AccessibleNode> node;
            return waitUntil([&] { return (node = app.named(field)).has_value(); }) && app.focus(*node) &&
                   m_session.xdotool(
                       {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}) &&
                   waitUntil([&] { return app.text(*node) == text; }, 20000);
        };
        QVERIFY(typeInto(QStringLiteral("What do you mean to do this week?"),
                         QStringLiteral("Ship the landing page")));
        QVERIFY(typeInto(QStringLiteral("Hours intended this week, optional"), QStringLiteral("1.5")));
        QVERIFY(m_session.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        const auto target = [&]() -> std::optional<Millis> {
            const Db stored = run->ledger();
            if (!stored)
                return std::nullopt;
            for (const auto& plan : stored->plans)
                for (const PlanLine& line : plan.lines)
                    if (line.text == "Ship the landing page")
                        return line.targetMs.value_or(-1);
            return std::nullopt;
        };
        QVERIFY(waitUntil([&] { return target().has_value(); }));
        QCOMPARE(*target(), Millis(5'400'000));
        m_session.screenshot(QStringLiteral("plan-under-a-german-locale"));
    }

    void aNewTimeZoneAnnouncedByTimedatedMovesToday() {
        FakeTimedate timedate(m_session.systemBus());
        QVERIFY(timedate.ready());
        // Twenty-six hours apart, so the two zones never share a date.
        const auto issueIn = [](int offsetHours) {
            return QDateTime::currentDateTimeUtc()
                .toOffsetFromUtc(offsetHours * 3600)
                .date()
                .toString(QStringLiteral("yyyy.MM.dd"));
        };
        auto run = launch(ledger(), zone("Etc/GMT+12"));
        QVERIFY(run);
        QVERIFY(run->waitForWindow([this](xcb_window_t w) { return isFull(w); }) != XCB_WINDOW_NONE);
        AccessibleApp app(m_session.accessibilityBus(), run->pid());
        const auto masthead = [&] {
            const auto node =
                app.find([](const AccessibleNode& n) { return n.name.endsWith(QLatin1String(" Today")); });
            return node ? node->name : QString();
        };
        QVERIFY2(waitUntil([&] { return masthead().startsWith(issueIn(-12)); }), qPrintable(masthead()));
        const QString before = masthead();

        QVERIFY(timedate.announceTimezone(QStringLiteral("Etc/GMT-14")));
        QVERIFY2(waitUntil([&] { return masthead().startsWith(issueIn(14)); }), qPrintable(masthead()));
        qInfo().noquote() << "masthead before:" << before << "after:" << masthead();
        m_session.screenshot(QStringLiteral("after-time-zone-change"));
    }

    void onWakingTheAbsenceIsAskedAboutBeforeTheTimeCheck() {
        FakeLogind logind(m_session.systemBus());
        QVERIFY(logind.ready());
        const Millis now = wallNow();
        Db db = running(ledger(true, 1), now - 10 * 3600'000);
        auto run = std::make_unique<HourglenRun>(m_session, QStringLiteral(HOURGLEN_BINARY));
        // A check is due, as it is every morning.
        QVERIFY(run->seed(db) && run->seedItem("tt2.lastNudgeAt", std::to_string(now - 600'000)));
        QVERIFY(run->start(zone("UTC")));
        QVERIFY(run->waitForWindow([this](xcb_window_t w) { return isFull(w); }) != XCB_WINDOW_NONE);
        AccessibleApp app(m_session.accessibilityBus(), run->pid());
        const auto checkShown = [&] { return app.named(QStringLiteral("Time check")).has_value(); };
        QVERIFY(waitUntil(checkShown));
        // The away watch has read the idle counter at least once.
        QVERIFY(waitUntil([&] { return run->item("tt2.lastIdlePoll").has_value(); }));

        // The night: the last poll the program remembers is from eight hours ago, and then
        // the machine wakes.
        const Millis lastPoll = wallNow() - 8 * 3600'000;
        QVERIFY(run->overwriteItem("tt2.lastIdlePoll", std::to_string(lastPoll)));
        QVERIFY(logind.prepareForSleep(false));
        QVERIFY(waitUntil([&] { return app.shows(QStringLiteral("You were away")); }));
        QVERIFY2(!checkShown(), "the time check is not offered while the absence is asked about");
        m_session.screenshot(QStringLiteral("away-card-after-waking"));

        // "I had finished": the entry ends where the absence began; the night is not work.
        QVERIFY(press(app, QStringLiteral("I had finished")));
        QVERIFY(waitUntil([&] {
            const Db stored = run->ledger();
            return stored && !findRunning(stored->entries);
        }));
        const Db stored = run->ledger();
        const Entry* entry = stored->entries.findWhere([](const Entry& e) { return e.id == "e1"; });
        QVERIFY(entry);
        QCOMPARE(entry->end.value_or(0), lastPoll);
    }

    void noNotificationWhileTheWidgetOrTheWindowHasTheFocus() {
        FakeNotifications notifications(m_session.sessionBus());
        QVERIFY(notifications.ready());
        const Millis now = wallNow();
        // A check every three seconds: the scheduler rings at its turns, every five.
        Db db = running(ledger(true, 0.05), now - 3600'000);
        auto copy = std::make_shared<Database>(*db);
        copy->settings.compact = true;
        copy->settings.window.full = Nullable<WindowBox>(WindowBox{359, 10, 882, 965});
        auto run = std::make_unique<HourglenRun>(m_session, QStringLiteral(HOURGLEN_BINARY));
        // The first check a little after the start, once the widget is up.
        QVERIFY(run->seed(copy) && run->seedItem("tt2.lastNudgeAt", std::to_string(now + 10'000)));
        QVERIFY(run->start(zone("UTC")));
        const xcb_window_t window = run->waitForWindow([this](xcb_window_t w) { return isWidget(w); });
        QVERIFY(window != XCB_WINDOW_NONE);
        QVERIFY(m_session.xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
        QVERIFY(waitUntil([&] { return m_session.x().hasFocus(window); }));
        AccessibleApp app(m_session.accessibilityBus(), run->pid());
        QVERIFY(waitUntil([&] { return app.shows(QStringLiteral("Nothing work-related")); }));

        // Rings while the widget has the focus, then while the window just expanded from it
        // has it: several scheduler turns each. A slow machine rings fewer times in them,
        // which makes the watch weaker but never wrong; one that rang before the program
        // had the focus is not counted.
        const auto watch = [&](const QString& what) {
            const QDateTime from = QDateTime::currentDateTimeUtc();
            QTest::qWait(25000);
            QVERIFY2(m_session.x().hasFocus(window), qPrintable(what + " lost the focus"));
            for (const auto& n : notifications.received())
                QVERIFY2(n.at < from,
                         qPrintable(QStringLiteral("a notification while %1 had the focus").arg(what)));
        };
        watch(QStringLiteral("the widget"));
        m_session.screenshot(QStringLiteral("check-in-the-focused-widget"));
        QVERIFY(click(app, QStringLiteral("Back to the full window")));
        QVERIFY(waitUntil([&] { return isFull(window); }));
        QVERIFY2(waitUntil([&] { return m_session.x().hasFocus(window); }),
                 "the window expanded from the widget has the focus");
        watch(QStringLiteral("the full window"));

        // Another program takes the focus: the next ring is a notification.
        const QDateTime unfocused = QDateTime::currentDateTimeUtc();
        const xcb_window_t other = m_session.x().openOtherWindow(QRect(100, 100, 300, 200));
        QVERIFY(m_session.xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other)}));
        QVERIFY(waitUntil([&] { return !m_session.x().hasFocus(window); }));
        const auto since = [&] {
            QList<FakeNotifications::Received> out;
            for (const auto& n : notifications.received())
                if (n.at >= unfocused)
                    out << n;
            return out;
        };
        QVERIFY(waitUntil([&] { return !since().isEmpty(); }));
        QCOMPARE(since().constFirst().summary, QStringLiteral("Still on the same thing?"));
        m_session.screenshot(QStringLiteral("notification-once-another-program-has-the-focus"));
        m_session.x().closeWindow(other);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RealSession session;
    RealSessionTest test(session);
    return QTest::qExec(&test, argc, argv);
}

#include "RealSessionTest.moc"
