/*
 * Drives the update banner from both ends: a table checks the text chosen for each update state,
 * and the other tests play whole update stories against a fake clock and a fake update service. In
 * those, the test answers the service, the updater changes state, and its change callback hands
 * that state to the banner, which is then read back. Clicks travel the other way, through the
 * banner's signals into the updater. A check has to be started, by the clock or by hand, before it
 * is answered, and an install asks the service once more before it downloads.
 */
#include "ui/views/settings/UpdateBanner.h"
#include "ui/look/Page.h"

#include "core/Updater.h"
#include "support/FakeClock.h"
#include "support/FakeUpdateService.h"

#include <QTest>

#include <memory>

using namespace hourglen;
using namespace hourglen::ui;

// QTest::addColumn and QFETCH carry values in a QVariant, so the types of the table must be
// registered, and the macro has to stand outside every namespace.
Q_DECLARE_METATYPE(hourglen::UpdateState)
Q_DECLARE_METATYPE(hourglen::ui::BannerContent)

namespace {

// The banner over a page, following an updater as the window does: its state is redrawn on
// every change, Install and Later go back to the updater.
struct Scene {
    // Members are built in this order: the updater receives the clock and the service, so both
    // must come before it.
    FakeClock clock{1'765'800'000'000};
    FakeUpdateService service;
    Updater updater{clock, clock, service};
    Page page;
    // The page owns the banner as its child and deletes it, so there is no delete here.
    UpdateBanner* banner = new UpdateBanner(&page);
    // Read only inside the change callback. Setting it redraws nothing, so a test sets it before
    // the change that should show it.
    bool running = false;

    Scene() {
        Tokens tokens = tokensFor(StyleChoice::Ledger, false, Density::Comfortable);
        // The tests read visibility and geometry straight after a change, without waiting for any
        // movement to end.
        tokens.reducedMotion = true;
        setTokensOf(&page, tokens);
        page.resize(900, 600);
        // A child of a hidden window reports isVisible() as false, so without this shown() could
        // not become true.
        page.show();
        // The lambdas hold this Scene's address, so a Scene must stay where it was built.
        updater.setOnChange([this] { banner->setState(updater.state(), running); });
        QObject::connect(banner, &UpdateBanner::installRequested, [this] { updater.install(); });
        QObject::connect(banner, &UpdateBanner::dismissRequested, [this] { updater.dismiss(); });
    }

    bool shown() const { return banner->isVisible(); }
    QString heading() const { return banner->content().heading; }
};

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake. Each story builds its own Scene, so no state passes from one to the next.
class UpdateBannerTest : public QObject {
    Q_OBJECT

private slots:
    void saysWhatEachStateHolds_data() {
        using K = BannerContent::Kind;
        QTest::addColumn<UpdateState>("state");
        QTest::addColumn<bool>("running");
        QTest::addColumn<BannerContent>("content");
        // Idle and checking both give the default content, which stands for no banner at all.
        QTest::newRow("idle") << UpdateState(UpdateIdle{}) << false << BannerContent{};
        QTest::newRow("checking") << UpdateState(UpdateChecking{}) << false << BannerContent{};
        QTest::newRow("an offer") << UpdateState(UpdateAvailable{"2.4.0"}) << false
                                  << BannerContent{K::Offer, "Update available",
                                                   "Version 2.4.0 is ready to install.",
                                                   "Takes a few seconds and restarts the app.", 0};
        QTest::newRow("an offer while the timer runs")
            << UpdateState(UpdateAvailable{"2.4.0"}) << true
            << BannerContent{
                   K::Offer, "Update available", "Version 2.4.0 is ready to install.",
                   "Installing restarts the app. Your timer is running, so this will wait until you're "
                   "ready.",
                   0};
        // The share appears twice, in the heading's text and as the number at the end, and the two
        // must agree.
        QTest::newRow("downloading") << UpdateState(UpdateDownloading{40}) << false
                                     << BannerContent{K::Downloading, "Downloading · 40%", "", "", 40};
        // The timer is running here, yet there is no note about waiting: that note belongs to the
        // offer alone.
        QTest::newRow("ready") << UpdateState(UpdateReady{}) << true
                               << BannerContent{K::Ready, "", "Installed. Restarting…", "", 0};
        // The failed state also carries answers that are not errors, such as being up to date; its
        // message is shown word for word.
        QTest::newRow("failed") << UpdateState(UpdateFailed{"You're on the latest version."}) << false
                                << BannerContent{K::Failed, "", "You're on the latest version.", "", 0};
    }

