/*
 * Runs two sync engines, a desktop and a laptop, on one shared temporary folder and checks that
 * their ledgers come to agree. The laptop side is the real arrangement of a DatabaseHandle with a
 * SyncWatch, working through the event loop; the desktop side is a bare engine that the tests move
 * by hand with poll() and noteLocal(). Polling takes in what the other computer wrote, and noting
 * writes out a local change, so a test that polls before an edit starts from a shared ledger and
 * one that skips it creates a conflict.
 */
#include "ui/controller/SyncWatch.h"
#include "ui/controller/QtTimers.h"

#include "core/DatabaseHandle.h"
#include "core/SyncEngine.h"
#include "domain/editing.h"
#include "domain/sync.h"
#include "domain/timer.h"
#include "store/MemoryKeyValueStore.h"
#include "store/MemoryRepository.h"

#include "support/Ledger.h"
#include "support/TempFolder.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace hourglen;
using namespace hourglen::testing;

// The window's ledger kept in step: another computer's change reaches it through the watch
// on the folder, and a change made in the window is written for the others at once.
class SyncWatchTest : public QObject {
    Q_OBJECT

private slots:
    // Leaves both computers joined to the folder, with one entry from each in the window's ledger.
    // The desktop opens first, so its record is already there for the laptop to find.
    void init() {
        m_shared = std::make_unique<TempFolder>();
        const Millis now = systemNow();
        // The other computer, with a ledger of its own, already in the folder.
        m_desktopLedger = makeDb({makeProject("p-books", "Books")}, {},
                                 {makeEntry("e-d1", "p-books", now - 2 * HOUR, now - HOUR)});
        m_desktop =
            std::make_unique<SyncEngine>(std::make_shared<MemoryKeyValueStore>(), "desktop", systemNow);
        QVERIFY(m_desktop->setFolder(m_shared->path()));
        m_desktopLedger = m_desktop->open(m_desktopLedger).db;

        auto repository = std::make_shared<MemoryRepository>();
        QVERIFY(repository
                    ->save(makeDb({makeProject("p-garden", "Garden")}, {},
                                  {makeEntry("e-l1", "p-garden", now - 3 * HOUR, now - 2 * HOUR)}))
                    .ok());
        m_handle = std::make_unique<DatabaseHandle>(repository, m_clock, m_timers);
        m_laptop = std::make_unique<SyncEngine>(std::make_shared<MemoryKeyValueStore>(), "laptop", systemNow);
        QVERIFY(m_laptop->setFolder(m_shared->path()));
        // Made before load(), so the watch is in place when the ledger first arrives.
        m_watch = std::make_unique<ui::SyncWatch>(*m_handle, *m_laptop);
        m_handle->load();
        // The handle loads one entry of its own, e-l1; the second, e-d1, can only have come from
        // the folder. The macro keeps the event loop running while it waits.
        QTRY_COMPARE_WITH_TIMEOUT(m_handle->db()->entries.size(), std::size_t(2), 5000);
    }
    // Taken down in the reverse of the order they depend on each other: the watch was built on the
    // handle and the laptop's engine, so it goes first, and the folder that both engines use goes
    // last.
    void cleanup() {
        m_watch.reset();
        m_handle.reset();
        m_laptop.reset();
        m_desktop.reset();
        m_shared.reset();
    }

    // The watch, not the look every ten seconds, brings it: well within the wait below.
    void aChangeOnTheOtherComputerReachesTheWindowThroughTheWatch() {
        // The desktop has to take in e-l1 before it can edit it, as that entry was made on the
        // laptop.
        m_desktopLedger = m_desktop->poll(m_desktopLedger).db;
        const Millis now = systemNow();
        m_desktopLedger = editEntry(
                              m_desktopLedger, "e-l1",
                              [] {
                                  EntryPatch p;
                                  p.note = "from the desktop";
                                  return p;
                              }(),
                              now)
                              .db;
        QElapsedTimer arrived;
        arrived.start();
        m_desktop->noteLocal(m_desktopLedger);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_handle->db()->entries.findWhere([](const Entry& e) { return e.note == "from the desktop"; }),
            5000);
        qInfo("the change reached the window %lld ms after its file was written",
              static_cast<long long>(arrived.elapsed()));
    }

    void aChangeInTheWindowIsWrittenForTheOthersAtOnce() {
        // The event loop does not run between this and the desktop's poll, so the test passes only
        // if the change is written during apply() itself.
        m_handle->apply([](const Db& db, Millis now) { return deleteEntry(db, "e-d1", now); });
        m_desktopLedger = m_desktop->poll(m_desktopLedger).db;
        // Two entries less the deleted e-d1. Although the desktop made that entry, its own copy
        // must not bring it back.
        QCOMPARE(m_desktopLedger->entries.size(), std::size_t(1));
        QVERIFY(sameRecords(*m_desktopLedger, *m_handle->db()));
    }

    void aTimerStartedLaterElsewhereStopsTheWindowsAndSaysSoOnce() {
        QSignalSpy notices(m_watch.get(), &ui::SyncWatch::notice);
        m_handle->apply([](const Db& db, Millis now) {
            // Started a minute in the past, so the desktop's timer, started at the present time,
            // is the later one and wins.
            return hourglen::startTimer(db, startOn("p-garden"), now - MINUTE);
        });
        // The desktop has not heard of it yet.
        m_desktopLedger = hourglen::startTimer(m_desktopLedger, startOn("p-books"), systemNow());
        // With no poll before it, the desktop writes a ledger in which just its own timer runs;
        // the clash appears when the laptop reads it.
        m_desktop->noteLocal(m_desktopLedger);
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 5000);
        // The notice has a time of day in the middle that changes from run to run, so only its two
        // ends are compared.
        QVERIFY(notices.at(0).at(0).toString().startsWith("The timer on this computer was stopped at "));
        QVERIFY(notices.at(0).at(0).toString().endsWith(" when desktop started one."));
        int running = 0;
        // An entry without an end is a running timer. One must be left once the window's own has
        // been stopped.
        for (const Entry& e : m_handle->db()->entries)
            running += e.end ? 0 : 1;
        QCOMPARE(running, 1);
        // Looking at the folder again finds the same files and must not repeat the notice.
        m_watch->look();
        QCOMPARE(notices.count(), 1);
    }

private:
    std::unique_ptr<TempFolder> m_shared;
    // The clock and the timers are handed to the handle, so they are declared before it: members
    // are destroyed in reverse order, and these must outlast it.
    SystemClock m_clock;
    ui::QtTimers m_timers;
    // The engine returns the merged ledger and leaves keeping it to the caller, so the tests store
    // each result here and pass it into the next call.
    Db m_desktopLedger;
    std::unique_ptr<SyncEngine> m_desktop, m_laptop;
    std::unique_ptr<DatabaseHandle> m_handle;
    std::unique_ptr<ui::SyncWatch> m_watch;
};

QTEST_MAIN(SyncWatchTest)
#include "SyncWatchTest.moc"
