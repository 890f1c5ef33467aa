#include "session/RealSession.h"
#include "session/Accessible.h"
#include "session/DesktopFakes.h"
#include "session/HourglenRun.h"

#include "domain/catalogue.h"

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

/// A zone where it is early afternoon now, so that times of day seeded or typed in the small
/// hours and the morning fall on today whenever CI runs; with 24-hour times.
struct Afternoon {
    QProcessEnvironment env;
    Millis midnight = 0; ///< today's local midnight
};
Afternoon afternoon() {
    const int hours = 13 - QDateTime::currentDateTimeUtc().time().hour();
    Afternoon a;
    a.env.insert(QStringLiteral("TZ"), hours == 0  ? QStringLiteral("UTC")
                                       : hours > 0 ? QStringLiteral("Etc/GMT-%1").arg(hours)
                                                   : QStringLiteral("Etc/GMT+%1").arg(-hours));
    a.env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const Millis offset = hours * HOUR;
    const Millis local = wallNow() + offset;
    a.midnight = local - local % DAY - offset;
    return a;
}

/// "HH:MM" of `t` in UTC.
QString utcClock(Millis t) {
    return QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("HH:mm"));
}

const Entry* entryWithId(const Db& db, const char* id) {
    return db ? entryById(*db, id) : nullptr;
}

