/*
 * Drives the updater through checks, offers, downloads and restarts without real time or network.
 * The fake clock decides when scheduled checks fall due, and the fake service holds each request
 * until the test answers it, so late, missing and failing replies can be placed exactly. Rig
 * records the state at every change, which lets tests compare whole sequences and not just the
 * last state. Once an install begins it takes precedence over checks, and a reply to a superseded
 * check is ignored.
 */
#include "core/Updater.h"
#include "support/FakeClock.h"
#include "support/FakeUpdateService.h"

#include <gtest/gtest.h>

#include <vector>

using namespace hourglen;

namespace {

const UpdateState CHECKING = UpdateChecking{};
const UpdateState IDLE = UpdateIdle{};
const UpdateState READY = UpdateReady{};
// Being up to date is carried by the same type as a failure; only the message tells them apart.
const UpdateState LATEST = UpdateFailed{std::string(LATEST_VERSION_MESSAGE)};
const UpdateState CHECK_FAILED = UpdateFailed{std::string(CHECK_FAILED_MESSAGE)};
const UpdateState INSTALL_FAILED = UpdateFailed{std::string(INSTALL_FAILED_MESSAGE)};

UpdateState available(std::string version) {
    return UpdateAvailable{std::move(version)};
}
UpdateState downloading(int percent) {
    return UpdateDownloading{percent};
}

/// An updater over a fake clock and service, with every state it passed through.
struct Rig {
    // The updater is declared after the clock and the service it uses, so it is built after them
    // and destroyed before them.
    FakeClock clock;
    FakeUpdateService service;
    Updater updater{clock, clock, service};
    std::vector<UpdateState> seen;

    Rig() {
        // The callback captures this Rig, so the Rig must stay where it was built.
        updater.setOnChange([this] { seen.push_back(updater.state()); });
    }
    /// Brings the updater to an offer of `version` found by an announced check.
    void offer(const std::string& version) {
        // An announced check passes through checking and available; clearing the record afterwards
        // leaves a test only what follows the offer.
        updater.check(true);
        service.answerOffer(version);
        seen.clear();
    }
};

} // namespace

TEST(UpdaterTest, checksSilently30SecondsAfterStartThenEveryDayFromStart) {
    Rig rig;
    // One millisecond short of the delay nothing may be asked; the next millisecond must bring the
    // check.
    rig.clock.advance(FIRST_CHECK_DELAY_MS - 1);
    EXPECT_TRUE(rig.service.checks.empty());

    rig.clock.advance(1);
    ASSERT_EQ(rig.service.checks.size(), 1u);
    // Answering takes the check off the service's list, which is why the list is empty again
    // before the next one falls due.
    rig.service.answerNothing();

    // The second check is a day after start, not a day after the first.
    rig.clock.advanceTo(RECHECK_INTERVAL_MS - 1);
    EXPECT_TRUE(rig.service.checks.empty());
    rig.clock.advanceTo(RECHECK_INTERVAL_MS);
    ASSERT_EQ(rig.service.checks.size(), 1u);
    rig.service.answerError();

    rig.clock.advanceTo(2 * RECHECK_INTERVAL_MS);
    // This third check shows that a failed one does not end the schedule.
    EXPECT_EQ(rig.service.checks.size(), 1u);
    EXPECT_TRUE(rig.seen.empty()) << "silent checks that find nothing or fail leave no trace";
}

TEST(UpdaterTest, theDailyCheckCountsTheHoursTheMachineSlept) {
    struct Case {
        const char* what;
        bool wakeSignal; ///< the machine says it woke; otherwise the next coarse look finds it
    };
    for (const Case& c : {Case{"on waking", true}, Case{"at the next coarse look", false}}) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.clock.advance(FIRST_CHECK_DELAY_MS);
        rig.service.answerNothing();
        // Asleep for two nights: the wall clock moves, no timer runs meanwhile.
        rig.clock.set(2 * RECHECK_INTERVAL_MS + 5 * HOUR);
        EXPECT_TRUE(rig.service.checks.empty());
        if (c.wakeSignal)
            rig.updater.woke();
        else
            rig.clock.advance(RECHECK_LOOK_MS);
        ASSERT_EQ(rig.service.checks.size(), 1u) << "once, however many days were slept through";
        rig.service.answerNothing();
        // Waking again at the same time finds nothing due, as the check just made covers the days
        // slept through.
        rig.updater.woke();
        EXPECT_TRUE(rig.service.checks.empty());

        // The rhythm is kept from start: the next check is at three days, not a day after waking.
        rig.clock.advanceTo(3 * RECHECK_INTERVAL_MS - 1);
        EXPECT_TRUE(rig.service.checks.empty());
        // The upper bound allows for one coarse look, since a look may not fall exactly on the
        // day's boundary.
        rig.clock.advanceTo(3 * RECHECK_INTERVAL_MS + RECHECK_LOOK_MS);
        EXPECT_EQ(rig.service.checks.size(), 1u);
    }
}

