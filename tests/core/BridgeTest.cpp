/*
 * Checks the Bridge, which stands between the program and a desktop Shell, mostly against a
 * FakeShell that records calls by name with JSON arguments and can be told to fail. A Bridge test
 * sets up a shell, passes its address to a Bridge, calls the Bridge, then reads the recorded
 * calls, the fake's files or the returned value. Events go the other way: the fake emits one and a
 * listener registered through the Bridge hears it. The shell has to be declared before its Bridge,
 * which gets only a pointer. The saving results made here are turned into text by describeSave.
 */
#include "core/Bridge.h"
#include "support/FakeShell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace hourglen {
namespace {

namespace json = boost::json;

// ---- describeSave

struct DescribeCase {
    const char* name;
    SaveResult result;
    // No value means nothing is to be shown, which is not the same as an empty line.
    std::optional<std::string> line;
};

class DescribeSaveTest : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeSaveTest, givesTheLineToShow) {
    EXPECT_EQ(describeSave(GetParam().result), GetParam().line);
}

// Only the last folder is named, so /home/me/Documents/entries.csv reads "in Documents". A file
// directly under the root has no folder name to show and reads like a bare file name. The case
// names become parts of test names, where GoogleTest takes only letters, digits and underscores
// and no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Results, DescribeSaveTest,
    testing::Values(DescribeCase{"inAFolder", SaveResult::saved("/home/me/Documents/entries.csv"),
                                 "Saved entries.csv in Documents."},
                    DescribeCase{"bareName", SaveResult::saved("entries.csv"), "Saved entries.csv."},
                    DescribeCase{"underTheRoot", SaveResult::saved("/entries.csv"), "Saved entries.csv."},
                    DescribeCase{"relativeFolder", SaveResult::saved("exports/summary.csv"),
                                 "Saved summary.csv in exports."},
                    DescribeCase{"failedShowsItsMessage",
                                 SaveResult::failed("The file couldn't be saved. Disk full"),
                                 "The file couldn't be saved. Disk full"},
                    DescribeCase{"cancelledShowsNothing", SaveResult::cancelled(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- saveTextFile

TEST(BridgeTest, savingOffersOneFilterForTheLastExtension) {
    struct Case {
        const char* filename;
        // Held as JSON so that a name without a dot can expect null, where the others expect a
        // string.
        json::value extension;
    };
    // The text after the last dot counts: archive.tar.gz offers gz, not tar.gz.
    for (const auto& c : {Case{"hourglen-backup.json", "json"}, Case{"entries.csv", "csv"},
                          Case{"archive.tar.gz", "gz"}, Case{"notes", nullptr}}) {
        // A fresh shell for each case keeps the count of recorded dialogs at one.
        FakeShell shell;
        Bridge bridge(&shell);
        (void)bridge.saveTextFile(c.filename, "x", "text/plain");
        auto dialogs = shell.callsOf("showSaveDialog");
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].args.at("filename"), c.filename);
        EXPECT_EQ(dialogs[0].args.at("extension"), c.extension) << c.filename;
    }
}

TEST(BridgeTest, savingWritesTheChosenPathAndReportsIt) {
    FakeShell shell;
    // The fake's answer to the save dialog. The file must land at this path, not at the suggested
    // name passed to saveTextFile.
    shell.savePath = "/home/me/Documents/entries.csv";
    Bridge bridge(&shell);
    SaveResult r = bridge.saveTextFile("entries.csv", "a,b\n", "text/csv");
    EXPECT_EQ(r.kind, SaveResult::Kind::Saved);
    EXPECT_EQ(r.path, "/home/me/Documents/entries.csv");
    EXPECT_EQ(shell.files.at("/home/me/Documents/entries.csv"), "a,b\n");
}

TEST(BridgeTest, aCancelledSaveWritesNothing) {
    FakeShell shell;
    // No path is how the dialog reports that it was dismissed, which is neither a success nor a
    // failure.
    shell.savePath = std::nullopt;
    Bridge bridge(&shell);
    EXPECT_EQ(bridge.saveTextFile("entries.csv", "a", "text/csv").kind, SaveResult::Kind::Cancelled);
    EXPECT_TRUE(shell.callsOf("write_text_file").empty());
}

TEST(BridgeTest, aFailedDialogOrWriteIsReportedInWords) {
    // The dialog comes before the write, and either may fail. Both give the same sentence,
    // followed by the shell's own error text, here "fake failure".
    for (const char* failing : {"showSaveDialog", "write_text_file"}) {
        FakeShell shell;
        shell.failing = {failing};
        Bridge bridge(&shell);
        SaveResult r = bridge.saveTextFile("entries.csv", "a", "text/csv");
        EXPECT_EQ(r.kind, SaveResult::Kind::Failed) << failing;
        EXPECT_EQ(r.message, "The file couldn't be saved. fake failure") << failing;
    }
}

// ---- onTrayCommand

TEST(BridgeTest, passesEachTrayCommandOnAsTheShellSentIt) {
    using Heard = std::pair<TrayCommand, std::string>;
    // Pick is sent with and without an id, so an empty id has to be passed on rather than dropped.
    // Comparing whole vectors checks the order too.
    const std::vector<Heard> sent = {{TrayCommand::Toggle, ""},          {TrayCommand::Stop, ""},
                                     {TrayCommand::CheckForUpdates, ""}, {TrayCommand::Compact, ""},
                                     {TrayCommand::Pick, "p:1|t:2"},     {TrayCommand::Pick, ""}};
    FakeShell shell;
    Bridge bridge(&shell);
    std::vector<Heard> heard;
    auto unsubscribe = bridge.onTrayCommand(
        [&](TrayCommand command, const std::string& id) { heard.emplace_back(command, id); });
    for (const auto& [command, id] : sent)
        shell.emitCommand(command, id);
    EXPECT_EQ(heard, sent);
    // The listener holds a reference to heard, which is destroyed before the shell, so it is
    // removed while both still exist.
    unsubscribe();
}

// ---- rounding before the shell sees a number

TEST(BridgeTest, roundsMillisecondsBeforeSendingThem) {
    struct Case {
        double given;
        std::optional<Millis> sent;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round up, towards positive infinity: 1.5 gives 2 and -1.5 gives -1, where std::round
    // would give -2. NaN, the infinities and 1e19 have no 64-bit integer to become (the largest is
    // about 9.2e18), so nothing is expected to be sent for them.
    for (const auto& c : {Case{1.5, 2}, Case{1.4999, 1}, Case{-1.5, -1}, Case{-1.6, -2},
                          Case{1234567.0, 1234567}, Case{std::nan(""), std::nullopt}, Case{inf, std::nullopt},
                          Case{-inf, std::nullopt}, Case{1e19, std::nullopt}, Case{-1e19, std::nullopt}}) {
        FakeShell shell;
        Bridge bridge(&shell);
        bridge.armNudge(c.given, "T", "B");
        bridge.setTrayTimer("L", c.given, true);
        auto arms = shell.callsOf("arm_nudge");
        auto timers = shell.callsOf("set_tray_timer");
        // An unusable number drops the whole call; it is not clamped or sent as zero.
        if (!c.sent) {
            EXPECT_TRUE(arms.empty() && timers.empty()) << c.given << ": the shell would refuse it";
            continue;
        }
        ASSERT_EQ(arms.size(), 1u);
        ASSERT_EQ(timers.size(), 1u);
        EXPECT_EQ(arms[0].args.at("dueAtMs").as_int64(), *c.sent) << c.given;
        EXPECT_EQ(timers[0].args.at("workedMs").as_int64(), *c.sent) << c.given;
    }
}

// ---- subscriptions

TEST(BridgeTest, anUnsubscribeCalledAtOnceLeavesNoListenerBehind) {
    FakeShell shell;
    Bridge bridge(&shell);
    int heard = 0;
    auto command = bridge.onTrayCommand([&](TrayCommand, const std::string&) { ++heard; });
    auto due = bridge.onNudgeDue([&] { ++heard; });
    auto geometry = bridge.onWindowGeometry([&] { ++heard; });
    command();
    due();
    geometry();
    // The count shows that the listeners are gone from the shell itself, and the events below show
    // that none is reached by another way.
    EXPECT_EQ(shell.listenerCount(), 0u);
    shell.emitCommand(TrayCommand::Toggle);
    shell.emitNudgeDue();
    shell.emitWindowGeometry();
    EXPECT_EQ(heard, 0);
    command(); // a second call is harmless
    EXPECT_EQ(shell.listenerCount(), 0u);
}

TEST(BridgeTest, anUnsubscribeRemovesOnlyItsOwnListener) {
    FakeShell shell;
    Bridge bridge(&shell);
    int first = 0, second = 0;
    auto a = bridge.onNudgeDue([&] { ++first; });
    auto b = bridge.onNudgeDue([&] { ++second; });
    shell.emitNudgeDue();
    a();
    shell.emitNudgeDue();
    EXPECT_EQ(first, 1);
    // The first event reaches both listeners and the second only b's, hence 1 against 2.
    EXPECT_EQ(second, 2);
    b();
}

TEST(BridgeTest, anUnsubscribeOutlivingItsShellIsHarmless) {
    Unsubscribe unsubscribe;
    {
        FakeShell shell;
        Bridge bridge(&shell);
        // The function is kept past the block, where both the Bridge and the shell are destroyed.
        // Calling it afterwards must not reach into either.
        unsubscribe = bridge.onNudgeDue([] {});
    }
    unsubscribe();
}

// A shell whose every call throws, as a broken platform might.
class ThrowingShell final : public Shell {
public:
    // Marked noreturn so that overrides with a return type can end in this call without a return
    // statement.
    [[noreturn]] static void fail() { throw std::runtime_error("broken"); }
    Reply<> arm_nudge(Millis, const std::string&, const std::string&) override { fail(); }
    Reply<> disarm_nudge() override { fail(); }
    Reply<> set_tray_timer(const std::string&, Millis, bool) override { fail(); }
    Reply<> clear_tray_timer() override { fail(); }
    Reply<> set_tray_title(const std::string&) override { fail(); }
    Reply<> set_tray_picks(const std::vector<TrayPick>&) override { fail(); }
    Reply<double> get_idle_seconds() override { fail(); }
    Reply<> focus_window() override { fail(); }
    Reply<WindowBox> window_box() override { fail(); }
    Reply<> set_window_size(double, double) override { fail(); }
    Reply<> set_window_shape(bool, const std::optional<WindowBox>&) override { fail(); }
    Reply<> write_text_file(const std::string&, const std::string&) override { fail(); }
    Unsubscribe onTrayCommand(std::function<void(TrayCommand, const std::string&)>) override { fail(); }
    Unsubscribe onNudgeDue(std::function<void()>) override { fail(); }
    Reply<> hideWindow() override { fail(); }
    Unsubscribe onWindowGeometry(std::function<void()>) override { fail(); }
    Reply<std::optional<std::string>> showSaveDialog(const std::string&,
                                                     const std::optional<std::string>&) override {
        fail();
    }
    Reply<bool> notificationPermission(bool) override { fail(); }
    Reply<bool> windowHasFocus() override { fail(); }
};

// Covers three ways of getting no answer: a shell that throws, one that reports failure, and no
// shell at all. A call that let an exception out would end the test here.
TEST(BridgeTest, absorbsEveryFailureWithASoundDefault) {
    ThrowingShell throwing;
    FakeShell failing;
    for (const char* c :
         {"arm_nudge", "disarm_nudge", "set_tray_timer", "clear_tray_timer", "set_tray_picks",
          "get_idle_seconds", "focus_window", "window_box", "set_window_size", "set_window_shape",
          "write_text_file", "hideWindow", "showSaveDialog", "notificationPermission", "windowHasFocus"})
        failing.failing.insert(c);
    // The element type is spelled out because two different shell pointers and nullptr give the
    // compiler no common type to deduce.
    for (Shell* shell : std::vector<Shell*>{&throwing, &failing, nullptr}) {
        Bridge bridge(shell);
        bridge.setTrayTimer("L", 1, true);
        bridge.clearTrayTimer();
        bridge.setTrayPicks({{"p|", "P"}});
        bridge.hideWindow();
        bridge.focusWindow();
        bridge.setWindowShape(true, std::nullopt);
        bridge.setWindowSize(280, 200);
        bridge.armNudge(5, "T", "B");
        bridge.disarmNudge();
        // The second pair of parentheses calls the returned unsubscribe at once, so a callable one
        // must come back even when subscribing failed.
        bridge.onTrayCommand([](TrayCommand, const std::string&) {})();
        bridge.onNudgeDue([] {})();
        bridge.onWindowGeometry([] {})();
        EXPECT_EQ(bridge.getIdleSeconds(), 0);
        EXPECT_EQ(bridge.windowBox(), std::nullopt);
        // The two yes-or-no answers default in opposite directions: an unknown focus counts as
        // focused, an unknown permission as not given.
        EXPECT_TRUE(bridge.windowHasFocus());
        EXPECT_FALSE(bridge.ensureNotificationPermission());
        // A broken dialog must read as Failed, not Cancelled, because describeSave shows nothing
        // for a cancelled save.
        EXPECT_EQ(bridge.saveTextFile("a.csv", "x", "text/csv").kind, SaveResult::Kind::Failed);
    }
}

TEST(BridgeTest, idleSecondsKeepTheirFractionAndNeverGoNegative) {
    struct Case {
        double reading;
        double seen;
    };
    // Unlike the milliseconds above, seconds are not rounded, so 0.001 stays as it is. Negative
    // and non-finite readings become 0.
    for (const auto& c : {Case{12.75, 12.75}, Case{0.001, 0.001}, Case{-3, 0}, Case{std::nan(""), 0},
                          Case{std::numeric_limits<double>::infinity(), 0}}) {
        FakeShell shell;
        shell.idleSeconds = c.reading;
        EXPECT_EQ(Bridge(&shell).getIdleSeconds(), c.seen) << c.reading;
    }
}

TEST(BridgeTest, asksForNotificationPermissionOnlyWhenNotAlreadyAllowed) {
    struct Case {
        bool allowed;
        bool afterAsking;
        bool result;
        std::size_t asks;
    };
    // In the first case asking would turn the answer to no, so a true result also shows that the
    // question was never put.
    for (const auto& c :
         {Case{true, false, true, 0}, Case{false, true, true, 1}, Case{false, false, false, 1}}) {
        FakeShell shell;
        shell.permission = c.allowed;
        shell.permissionAfterAsking = c.afterAsking;
        EXPECT_EQ(Bridge(&shell).ensureNotificationPermission(), c.result);
        std::size_t asks = 0;
        // The permission can also be queried without asking the user, and such calls are recorded
        // under the same name. Only those with ask set are counted.
        for (const auto& call : shell.callsOf("notificationPermission"))
            asks += call.args.at("ask").as_bool() ? 1 : 0;
        EXPECT_EQ(asks, c.asks);
    }
}

} // namespace
} // namespace hourglen
