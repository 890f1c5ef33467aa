/*
 * Checks how one window switches between a full page and a small widget, and how each shape's
 * place is remembered. Commands go from WindowShapes through the bridge to a fake shell that only
 * records them; sync then applies them to the fake window's box, and tests compare that box and
 * the stored settings. Sizes sent with set_window_size are logical and are doubled by the scale,
 * while boxes are in physical pixels. Time moves only by hand, so the settling and quiet periods
 * can be tested to the millisecond.
 */
#include "core/WindowShapes.h"

#include "domain/catalogue.h"
#include "store/MemoryRepository.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hourglen;

namespace {

constexpr Millis T0 = 1'765'800'000'000;
constexpr double SCALE = 2;
constexpr double DISPLAY_WIDTH = 3024;
const WindowBox FULL{100, 100, 1760, 1880};

// JSON keeps whole numbers apart from doubles, so both kinds are accepted here.
double num(const boost::json::value& v) {
    return v.is_double() ? v.as_double() : static_cast<double>(v.to_number<double>());
}

// The window as a Retina display at (0, 0), 3,024 pixels wide, would hold it: the shell's
// commands move FakeShell's box the way the platform would, so `window_box` reads back what
// the last commands left.
void follow(FakeShell& shell, std::size_t& seen) {
    // The counter outlives the call, so each command is applied once however often this runs. A
    // test that clears the calls after following them would leave the counter too high, and later
    // commands would be passed over.
    for (; seen < shell.calls.size(); ++seen) {
        const auto& call = shell.calls[seen];
        if (shell.failing.count(call.command))
            continue;
        if (call.command == "set_window_shape") {
            const auto& size = call.args.at("size");
            // A given box is already in physical pixels and is taken as it is. With no box the
            // widget goes to the top right: x is 3024 - 560 - 48 = 2416 and y is 96. The full page
            // with no box stays where it is.
            if (size.is_object()) {
                const auto& s = size.as_object();
                shell.box = {num(s.at("x")), num(s.at("y")), num(s.at("width")), num(s.at("height"))};
            } else if (call.args.at("compact").as_bool()) {
                const double w = 280 * SCALE;
                shell.box = {DISPLAY_WIDTH - w - 24 * SCALE, 48 * SCALE, w, 132 * SCALE};
            }
        } else if (call.command == "set_window_size") {
            // Only the size changes; the position stays, so the window grows downwards.
            shell.box.width = std::round(num(call.args.at("width")) * SCALE);
            shell.box.height = std::round(num(call.args.at("height")) * SCALE);
        }
    }
}

// The settings are saved before the handle loads them, and the shapes are built last because they
// refer to the handle, the bridge and the clock. Being declared after those, they are also
// destroyed before them.
struct Scene {
    FakeClock clock{T0};
    FakeShell shell;
    Bridge bridge{&shell};
    std::shared_ptr<MemoryRepository> repository = std::make_shared<MemoryRepository>();
    std::unique_ptr<DatabaseHandle> holder;
    std::unique_ptr<WindowShapes> shapes;
    std::size_t followed = 0;

    explicit Scene(const Settings& settings = {}) {
        auto db = std::make_shared<Database>(*emptyDatabase(T0));
        db->settings = settings;
        (void)repository->save(db);
        holder = std::make_unique<DatabaseHandle>(repository, clock, clock);
        holder->load();
        shell.box = FULL;
        shapes = std::make_unique<WindowShapes>(*holder, bridge, clock);
    }
    const Settings& settings() const { return holder->db()->settings; }
    // A place can be absent or present but null; both come back as nullopt.
    std::optional<WindowBox> stored(bool compact) const {
        const auto& s = compact ? settings().window.compact : settings().window.full;
        return s && *s ? std::optional<WindowBox>(**s) : std::nullopt;
    }
    // The fake box does not move until this is called, so call it after commands and before
    // reading the box.
    void sync() { follow(shell, followed); }
    /// The person moves the window and lets go.
    void moveWindow(const WindowBox& to) {
        // The box is set before the event is sent, so whoever reads it back on the event finds the
        // new place.
        shell.box = to;
        shell.emitWindowGeometry();
    }
    std::vector<double> sizesSent() const {
        std::vector<double> out;
        for (const auto& c : shell.callsOf("set_window_size"))
            out.push_back(num(c.args.at("height")));
        return out;
    }
};

} // namespace