    void saysWhatEachStateHolds() {
        QFETCH(UpdateState, state);
        QFETCH(bool, running);
        QFETCH(BannerContent, content);
        QCOMPARE(bannerContent(state, running), content);
    }

    void aSilentOfferWaitsInTheCornerUntilLater() {
        Scene scene;
        // Stops one millisecond short, so that the next single millisecond proves the exact moment
        // of the first check.
        scene.clock.advance(FIRST_CHECK_DELAY_MS - 1);
        QVERIFY(scene.service.checks.empty()); // nothing in the first 30 seconds
        scene.clock.advance(1);
        scene.service.answerOffer("2.4.0");
        QVERIFY(scene.shown());
        QCOMPARE(scene.heading(), QStringLiteral("Update available"));
        QVERIFY(scene.banner->findChild<Button*>("installButton")->isVisible());
        const QRect at = scene.banner->geometry();
        // The geometry is relative to the 900 by 600 page: a left edge beyond 450 puts the whole
        // banner in the right half.
        QVERIFY(at.right() < 900 && at.bottom() < 600 && at.left() > 450); // the bottom-right corner
        scene.banner->findChild<Button*>("laterButton")->click();
        QVERIFY(!scene.shown());
        // The clock has already moved by FIRST_CHECK_DELAY_MS, so this brings the total to exactly
        // one RECHECK_INTERVAL_MS since the updater was built.
        scene.clock.advance(RECHECK_INTERVAL_MS - FIRST_CHECK_DELAY_MS);
        scene.service.answerOffer("2.4.0"); // the next check finds it again
        QVERIFY(scene.shown());
    }

    void aRunningTimerMakesTheOfferWait() {
        Scene scene;
        scene.running = true;
        // False makes it a silent check, like those the clock starts; true means that the user
        // asked.
        scene.updater.check(false);
        scene.service.answerOffer("2.4.0");
        QCOMPARE(scene.banner->content().note,
                 QStringLiteral("Installing restarts the app. Your timer is running, "
                                "so this will wait until you're ready."));
        scene.clock.advance(RECHECK_INTERVAL_MS * 3);
        // However many checks the three intervals started, each gets the same offer. The loop ends
        // because an answer takes its check off the list.
        while (!scene.service.checks.empty())
            scene.service.answerOffer("2.4.0");
        QVERIFY(scene.shown());
        QVERIFY(scene.service.downloads.empty()); // nothing installs until asked
    }

    void aDownloadShowsItsShareAndNeverAHundred() {
        Scene scene;
        scene.updater.check(false);
        scene.service.answerOffer("2.4.0");
        scene.banner->findChild<Button*>("installButton")->click();
        scene.service.answerOffer("2.4.0"); // install asks again
        // The download state begins at 0%, before the service has reported any length.
        QCOMPARE(scene.heading(), QStringLiteral("Downloading · 0%"));
        QVERIFY(scene.banner->findChild<ProgressBar*>("progressBar")->isVisible());
        scene.service.event(DownloadEvent::started(1000));
        QStringList seen;
        // Each event carries the size of a chunk, not a running total: 400 of 1000 gives 40%, 800
        // gives 80%, and 1000 would give 100% but is held at 99% until the finished event arrives.
        for (const std::uint64_t chunk : {400, 400, 200}) {
            scene.service.event(DownloadEvent::progress(chunk));
            seen << scene.heading();
        }
        QCOMPARE(seen, (QStringList{"Downloading · 40%", "Downloading · 80%", "Downloading · 99%"}));
        QCOMPARE(scene.banner->findChild<ProgressBar*>("progressBar")->percent(), 99);
        scene.service.event(DownloadEvent::finished());
        QCOMPARE(scene.banner->content().line, QStringLiteral("Installed. Restarting…"));
        QVERIFY(!scene.banner->findChild<Button*>("installButton")->isVisible());
    }