TEST(UpdaterTest, aClockSetBackStillReachesTheNextDailyCheck) {
    Rig rig;
    rig.clock.advance(FIRST_CHECK_DELAY_MS);
    rig.service.answerNothing();
    // Set back ten days (a look runs on the coarse tick, here asked for by hand).
    rig.clock.set(-10 * RECHECK_INTERVAL_MS);
    // This look notices the jump and sets the next check one day after the new time: at minus nine
    // days, and not a millisecond earlier.
    rig.updater.woke();
    EXPECT_TRUE(rig.service.checks.empty());
    rig.clock.set(-9 * RECHECK_INTERVAL_MS - 1);
    rig.updater.woke();
    EXPECT_TRUE(rig.service.checks.empty());
    rig.clock.set(-9 * RECHECK_INTERVAL_MS);
    rig.updater.woke();
    EXPECT_EQ(rig.service.checks.size(), 1u) << "a day after the clock was set back, not ten";
}

TEST(UpdaterTest, stopsItsScheduleWhenItEnds) {
    FakeClock clock;
    FakeUpdateService service;
    {
        Updater updater(clock, clock, service);
        // Both timers exist from construction on. The destructor has to cancel them, or they would
        // fire into an object that is gone.
        EXPECT_EQ(clock.pending(), 2u);
    }
    EXPECT_EQ(clock.pending(), 0u);
    clock.advance(2 * RECHECK_INTERVAL_MS);
    EXPECT_TRUE(service.checks.empty());
}