// No place is remembered for the widget, so the shape is sent with a null size. The measured
// height of 129 then gives 258 physical pixels, replacing the default 264.
TEST(WindowShapesTest, firstSwitchPlacesTheWidgetTopRightAtItsContentHeight) {
    Scene scene;
    scene.shapes->measured(129); // the widget measured while hidden: nothing is sized yet
    EXPECT_TRUE(scene.shell.callsOf("set_window_size").empty());

    scene.shapes->toggle();
    scene.sync();
    ASSERT_EQ(scene.shell.callsOf("set_window_shape").size(), 1u);
    const auto shape = scene.shell.callsOf("set_window_shape")[0];
    EXPECT_TRUE(shape.args.at("compact").as_bool());
    EXPECT_TRUE(shape.args.at("size").is_null());
    EXPECT_EQ(scene.sizesSent(), std::vector<double>{129});
    EXPECT_EQ(scene.shell.box, (WindowBox{2416, 96, 560, 258}));
    EXPECT_TRUE(scene.settings().compact);
    // Leaving the full page stores its place, while the widget has none until someone moves it.
    EXPECT_EQ(scene.stored(false), FULL);
    EXPECT_EQ(scene.stored(true), std::nullopt);
}

TEST(WindowShapesTest, repeatedSwitchingPutsEachShapeBackWhereItWasLeft) {
    Scene scene;
    scene.shapes->toggle();
    scene.shapes->measured(129);
    scene.sync();
    // Until this time has passed, movements count as the program's own and would not be stored.
    scene.clock.advance(SHAPE_SETTLE_MS);
    const WindowBox corner{40, 900, 560, 258};
    scene.moveWindow(corner);
    scene.clock.advance(PLACE_QUIET_MS);
    ASSERT_EQ(scene.stored(true), corner);

    // Several rounds would reveal a box that drifts a little with each switch.
    for (int round = 0; round < 4; ++round) {
        scene.shapes->toggle();
        scene.sync();
        EXPECT_EQ(scene.shell.box, FULL) << "round " << round;
        scene.clock.advance(SHAPE_SETTLE_MS);
        scene.shapes->toggle();
        scene.sync();
        EXPECT_EQ(scene.shell.box, corner) << "round " << round;
        scene.clock.advance(SHAPE_SETTLE_MS);
    }
    EXPECT_EQ(scene.stored(false), FULL);
    EXPECT_EQ(scene.stored(true), corner);
}