/// The stored ledger once nothing runs in it, or null when that does not come.
Db storedOnceStopped(HourglenRun& run) {
    Db stored;
    return waitUntil([&] { return (stored = run.ledger()) && !findRunning(stored->entries); }) ? stored
                                                                                               : nullptr;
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

    /// Waits for the shown object called `name`.
    static std::optional<AccessibleNode> await(AccessibleApp& app, const QString& name) {
        std::optional<AccessibleNode> node;
        waitUntil([&] { return (node = app.named(name)).has_value(); });
        return node;
    }

    /// The text box called `name`, not the caption above it that is spoken alike.
    static std::optional<AccessibleNode> textBox(AccessibleApp& app, const QString& name) {
        // AT-SPI's role of a text box.
        constexpr std::uint32_t TEXT = 61;
        std::optional<AccessibleNode> node;
        waitUntil([&] {
            node = app.find([&](const AccessibleNode& n) { return n.name == name && n.role == TEXT; });
            return node.has_value();
        });
        return node;
    }

    /// The control called `control` on the entry row whose times are spoken as `times`.
    static std::optional<AccessibleNode> onRow(AccessibleApp& app, const QString& times,
                                               const QString& control) {
        std::optional<AccessibleNode> found;
        waitUntil([&] {
            const auto row = app.named(times);
            if (!row)
                return false;
            const QRect line = app.extents(*row);
            for (const AccessibleNode& n : app.shown()) {
                const QRect r = app.extents(n);
                if (n.name == control && r.top() <= line.bottom() && r.bottom() >= line.top()) {
                    found = n;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    /// Clicks the middle of `node` with the pointer, which first brings out a row's controls.
    bool clickOn(AccessibleApp& app, const AccessibleNode& node) {
        const QPoint middle = app.extents(node).center();
        return m_session.xdotool({QStringLiteral("mousemove"), QString::number(middle.x()),
                                  QString::number(middle.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    /// Replaces what a text box holds with `text`, typed.
    bool retype(AccessibleApp& app, const AccessibleNode& box, const QString& text) {
        return app.focus(box) && m_session.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
               m_session.xdotool(
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}) &&
               waitUntil([&] { return app.text(box) == text; }, 20000);
    }

    /// The add box holding the text box `field`: the least shown object around it.
    static std::optional<QRect> boxAround(AccessibleApp& app, const AccessibleNode& field) {
        const QRect inner = app.extents(field);
        std::optional<QRect> best;
        for (const AccessibleNode& n : app.shown()) {
            const QRect r = app.extents(n);
            if (r != inner && r.contains(inner) &&
                (!best || r.width() * r.height() < best->width() * best->height()))
                best = r;
        }
        return best;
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
        const Db stored = storedOnceStopped(*run);
        QVERIFY(stored);
        const Entry* entry = entryWithId(stored, "e1");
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

    // Only the note is changed in the editor: the times nobody touched keep their seconds,
    // the pause inside stays, and the short entry just after is not said to overlap.
    void theEditorKeepsTheTimesNobodyTouched() {
        const Afternoon today = afternoon();
        const Millis start = today.midnight + HOUR + 47 * MINUTE + 27'700;
        const Millis end = today.midnight + HOUR + 52 * MINUTE + 29'300;
        Break pause;
        pause.from = start + MINUTE + 10'400;
        pause.to = start + 2 * MINUTE + 3'900;
        Entry first = entryOn("e1", "p1", Id("t1"), start, end, {pause});
        first.note = "Drafted the brief";
        auto db = std::make_shared<Database>(*ledger());
        db->entries = db->entries.pushed(first).pushed(entryOn("e2", "p1", Id("t1"), end, end + 13'000));
        auto run = launch(db, today.env);
        QVERIFY(run);
        QVERIFY2(run->waitForWindow([this](xcb_window_t w) { return isFull(w); }) != XCB_WINDOW_NONE,
                 qPrintable(run->errors()));
        AccessibleApp app(m_session.accessibilityBus(), run->pid());

        const auto edit = onRow(app, QStringLiteral("01:47 01:52"), QStringLiteral("Edit this entry"));
        QVERIFY(edit);
        QVERIFY(clickOn(app, *edit));
        const auto note = textBox(app, QStringLiteral("Note"));
        QVERIFY(note);
        QCOMPARE(app.text(*note), QStringLiteral("Drafted the brief"));
        const QString typed = QStringLiteral("Drafted the brief and its outline");
        QVERIFY(retype(app, *note, typed));
        QVERIFY2(!app.shows(QStringLiteral("These times overlap")), "an untouched entry is said to overlap");
        m_session.screenshot(QStringLiteral("editor-with-only-the-note-changed"));
        QVERIFY(press(app, QStringLiteral("Save")));

        QVERIFY(waitUntil([&] {
            const Db now = run->ledger();
            const Entry* e = entryWithId(now, "e1");
            return e && QString::fromStdString(e->note) == typed;
        }));
        const Db stored = run->ledger();
        QCOMPARE(stored->entries.size(), std::size_t(2));
        const Entry* e = entryWithId(stored, "e1");
        QCOMPARE(e->start, start);
        QCOMPARE(e->end.value_or(0), end);
        QCOMPARE(e->breaks.size(), std::size_t(1));
        QCOMPARE(e->breaks.front().from, pause.from);
        QCOMPARE(e->breaks.front().to.value_or(0), *pause.to);
        const Entry* next = entryWithId(stored, "e2");
        QVERIFY(next);
        QCOMPARE(next->start, end);
        QCOMPARE(next->end.value_or(0), end + 13'000);
    }

    // "Show me one now" a few minutes after a check was answered asks only about the time
    // since that answer: "Nothing work-related" ends the entry there, not an interval back.
    void aTestCheckSpeaksOnlyForTheTimeSinceTheLastAnswer() {
        const Millis now = wallNow();
        const Millis answered = now - 4 * MINUTE;
        auto db = std::make_shared<Database>(*running(ledger(true), now - HOUR));
        db->createdAt = now - 2 * DAY;
        auto run = std::make_unique<HourglenRun>(m_session, QStringLiteral(HOURGLEN_BINARY));
        QVERIFY(run->seed(db) && run->seedItem("tt2.lastNudgeAt", std::to_string(answered)));
        QVERIFY(run->start(zone("UTC")));
        QVERIFY2(run->waitForWindow([this](xcb_window_t w) { return isFull(w); }) != XCB_WINDOW_NONE,
                 qPrintable(run->errors()));
        AccessibleApp app(m_session.accessibilityBus(), run->pid());

        QVERIFY(press(app, QStringLiteral("Settings")));
        QVERIFY(press(app, QStringLiteral("Show me one now")));
        const auto heading = [&] {
            const QString words = QStringLiteral("Time check · since ");
            const auto node = app.find([&](const AccessibleNode& n) { return n.name.startsWith(words); });
            return node ? node->name.mid(words.size()) : QString();
        };
        QVERIFY(waitUntil([&] { return !heading().isEmpty(); }));
        // The card is on the page, under the settings when they stay open.
        if (app.named(QStringLiteral("Show me one now")))
            QVERIFY(m_session.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(waitUntil([&] { return !app.named(QStringLiteral("Show me one now")); }));
        QCOMPARE(heading(), utcClock(answered));
        m_session.screenshot(QStringLiteral("test-check-since-the-last-answer"));

        QVERIFY(press(app, QStringLiteral("Nothing work-related")));
        const Db stored = storedOnceStopped(*run);
        QVERIFY(stored);
        const Entry* entry = entryWithId(stored, "e1");
        QVERIFY2(entry, "the answered hour is kept");
        QCOMPARE(entry->start, now - HOUR);
        QCOMPARE(entry->end.value_or(0), answered);
    }

    // The warm ring a focused add box casts on the page leaves nothing behind: not when the
    // focus goes elsewhere, and not when the window is resized under it.
    void theAddBoxRingLeavesNothingBehind() {
        auto run = launch(ledger());
        QVERIFY(run);
        const xcb_window_t window = run->waitForWindow([this](xcb_window_t w) { return isFull(w); });
        QVERIFY2(window != XCB_WINDOW_NONE, qPrintable(run->errors()));
        QVERIFY(m_session.xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
        // The pointer away from the window, so that nothing is warm for being hovered.
        QVERIFY(
            m_session.xdotool({QStringLiteral("mousemove"), QStringLiteral("1595"), QStringLiteral("995")}));
        AccessibleApp app(m_session.accessibilityBus(), run->pid());
        const auto field = textBox(app, QStringLiteral("New project name"));
        const auto elsewhere = textBox(app, QStringLiteral("What do you mean to do this week?"));
        QVERIFY(field && elsewhere);
        QVERIFY(app.focus(*elsewhere));
        QTest::qWait(500);
        const auto box = boxAround(app, *field);
        QVERIFY(box);
        const QRect around = box->adjusted(-8, -8, 8, 8);
        const QImage page = m_session.x().grab(around);
        const auto save = [](const QImage& image, const QString& name) {
            image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/") + name +
                       QStringLiteral(".png"));
        };
        // Only the band outside the box: inside, the box itself warms.
        const auto ringShown = [&] {
            const QImage now = m_session.x().grab(around);
            for (int y = 0; y < now.height(); ++y)
                for (int x = 0; x < now.width(); ++x)
                    if (!box->contains(around.topLeft() + QPoint(x, y)) &&
                        now.pixel(x, y) != page.pixel(x, y))
                        return true;
            return false;
        };

        QVERIFY(app.focus(*field));
        QVERIFY2(waitUntil(ringShown, 10000), "no ring is drawn round the focused add box");
        m_session.screenshot(QStringLiteral("add-box-focused"));
        QVERIFY(app.focus(*elsewhere));
        if (!waitUntil([&] { return m_session.x().grab(around) == page; }, 10000)) {
            save(page, QStringLiteral("add-box-before"));
            save(m_session.x().grab(around), QStringLiteral("add-box-after-the-focus-left"));
            QFAIL("the add box and the page round it are not as they were: see "
                  "add-box-after-the-focus-left.png");
        }
        m_session.screenshot(QStringLiteral("add-box-after-the-focus-left"));

        // Focused again, then the window made narrower, which moves the box down the page.
        // In the columns either side of the box only its ring or the paper may show: the
        // ring all along the box where it is now, and nothing of it where the box was.
        QVERIFY(app.focus(*field));
        QVERIFY(waitUntil(ringShown, 10000));
        const QRgb paper = page.pixel(0, page.height() / 2);
        const QRect client = m_session.x().clientBox(window);
        QVERIFY(m_session.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"),
                                   QString::number(window), QString::number(client.width() - 240),
                                   QString::number(client.height())}));
        // Where the box settles once the page is laid out again for the new width.
        std::optional<QRect> moved;
        QVERIFY2(waitUntil([&] {
                     const auto before = boxAround(app, *field);
                     QTest::qWait(300);
                     moved = boxAround(app, *field);
                     return moved && moved == before && moved->top() != box->top() &&
                            moved->height() == box->height();
                 }),
                 "the add box did not move with the window");
        const int top = std::min(box->top(), moved->top()) - 8;
        const int bottom = std::max(box->bottom(), moved->bottom()) + 8;
        // What is wrong in the columns beside the box, or nothing.
        const auto besideTheBox = [&](bool ringWanted) -> QString {
            const QImage shot = m_session.grabScreen();
            for (const int x : {moved->left() - 4, moved->left() - 2, moved->right() + 2, moved->right() + 4})
                for (int y = top; y <= bottom; ++y) {
                    const bool ring = x == moved->left() - 2 || x == moved->right() + 2;
                    // Clear of the rounded corners.
                    const bool alongTheBox = y > moved->top() + 6 && y < moved->bottom() - 6;
                    const bool paperShows = shot.pixel(x, y) == paper;
                    if (ringWanted && ring && alongTheBox && paperShows)
                        return QStringLiteral("no ring at %1, %2").arg(x).arg(y);
                    if ((!ringWanted || !ring || !alongTheBox) && !paperShows &&
                        (y < moved->top() - 4 || y > moved->bottom() + 4 || !ringWanted))
                        return QStringLiteral("not paper at %1, %2").arg(x).arg(y);
                }
            return {};
        };
        QString wrong;
        if (!waitUntil([&] { return (wrong = besideTheBox(true)).isEmpty(); }, 10000)) {
            m_session.screenshot(QStringLiteral("add-box-focused-after-a-resize"));
            QFAIL(qPrintable(QStringLiteral("round the focused add box after a resize: %1 (box %2, was %3)")
                                 .arg(wrong, boxText(*moved), boxText(*box))));
        }
        m_session.screenshot(QStringLiteral("add-box-focused-after-a-resize"));
        QVERIFY(app.focus(*elsewhere));
        QVERIFY2(waitUntil([&] { return (wrong = besideTheBox(false)).isEmpty(); }, 10000),
                 qPrintable(QStringLiteral("once the focus left the add box: ") + wrong));
    }

    // A person's first week in one sitting, with the store read back after each step: the
    // walkthrough (a project, a task, a timer), pause and stop, an edit, time added by hand,
    // a delete taken back, and a quit and a new start that finds it all.
    void aFirstWeekFromTheWalkthroughToARestart() {
        const Afternoon today = afternoon();
        auto run = std::make_unique<HourglenRun>(m_session, QStringLiteral(HOURGLEN_BINARY));
        QVERIFY(run->start(today.env));
        const xcb_window_t window = run->waitForWindow([this](xcb_window_t w) { return isFull(w); });
        QVERIFY2(window != XCB_WINDOW_NONE, qPrintable(run->errors()));
        QVERIFY(m_session.xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
        AccessibleApp app(m_session.accessibilityBus(), run->pid());
        const auto stored = [&](const std::function<bool(const Database&)>& holds) {
            return waitUntil([&] {
                const Db db = run->ledger();
                return db && holds(*db);
            });
        };

        // 1. The walkthrough: a project, a task and a timer, then through to the end.
        QVERIFY(await(app, QStringLiteral("Walkthrough, step 1 of 8")));
        m_session.screenshot(QStringLiteral("first-week-walkthrough"));
        const auto project = textBox(app, QStringLiteral("New project name"));
        QVERIFY(project);
        QVERIFY(retype(app, *project, QStringLiteral("Website")));
        QVERIFY(m_session.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(stored(
            [](const Database& db) { return db.projects.size() == 1 && db.projects[0].name == "Website"; }));
        // A step done moves the walkthrough on by itself.
        QVERIFY(await(app, QStringLiteral("Walkthrough, step 2 of 8")));
        const auto task = textBox(app, QStringLiteral("New task in Website"));
        QVERIFY(task);
        QVERIFY(retype(app, *task, QStringLiteral("Landing page")));
        QVERIFY(m_session.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(stored(
            [](const Database& db) { return db.tasks.size() == 1 && db.tasks[0].name == "Landing page"; }));
        QVERIFY(await(app, QStringLiteral("Walkthrough, step 3 of 8")));
        QVERIFY(click(app, QStringLiteral("Start Landing page")));
        QVERIFY(stored([](const Database& db) { return findRunning(db.entries) != nullptr; }));
        for (int step = 4; step < 8; ++step) {
            QVERIFY(await(app, QStringLiteral("Walkthrough, step %1 of 8").arg(step)));
            QVERIFY(press(app, QStringLiteral("Next")));
        }
        QVERIFY(await(app, QStringLiteral("Walkthrough, step 8 of 8")));
        QVERIFY(press(app, QStringLiteral("Done")));
        QVERIFY(stored([](const Database& db) { return db.settings.walkthroughSeen; }));
        QVERIFY(waitUntil([&] { return !app.shows(QStringLiteral("Walkthrough")); }));

        // 2. Pause, resume and stop.
        QVERIFY(press(app, QStringLiteral("Pause")));
        QVERIFY(stored([](const Database& db) {
            const Entry* e = findRunning(db.entries);
            return e && e->breaks.size() == 1 && !e->breaks[0].to;
        }));
        QVERIFY(press(app, QStringLiteral("Resume")));
        QVERIFY(stored([](const Database& db) {
            const Entry* e = findRunning(db.entries);
            return e && e->breaks.size() == 1 && e->breaks[0].to;
        }));
        QVERIFY(press(app, QStringLiteral("Stop")));
        QVERIFY(
            stored([](const Database& db) { return db.entries.size() == 1 && !findRunning(db.entries); }));

        // 3. The entry's note, in the editor.
        const auto edit = await(app, QStringLiteral("Edit this entry"));
        QVERIFY(edit);
        QVERIFY(clickOn(app, *edit));
        const auto note = textBox(app, QStringLiteral("Note"));
        QVERIFY(note);
        QVERIFY(retype(app, *note, QStringLiteral("Set up the page")));
        QVERIFY(press(app, QStringLiteral("Save")));
        QVERIFY(stored([](const Database& db) {
            return db.entries.size() == 1 && db.entries[0].note == "Set up the page";
        }));

        // 4. This morning's hour, added by hand.
        QVERIFY(press(app, QStringLiteral("Add time")));
        const auto from = textBox(app, QStringLiteral("Start"));
        const auto to = textBox(app, QStringLiteral("End"));
        QVERIFY(from && to);
        QVERIFY(retype(app, *from, QStringLiteral("09:00")));
        QVERIFY(retype(app, *to, QStringLiteral("10:00")));
        m_session.screenshot(QStringLiteral("first-week-add-time"));
        QVERIFY(m_session.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        const Millis nine = today.midnight + 9 * HOUR;
        const auto morningKept = [nine](const Database& db) {
            return db.entries.findWhere(
                [nine](const Entry& e) { return e.start == nine && e.end == nine + HOUR; });
        };
        QVERIFY(stored([&](const Database& db) { return db.entries.size() == 2 && morningKept(db); }));

        // 5. The added hour deleted, and taken back.
        const auto remove = onRow(app, QStringLiteral("09:00 10:00"), QStringLiteral("Delete this entry"));
        QVERIFY(remove);
        QVERIFY(clickOn(app, *remove));
        QVERIFY(stored([&](const Database& db) { return db.entries.size() == 1 && !morningKept(db); }));
        QVERIFY(await(app, QStringLiteral("Undo")));
        m_session.screenshot(QStringLiteral("first-week-undo-offered"));
        QVERIFY(press(app, QStringLiteral("Undo")));
        QVERIFY(stored([&](const Database& db) { return db.entries.size() == 2 && morningKept(db); }));

        // 6. Quit from the keyboard and start again: all of it is there, the walkthrough is not.
        QVERIFY(m_session.xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
        QVERIFY(m_session.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
        QCOMPARE(run->waitForExit(), std::optional<int>(0));
        const Db before = run->ledger();
        QVERIFY(run->start(today.env));
        QVERIFY(run->waitForWindow([this](xcb_window_t w) { return isFull(w); }) != XCB_WINDOW_NONE);
        AccessibleApp again(m_session.accessibilityBus(), run->pid());
        QVERIFY(onRow(again, QStringLiteral("09:00 10:00"), QStringLiteral("Edit this entry")));
        QVERIFY(!again.shows(QStringLiteral("Walkthrough")));
        m_session.screenshot(QStringLiteral("first-week-after-a-restart"));
        const Db after = run->ledger();
        QVERIFY(after && before);
        QCOMPARE(after->entries.size(), std::size_t(2));
        for (std::size_t i = 0; i < before->entries.size(); ++i)
            QVERIFY(after->entries[i] == before->entries[i]);
        QCOMPARE(after->projects.size(), std::size_t(1));
        QCOMPARE(after->tasks.size(), std::size_t(1));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RealSession session;
    RealSessionTest test(session);
    return QTest::qExec(&test, argc, argv);
}

#include "RealSessionTest.moc"