    void aDownloadOfUnknownLengthShowsNoShare() {
        Scene scene;
        scene.updater.check(false);
        scene.service.answerOffer("2.4.0");
        scene.updater.install();
        scene.service.answerOffer("2.4.0");
        scene.service.event(DownloadEvent::started(std::nullopt));
        scene.service.event(DownloadEvent::progress(5000));
        // Without a total there is nothing to divide the 5000 by, so the share stays at 0.
        QCOMPARE(scene.heading(), QStringLiteral("Downloading · 0%"));
    }

    void anOfferWithdrawnBeforeInstallLeavesNothing() {
        Scene scene;
        scene.updater.check(false);
        scene.service.answerOffer("2.4.0");
        scene.banner->findChild<Button*>("installButton")->click();
        // This answers the second check, the one made by Install. The offer disappears without a
        // message, although the user had pressed a button.
        scene.service.answerNothing();
        QVERIFY(!scene.shown());
    }

    void anAskedForAnswerStaysUntilDismissed() {
        Scene scene;
        scene.clock.advance(FIRST_CHECK_DELAY_MS);
        scene.service.answerNothing(); // the first silent check, which says nothing
        scene.updater.check(true);
        QVERIFY(!scene.shown()); // "checking" draws nothing
        // The same answer that passed silently above now produces a message, because this check
        // was asked for.
        scene.service.answerNothing();
        QVERIFY(scene.shown());
        QCOMPARE(scene.banner->content().line, QStringLiteral("You're on the latest version."));
        QVERIFY(scene.banner->findChild<Button*>("dismissButton")->isVisible());
        QCOMPARE(scene.banner->findChild<Button*>("dismissButton")->accessibleName(),
                 QStringLiteral("Dismiss"));
        scene.clock.advance(HOUR);
        QVERIFY(scene.shown()); // until dismissed (or the next silent check)
        scene.banner->findChild<Button*>("dismissButton")->click();
        QVERIFY(!scene.shown());
    }

    void aSilentFailureLeavesNoTrace() {
        Scene scene;
        scene.clock.advance(FIRST_CHECK_DELAY_MS);
        scene.service.answerError();
        QVERIFY(!scene.shown());
    }

    void aBadPackageEndsInTheInstallMessage() {
        Scene scene;
        scene.updater.check(false);
        scene.service.answerOffer("2.4.0");
        scene.updater.install();
        scene.service.answerOffer("2.4.0");
        scene.service.event(DownloadEvent::started(1000));
        // The reason given here does not reach the banner, which shows the general install
        // message, and the app is not relaunched.
        scene.service.finishDownload(Reply<>::fail("signature does not verify"));
        QCOMPARE(scene.banner->content().line, QString::fromUtf8(INSTALL_FAILED_MESSAGE.data()));
        QCOMPARE(scene.service.relaunches, 0);
    }

    void theCompactShapeDrawsNoBanner() {
        Scene scene;
        scene.updater.check(false);
        scene.service.answerOffer("2.4.0");
        scene.banner->setAllowed(false);
        QVERIFY(!scene.shown());
        // No new state is sent between the two calls, so the banner must have kept the offer while
        // it was hidden.
        scene.banner->setAllowed(true);
        QVERIFY(scene.shown());
    }
};

QTEST_MAIN(UpdateBannerTest)
#include "UpdateBannerTest.moc"
