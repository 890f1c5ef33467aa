/*
 * Checks which calls `applyWindowShape` and `applyWindowSize` make on a window, in which order and
 * with which pixel values. A recording window stands in for the real one: a test sets its answers,
 * applies a shape, then compares the list of calls. The expected order is frame, pinning, minimum
 * size, outer size, place, and a failing change ends the sequence. The last test checks the
 * rounding and scale helpers directly.
 */
#include "shell/WindowShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace hourglen {
namespace {

// A window that answers as told and writes down every call, in order.
class RecordingWindow final : public ShapeWindow {
public:
    std::vector<std::string> calls;
    std::optional<bool> framed = true; ///< nothing: the question fails
    std::optional<bool> pinned = false;
    std::optional<double> scale = 1;
    std::optional<DisplayRect> screen = DisplayRect{0, 0, 1920, 1080};
    // Holds bare call names such as "setFrame", without arguments. Only the changing calls look
    // here; a question fails when its value is empty.
    std::set<std::string> failing;

    Reply<bool> hasFrame() override { return answer("hasFrame", framed); }
    Reply<> setFrame(bool frame) override { return call("setFrame " + std::to_string(frame)); }
    Reply<bool> isPinned() override { return answer("isPinned", pinned); }
    Reply<> setPinned(bool on) override { return call("setPinned " + std::to_string(on)); }
    Reply<> setMinimumSize(int w, int h) override {
        return call("setMinimumSize " + std::to_string(w) + "x" + std::to_string(h));
    }
    Reply<> setOuterSize(std::uint32_t w, std::uint32_t h) override {
        return call("setOuterSize " + std::to_string(w) + "x" + std::to_string(h));
    }
    Reply<> moveTo(std::int32_t x, std::int32_t y) override {
        return call("moveTo " + std::to_string(x) + "," + std::to_string(y));
    }
    // Neither this nor `display()` is written down, so the expected lists never show when the
    // scale or screen was read.
    std::optional<double> scaleFactor() override { return scale; }
    std::optional<DisplayRect> display() override { return screen; }

private:
    // Records before it decides the result, so a call that fails is still the last entry in the
    // list. The name is the text up to the first space: "setFrame 0" is looked up as "setFrame".
    Reply<> call(std::string what) {
        calls.push_back(what);
        std::string name = what.substr(0, what.find(' '));
        return failing.count(name) ? Reply<>::fail(name + " failed") : Reply<>::ok();
    }
    Reply<bool> answer(const std::string& what, std::optional<bool> value) {
        calls.push_back(what);
        return value ? Reply<bool>::ok(*value) : Reply<bool>::fail(what + " failed");
    }
};

using Calls = std::vector<std::string>;

// At scale 2 the 280x132 widget becomes 560x264. Its margins of 24 and 48 double too: x = 3024 -
// 560 - 48 = 2416 and y = 96. The minimum size is passed on unscaled.
TEST(WindowShapeTest, theWidgetWithNoBoxGoesToTheTopRightOfARetinaDisplay) {
    RecordingWindow w;
    w.scale = 2;
    w.screen = DisplayRect{0, 0, 3024, 1964};
    ASSERT_TRUE(applyWindowShape(w, true, std::nullopt).isOk());
    EXPECT_EQ(w.calls, (Calls{"hasFrame", "setFrame 0", "isPinned", "setPinned 1", "setMinimumSize 240x110",
                              "setOuterSize 560x264", "moveTo 2416,96"}));
}

TEST(WindowShapeTest, theFullPageWithNoBoxRestoresFrameAndPinningButNotSizeOrPlace) {
    RecordingWindow w;
    w.framed = false;
    w.pinned = true;
    ASSERT_TRUE(applyWindowShape(w, false, std::nullopt).isOk());
    EXPECT_EQ(w.calls,
              (Calls{"hasFrame", "setFrame 1", "isPinned", "setPinned 0", "setMinimumSize 380x480"}));
}

// The recorder starts framed and unpinned, which is already the full page's shape; the widget
// needs the opposite. Both questions are still asked, but no change follows.
TEST(WindowShapeTest, aShapeAlreadyRightGetsNoFrameOrPinningCall) {
    RecordingWindow full;
    ASSERT_TRUE(applyWindowShape(full, false, WindowBox{10, 20, 900, 800}).isOk());
    EXPECT_EQ(full.calls, (Calls{"hasFrame", "isPinned", "setMinimumSize 380x480", "setOuterSize 900x800",
                                 "moveTo 10,20"}));

    RecordingWindow widget;
    widget.framed = false;
    widget.pinned = true;
    ASSERT_TRUE(applyWindowShape(widget, true, WindowBox{10, 20, 280, 150}).isOk());
    EXPECT_EQ(widget.calls, (Calls{"hasFrame", "isPinned", "setMinimumSize 240x110", "setOuterSize 280x150",
                                   "moveTo 10,20"}));
}

// -1440.5 goes to -1441 and 800.5 to 801, while 20.4 and 600.49 go down. Size and place are
// entries 3 and 4 because the frame and pinning already fit.
TEST(WindowShapeTest, aBoxIsRoundedHalfAwayFromZeroAndMayLieLeftOfTheMainDisplay) {
    RecordingWindow w;
    ASSERT_TRUE(applyWindowShape(w, false, WindowBox{-1440.5, 20.4, 800.5, 600.49}).isOk());
    EXPECT_EQ(w.calls.at(3), "setOuterSize 801x600");
    EXPECT_EQ(w.calls.at(4), "moveTo -1441,20");
}

// A failed question is not an error here: the reply is still ok. The two differ in what follows,
// as only the pinning is set without knowing its state.
TEST(WindowShapeTest, anUnansweredFrameQuestionLeavesTheFrameAndAnUnansweredPinQuestionSetsIt) {
    RecordingWindow w;
    w.framed = std::nullopt;
    w.pinned = std::nullopt;
    ASSERT_TRUE(applyWindowShape(w, false, std::nullopt).isOk());
    EXPECT_EQ(w.calls, (Calls{"hasFrame", "isPinned", "setPinned 0", "setMinimumSize 380x480"}));
}

// Each list ends with the failing call, which shows that nothing is tried after it. The default
// framed, unpinned window makes the widget need every step.
TEST(WindowShapeTest, theFirstFailingStepEndsTheChangeWithItsText) {
    struct Case {
        const char* failing;
        Calls calls;
    };
    for (const auto& c :
         {Case{"setFrame", {"hasFrame", "setFrame 0"}},
          Case{"setPinned", {"hasFrame", "setFrame 0", "isPinned", "setPinned 1"}},
          Case{"setMinimumSize",
               {"hasFrame", "setFrame 0", "isPinned", "setPinned 1", "setMinimumSize 240x110"}},
          Case{"setOuterSize",
               {"hasFrame", "setFrame 0", "isPinned", "setPinned 1", "setMinimumSize 240x110",
                "setOuterSize 280x132"}}}) {
        RecordingWindow w;
        w.failing = {c.failing};
        auto reply = applyWindowShape(w, true, std::nullopt);
        ASSERT_FALSE(reply.isOk()) << c.failing;
        EXPECT_EQ(reply.error(), std::string(c.failing) + " failed");
        EXPECT_EQ(w.calls, c.calls) << c.failing;
    }
}

TEST(WindowShapeTest, theWidgetStaysInPlaceWhenItsDisplayIsUnknownAndUsesScaleOneWhenThatIs) {
    RecordingWindow w;
    w.screen = std::nullopt;
    w.scale = std::nullopt;
    ASSERT_TRUE(applyWindowShape(w, true, std::nullopt).isOk());
    // The size being the last call proves that no move followed; 280x132 is the unscaled widget.
    EXPECT_EQ(w.calls.back(), "setOuterSize 280x132");
}

// Scale 1.5 gives 420x198 and margins of 36 and 72. The display's right edge is -2560 + 2560 = 0,
// so x = 0 - 420 - 36 = -456, and y = -200 + 72 = -128.
TEST(WindowShapeTest, theWidgetOnASecondDisplayIsPlacedFromThatDisplaysEdge) {
    RecordingWindow w;
    w.scale = 1.5;
    w.screen = DisplayRect{-2560, -200, 2560, 1440};
    ASSERT_TRUE(applyWindowShape(w, true, std::nullopt).isOk());
    EXPECT_EQ(w.calls.at(5), "setOuterSize 420x198");
    EXPECT_EQ(w.calls.at(6), "moveTo -456,-128");
}

// 110.25 * 2 = 220.5 rounds up to 221, so the rounding comes after the scaling. No frame, pinning
// or place call is made.
TEST(WindowShapeTest, setWindowSizeScalesTheLogicalSize) {
    RecordingWindow w;
    w.scale = 2;
    ASSERT_TRUE(applyWindowSize(w, 280, 110.25).isOk());
    EXPECT_EQ(w.calls, (Calls{"setOuterSize 560x221"}));
}

TEST(WindowShapeTest, pixelsAreRoundedHalfAwayFromZeroAndKeptInRange) {
    struct Case {
        double value;
        std::uint32_t length;
        std::int32_t coordinate;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A length cannot be negative, so -0.5 gives 0 as a length but -1 as a coordinate. Values too
    // large, infinity included, stop at the type's limit, and NaN gives 0. The lowest coordinate
    // is written as a subtraction because 2147483648 does not fit an int.
    for (const auto& c : {Case{800.5, 801, 801}, Case{-0.5, 0, -1}, Case{-2.5, 0, -3}, Case{2.4999, 2, 2},
                          Case{5e9, 4294967295u, 2147483647}, Case{-5e9, 0, -2147483647 - 1},
                          Case{inf, 4294967295u, 2147483647}, Case{std::nan(""), 0, 0}}) {
        EXPECT_EQ(pixelLength(c.value), c.length) << c.value;
        EXPECT_EQ(pixelCoordinate(c.value), c.coordinate) << c.value;
    }
    // A missing, zero or NaN scale counts as 1, so it can never shrink a window to nothing.
    EXPECT_EQ(usableScale(std::nullopt), 1);
    EXPECT_EQ(usableScale(0.0), 1);
    EXPECT_EQ(usableScale(std::nan("")), 1);
    EXPECT_EQ(usableScale(1.25), 1.25);
}

} // namespace
} // namespace hourglen