TEST(UpdaterTest, showsTheOutcomeOfACheckOnlyWhenItWasAskedFor) {
    enum class Answer { Offer, Nothing, Error };
    struct Case {
        bool announce;
        Answer answer;
        std::vector<UpdateState> seen;
    };
    // A silent check never shows CHECKING, and only an offer makes it visible. An announced one
    // shows CHECKING first and then its outcome, whatever that is.
    const Case cases[] = {
        {true, Answer::Offer, {CHECKING, available("2.4.0")}},
        {true, Answer::Nothing, {CHECKING, LATEST}},
        {true, Answer::Error, {CHECKING, CHECK_FAILED}},
        {false, Answer::Offer, {available("2.4.0")}},
        {false, Answer::Nothing, {}},
        {false, Answer::Error, {}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.updater.check(c.announce);
        ASSERT_EQ(rig.service.checks.size(), 1u);
        switch (c.answer) {
        case Answer::Offer:
            rig.service.answerOffer("2.4.0");
            break;
        case Answer::Nothing:
            rig.service.answerNothing();
            break;
        case Answer::Error:
            rig.service.answerError();
            break;
        }
        EXPECT_EQ(rig.seen, c.seen) << "announce " << c.announce << ", answer " << static_cast<int>(c.answer);
    }
}

TEST(UpdaterTest, aSilentCheckReplacesWhateverWasShowing) {
    Rig rig;
    rig.updater.check(true);
    rig.service.answerNothing();
    ASSERT_EQ(rig.updater.state(), LATEST);

    // The scheduled check clears the old message as soon as it starts, before any answer has come.
    rig.clock.advance(FIRST_CHECK_DELAY_MS);
    EXPECT_EQ(rig.updater.state(), IDLE);
    rig.service.answerOffer("2.4.0");
    EXPECT_EQ(rig.updater.state(), available("2.4.0"));

    // "Later" hides the offer until the next check finds it again.
    rig.updater.dismiss();
    EXPECT_EQ(rig.updater.state(), IDLE);
    rig.clock.advanceTo(RECHECK_INTERVAL_MS);
    rig.service.answerOffer("2.4.0");
    EXPECT_EQ(rig.updater.state(), available("2.4.0"));
}

// An announced check may start beside a silent one and takes its place. The service answers in the
// order asked, so the first reply belongs to the replaced check and must leave CHECKING standing.
TEST(UpdaterTest, onlyTheLatestCheckIsHeard) {
    Rig rig;
    rig.clock.advance(FIRST_CHECK_DELAY_MS); // a silent check under way
    rig.updater.check(true);
    ASSERT_EQ(rig.service.checks.size(), 2u);
    rig.service.answerOffer("2.4.0"); // the silent one's, too late
    EXPECT_EQ(rig.updater.state(), CHECKING);
    rig.service.answerNothing();
    EXPECT_EQ(rig.updater.state(), LATEST);
}

// Only silent checks hold back like this; the test above shows an announced one starting all the
// same.
TEST(UpdaterTest, aSilentCheckDoesNotStartBesideAnother) {
    Rig rig;
    rig.updater.check(false);
    rig.updater.check(false);
    EXPECT_EQ(rig.service.checks.size(), 1u);
}

TEST(UpdaterTest, showsTheDownloadNeverAt100ThenRestarts) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> total;
        std::vector<std::uint64_t> chunks;
        std::vector<UpdateState> seen;
    };
    // With 1,000 bytes the sums 400, 800 and 1,000 give 40, 80 and 100, the last held at 99. With
    // an unknown length the share stays at 0 and no repeated state is reported. With 120 bytes of
    // an announced 100 the result is held at 99 too.
    const Case cases[] = {
        {"1,000 bytes in three",
         1000,
         {400, 400, 200},
         {downloading(0), downloading(40), downloading(80), downloading(99), READY}},
        {"length unknown", std::nullopt, {400, 400, 200}, {downloading(0), READY}},
        {"more than announced", 100, {60, 60}, {downloading(0), downloading(60), downloading(99), READY}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.offer("2.4.0");
        rig.updater.install();
        EXPECT_TRUE(rig.seen.empty()) << c.name << ": the offer is asked for again first";
        // This is the reply to install's own check; the download starts only once the offer is
        // confirmed.
        rig.service.answerOffer("2.4.0");
        ASSERT_EQ(rig.service.downloads.size(), 1u) << c.name;
        EXPECT_EQ(rig.service.downloads.front().offer.version, "2.4.0");

        rig.service.event(DownloadEvent::started(c.total));
        for (std::uint64_t chunk : c.chunks)
            rig.service.event(DownloadEvent::progress(chunk));
        rig.service.event(DownloadEvent::finished());
        // The finished event alone must not restart the program; only the reply to the whole
        // download does, as it can still report a failure.
        EXPECT_EQ(rig.service.relaunches, 0) << c.name;
        rig.service.finishDownload();

        EXPECT_EQ(rig.seen, c.seen) << c.name;
        EXPECT_EQ(rig.service.relaunches, 1) << c.name;
    }
}

TEST(UpdaterTest, anInstallThatFailsAnywhereSaysSoAndNeverRestarts) {
    enum class Step { Check, Download, Relaunch };
    // Each step fails on its own, with the steps before it succeeding, and all three must end in
    // the same message.
    for (Step step : {Step::Check, Step::Download, Step::Relaunch}) {
        Rig rig;
        rig.offer("2.4.0");
        rig.updater.install();
        if (step == Step::Check) {
            rig.service.answerError();
        } else {
            rig.service.answerOffer("2.4.0");
            rig.service.event(DownloadEvent::started(1000));
            rig.service.event(DownloadEvent::progress(1000));
            if (step == Step::Relaunch)
                rig.service.relaunchError = "no such file";
            rig.service.finishDownload(step == Step::Download ? Reply<>::fail("signature does not verify")
                                                              : Reply<>::ok());
        }
        EXPECT_EQ(rig.updater.state(), INSTALL_FAILED) << static_cast<int>(step);
        // The flag has to fall on failure as well, because checks are refused while an install is
        // under way.
        EXPECT_FALSE(rig.updater.installing());
        // A failed restart was still tried once; a failure before that point must not try at all.
        EXPECT_EQ(rig.service.relaunches, step == Step::Relaunch ? 1 : 0);

        // The line stays until dismissed, and checks work again afterwards.
        rig.updater.dismiss();
        rig.updater.check(true);
        EXPECT_EQ(rig.updater.state(), CHECKING);
    }
}

