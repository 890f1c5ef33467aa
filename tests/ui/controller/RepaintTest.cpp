// FakeShell has a member named emit, which Qt's keyword macro would rewrite: it comes first.
#include "support/FakeShell.h"

#include "AppHarness.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <map>
#include <set>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

Millis on(int hour, int minute = 0) {
    return at(2026, 10, 8, hour, minute);
}

Db ledger() {
    std::vector<Entry> entries;
    for (int hour = 8; hour < 14; ++hour)
        entries.push_back(makeEntry(("e" + std::to_string(hour)).c_str(), hour % 2 ? "p_a" : "p_b", on(hour),
                                    on(hour, 45)));
    return makeDb(
        {makeProject("p_a", "Client work"), makeProject("p_b", "Drawings"), makeProject("p_c", "Reading")},
        {makeTask("t_a1", "p_a", "Design review")}, std::move(entries));
}

// What the window shows: the offscreen screen keeps what was last painted and flushed.
QImage shown(QWidget* window) {
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A catalogue longer than the window, with tasks under the first project.
Db longLedger() {
    std::vector<Project> projects;
    std::vector<Task> tasks;
    for (int p = 0; p < 12; ++p) {
        const std::string id = "p_" + std::to_string(p);
        projects.push_back(makeProject(id.c_str(), ("Project " + std::to_string(p)).c_str()));
        for (int t = 0; t < 4; ++t)
            tasks.push_back(makeTask((id + "_t" + std::to_string(t)).c_str(), id.c_str(),
                                     ("Task " + std::to_string(t)).c_str()));
    }
    return makeDb(std::move(projects), std::move(tasks),
                  {makeEntry("e1", "p_0", on(9), on(10)), makeEntry("e2", "p_1", on(11), on(12))});
}

// The window painted whole, from nothing.
QImage paintedWhole(QWidget* window) {
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

using Step = std::function<void(AppHarness&)>;

// How often each widget on screen is moved or resized (one shown for the first time is
// placed when it shows as well).
class Placings : public QObject {
public:
    explicit Placings(QWidget* root) {
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->isVisible())
                m_shown.insert(w);
        qApp->installEventFilter(this);
    }
    ~Placings() override { qApp->removeEventFilter(this); }
    std::map<QObject*, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType() &&
            m_shown.count(static_cast<QWidget*>(watched)))
            ++counts[watched];
        return false;
    }

private:
    std::set<QWidget*> m_shown;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