// Heights are held between 110 and 460, and a change is sent only when it differs by at least two
// from the last one sent: 201 after 200 is dropped, 202 is not.
TEST(WindowShapesTest, heightsAreClampedAndSmallChangesNotSent) {
    struct Case {
        const char* name;
        std::vector<int> measured;
        std::vector<double> sent;
    } cases[] = {
        {"too short", {95}, {110}},
        {"too tall", {600}, {460}},
        {"one pixel more", {200, 201}, {200}},
        {"two pixels more", {200, 202}, {200, 202}},
        {"back and forth", {200, 275, 200}, {200, 275, 200}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.shapes->toggle();
        // Drops what the switch itself sent, so only the measurements are compared.
        scene.shell.clearCalls();
        for (int h : c.measured)
            scene.shapes->measured(h);
        EXPECT_EQ(scene.sizesSent(), c.sent) << c.name;
    }
}

TEST(WindowShapesTest, startingInTheWidgetWithACheckWaitingEndsAtTheQuestionsHeight) {
    Settings settings;
    settings.compact = true;
    settings.window.compact = Nullable<WindowBox>(WindowBox{2416, 96, 560, 258});
    Scene scene(settings);
    scene.shapes->setCheckShowing(true);
    scene.shapes->measured(275); // measured before the restore runs
    // Restoring puts back the remembered box, 258 high, so the question's height has to be sent
    // after it: 275 at scale 2 gives 550.
    scene.shapes->restore();
    scene.shapes->restore(); // only once
    scene.sync();
    EXPECT_EQ(scene.shell.callsOf("set_window_shape").size(), 1u);
    EXPECT_EQ(scene.sizesSent(), (std::vector<double>{275, 275}));
    EXPECT_EQ(scene.shell.box, (WindowBox{2416, 96, 560, 550}));
    // Later measurements of the same question send nothing more.
    scene.shapes->measured(275);
    EXPECT_EQ(scene.sizesSent().size(), 2u);
}

TEST(WindowShapesTest, startingInTheFullPageRestoresItsBoxAndSizesNothing) {
    Settings settings;
    // A negative x is a place to the left of the main display and must be restored unchanged.
    settings.window.full = Nullable<WindowBox>(WindowBox{-1200, 40, 1600, 1800});
    Scene scene(settings);
    scene.shapes->measured(200);
    scene.shapes->restore();
    scene.sync();
    EXPECT_EQ(scene.shell.box, (WindowBox{-1200, 40, 1600, 1800}));
    EXPECT_TRUE(scene.shell.callsOf("set_window_size").empty());
}

TEST(WindowShapesTest, placeIsRememberedOnlyWhenStillAndNoCheckShows) {
    Scene scene;
    scene.shapes->toggle();
    scene.sync();
    // Reports while the shape settles are the program's own doing.
    scene.moveWindow({1, 2, 560, 264});
    // The quiet time has passed, but the move came before the shape had settled, so nothing is
    // stored.
    scene.clock.advance(PLACE_QUIET_MS);
    EXPECT_EQ(scene.stored(true), std::nullopt);
    scene.clock.advance(SHAPE_SETTLE_MS);

    scene.shapes->setCheckShowing(true);
    // At 550 high the widget is showing the question; storing that box would bring it back at the
    // wrong height later.
    scene.moveWindow({10, 20, 560, 550});
    scene.clock.advance(PLACE_QUIET_MS);
    EXPECT_EQ(scene.stored(true), std::nullopt);

    scene.shapes->setCheckShowing(false);
    scene.moveWindow({30, 40, 560, 258});
    scene.clock.advance(PLACE_QUIET_MS - 1);
    scene.moveWindow({50, 60, 560, 258}); // still moving: the wait starts again
    scene.clock.advance(PLACE_QUIET_MS - 1);
    EXPECT_EQ(scene.stored(true), std::nullopt);
    scene.clock.advance(1);
    EXPECT_EQ(scene.stored(true), (WindowBox{50, 60, 560, 258}));
    // Moving the widget must leave the full page's place alone.
    EXPECT_EQ(scene.stored(false), FULL);
}

TEST(WindowShapesTest, aWindowThatCannotBeReadKeepsWhatWasRemembered) {
    Settings settings;
    settings.window.full = Nullable<WindowBox>(FULL);
    Scene scene(settings);
    // With these three commands failing the switch still takes effect in the settings, but neither
    // place is overwritten, and the 1 by 1 box is not stored.
    scene.shell.failing = {"window_box", "set_window_shape", "set_window_size"};
    scene.shapes->measured(150);
    scene.shapes->toggle();
    scene.clock.advance(SHAPE_SETTLE_MS);
    scene.moveWindow({0, 0, 1, 1});
    scene.clock.advance(PLACE_QUIET_MS);
    EXPECT_TRUE(scene.settings().compact);
    EXPECT_EQ(scene.stored(false), FULL);
    EXPECT_EQ(scene.stored(true), std::nullopt);
}