TEST(UpdaterTest, anOfferWithdrawnBeforeInstallLeavesNothingToShow) {
    Rig rig;
    rig.offer("2.4.0");
    rig.updater.install();
    rig.service.answerNothing();
    // Exactly one change is recorded, straight from the offer to idle, with no CHECKING and no
    // message.
    EXPECT_EQ(rig.seen, std::vector<UpdateState>{IDLE});
    EXPECT_TRUE(rig.service.downloads.empty());
    EXPECT_FALSE(rig.updater.installing());
}

TEST(UpdaterTest, checksWaitWhileAnInstallIsUnderWay) {
    Rig rig;
    rig.offer("2.4.0");
    rig.updater.install();
    rig.updater.install(); // a second press starts nothing more
    ASSERT_EQ(rig.service.checks.size(), 1u);
    rig.service.answerOffer("2.4.0");
    rig.service.event(DownloadEvent::started(1000));
    rig.service.event(DownloadEvent::progress(400));

    // The first scheduled check falls due in the middle of the download and must be skipped, and
    // so must the announced one after it.
    rig.clock.advance(FIRST_CHECK_DELAY_MS);
    rig.updater.check(true);
    EXPECT_TRUE(rig.service.checks.empty());
    // 400 of 1,000 bytes is still shown, so the refused checks did not touch the state.
    EXPECT_EQ(rig.updater.state(), downloading(40));
    EXPECT_EQ(rig.service.downloads.size(), 1u);
}

TEST(UpdaterTest, anInstallOutrunsACheckStillUnderWay) {
    Rig rig;
    rig.offer("2.4.0");
    rig.clock.advance(FIRST_CHECK_DELAY_MS); // silent check, unanswered
    rig.updater.install();
    // The silent check is still unanswered, yet install asks again on its own. Were the first
    // reply taken for install's, the offer would count as withdrawn and the install would stop.
    ASSERT_EQ(rig.service.checks.size(), 2u);
    rig.service.answerNothing(); // the silent check's answer comes too late to count
    rig.service.answerOffer("2.4.0");
    EXPECT_EQ(rig.updater.state(), downloading(0));
}

TEST(UpdaterTest, answersAfterTheUpdaterIsGoneAreDropped) {
    FakeClock clock;
    FakeUpdateService service;
    // Held by pointer so it can be destroyed while the service still holds its unanswered check.
    auto updater = std::make_unique<Updater>(clock, clock, service);
    updater->check(true);
    updater.reset();
    service.answerOffer("2.4.0"); // must not touch the gone updater
    // There is nothing to compare: the test passes when the late reply neither crashes nor trips a
    // sanitizer.
    SUCCEED();
}

TEST(UpdaterTest, handsOutAHandleOnTheSameState) {
    Rig rig;
    UpdaterHandle handle = rig.updater.handle();
    handle.check(true);
    EXPECT_EQ(kindOf(handle.state()), "checking");
    rig.service.answerOffer("2.4.0");
    EXPECT_EQ(kindOf(handle.state()), "available");
    handle.install();
    rig.service.answerOffer("2.4.0");
    EXPECT_EQ(kindOf(handle.state()), "downloading");
    // Dismissing also hides a download whose reply is still outstanding.
    handle.dismiss();
    EXPECT_EQ(kindOf(handle.state()), "idle");
}

TEST(UpdaterTest, roundsTheShareDownloaded) {
    struct Case {
        std::uint64_t downloaded, total;
        int percent;
    };
    // Halves round up: 5 of 1,000 is 0.5 and gives 1, while 4 gives 0. 995 of 1,000 would round to
    // 100 and is held at 99. A total of 0 gives 0 whatever was downloaded, so nothing is divided
    // by zero.
    const Case cases[] = {{0, 0, 0},        {500, 0, 0},     {0, 1000, 0},    {4, 1000, 0},
                          {5, 1000, 1},     {400, 1000, 40}, {985, 1000, 99}, {995, 1000, 99},
                          {1000, 1000, 99}, {5000, 1000, 99}};
    for (const Case& c : cases)
        EXPECT_EQ(downloadPercent(c.downloaded, c.total), c.percent) << c.downloaded << "/" << c.total;
}