// Only what changes is painted again after a click; what the window then shows must be
// exactly what painting it whole would give, or a row would leave its old pixels behind.
class RepaintTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useLondonTime(); }

    void theWindowShowsWhatAWholePaintWould_data() {
        QTest::addColumn<std::vector<Step>>("steps");
        const Step start = [](AppHarness& h) { h.app->actions().startWork("p_a", std::nullopt); };
        const Step stop = [](AppHarness& h) { h.app->actions().stop(); };
        const Step pause = [](AppHarness& h) { h.app->actions().pause(); };
        const Step resume = [](AppHarness& h) { h.app->actions().resume(); };
        const Step later = [](AppHarness& h) { h.advance(61'000); };
        const auto period = [](Period p) {
            return Step([p](AppHarness& h) { emit h.view()->periodChosen(p); });
        };
        const Step expand = [](AppHarness& h) { h.app->actions().toggleExpanded("p_a"); };
        const Step remove = [](AppHarness& h) { h.app->actions().deleteEntry("e9"); };
        QTest::newRow("start, then stop") << std::vector<Step>{start, later, stop};
        QTest::newRow("pause and resume") << std::vector<Step>{start, pause, later, resume, stop};
        QTest::newRow("the totals' periods") << std::vector<Step>{period(Period::All), period(Period::Week),
                                                                  period(Period::Today), period(Period::All)};
        QTest::newRow("a project opened and shut") << std::vector<Step>{expand, start, expand, stop};
        QTest::newRow("a row taken away") << std::vector<Step>{remove, start, stop};

        // The focus outline and hover marks are drawn over the page: moving or going, they
        // must leave nothing behind.
        const Step intoTaskBox = [](AppHarness& h) {
            for (QLineEdit* f : h.view()->findChildren<QLineEdit*>())
                if (f->accessibleName() == "New task in Client work" && f->isVisible())
                    f->setFocus(Qt::TabFocusReason);
        };
        const auto addTask = [](const char* name) {
            return Step([name](AppHarness& h) { h.app->actions().addTask("p_a", name); });
        };
        const Step tab = [](AppHarness& h) { h.press(Qt::Key_Tab); };
        const Step backTab = [](AppHarness& h) { h.press(Qt::Key_Backtab); };
        const auto hover = [](const char* name) {
            return Step([name](AppHarness& h) {
                QAbstractButton* b = h.button(QString::fromUtf8(name));
                QVERIFY2(b, name);
                QTest::mouseMove(b->window(), b->mapTo(b->window(), b->rect().center()));
            });
        };
        const Step away = [](AppHarness& h) {
            QTest::mouseMove(h.view()->window(), QPoint(2, h.view()->window()->height() - 2));
        };
        QTest::newRow("tasks added under the focused task box") << std::vector<Step>{
            expand, intoTaskBox, addTask("Sketches"), addTask("Proofs"), addTask("Fonts")};
        QTest::newRow("the focus moved by the keyboard")
            << std::vector<Step>{expand, intoTaskBox, tab, tab, tab, backTab, backTab, addTask("Notes")};
        QTest::newRow("a bin hovered, then left") << std::vector<Step>{
            expand, hover("Delete Design review"), away, hover("Delete Client work"), away};
    }

    void theWindowShowsWhatAWholePaintWould() {
        QFETCH(std::vector<Step>, steps);
        AppHarness h(ledger(), on(14, 30));
        QWidget* window = h.view()->window();
        int n = 0;
        for (const Step& step : steps) {
            step(h);
            QApplication::processEvents();
            // A toast or a card may still be fading in: stale pixels never settle, a fade does.
            ++n;
            QTRY_VERIFY2_WITH_TIMEOUT(shown(window) == paintedWhole(window),
                                      qPrintable(QStringLiteral("after step %1").arg(n)), 3000);
        }
    }

    // A change is laid out once, from the page down: no row is first squeezed into the room
    // the page had before it grew, then put back.
    void eachWidgetIsPlacedOncePerChange_data() {
        QTest::addColumn<std::vector<Step>>("steps");
        const Step start = [](AppHarness& h) { h.app->actions().startWork("p_0", std::nullopt); };
        const Step stop = [](AppHarness& h) { h.app->actions().stop(); };
        const Step pause = [](AppHarness& h) { h.app->actions().pause(); };
        QTest::newRow("start") << std::vector<Step>{start};
        QTest::newRow("pause") << std::vector<Step>{start, pause};
        QTest::newRow("stop") << std::vector<Step>{start, stop};
        QTest::newRow("all time") << std::vector<Step>{
            [](AppHarness& h) { emit h.view()->periodChosen(Period::All); }};
    }

    void eachWidgetIsPlacedOncePerChange() {
        QFETCH(std::vector<Step>, steps);
        AppHarness h(longLedger(), on(14, 30));
        h.app->actions().toggleExpanded("p_0"); // its task rows are what could be squeezed
        QApplication::processEvents();
        for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
            steps[i](h);
            QApplication::processEvents();
        }
        Placings placings(h.view());
        steps.back()(h);
        QApplication::processEvents();
        QVERIFY(!placings.counts.empty());
        for (const auto& [widget, count] : placings.counts)
            QVERIFY2(count <= 2, // one move and one resize
                     qPrintable(QStringLiteral("%1 \"%2\" placed %3 times")
                                    .arg(QString::fromLatin1(widget->metaObject()->className()),
                                         static_cast<QWidget*>(widget)->accessibleName())
                                    .arg(count)));
    }

    // After each change the page is exactly as tall as it asks to be: a part that grows late
    // (a pause line added on resuming) would otherwise squeeze the parts above it until the
    // next change.
    void thePageIsAsTallAsItAsks() {
        AppHarness h(longLedger(), on(14, 30));
        h.app->actions().toggleExpanded("p_0");
        QApplication::processEvents();
        const auto* scroll = h.view()->findChild<QScrollArea*>();
        QVERIFY(scroll && scroll->widget());
        const QWidget* page = scroll->widget();
        const std::vector<std::pair<const char*, Step>> steps{
            {"start", [](AppHarness& h) { h.app->actions().startWork("p_0", std::nullopt); }},
            {"pause", [](AppHarness& h) { h.app->actions().pause(); }},
            {"resume", [](AppHarness& h) { h.app->actions().resume(); }},
            {"pause again", [](AppHarness& h) { h.app->actions().pause(); }},
            {"resume again", [](AppHarness& h) { h.app->actions().resume(); }},
            {"stop", [](AppHarness& h) { h.app->actions().stop(); }}};
        for (const auto& [name, step] : steps) {
            h.advance(60'000);
            step(h);
            QApplication::processEvents();
            QVERIFY2(page->heightForWidth(page->width()) > scroll->viewport()->height(), name);
            QCOMPARE(page->height(), page->heightForWidth(page->width()));
        }
    }
};

QTEST_MAIN(RepaintTest)
#include "RepaintTest.moc"
