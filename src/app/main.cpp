#include "core/Clock.h"
#include "core/SystemZone.h"
#include "domain/exports.h"
#include "domain/time.h"
#include "qtglue/QtStrings.h"
#include "shell/AppInfo.h"
#include "shell/LocaleTime.h"
#include "shell/PlatformServices.h"
#include "shell/QtShell.h"
#include "shell/QtUpdateService.h"
#include "shell/SessionEnd.h"
#include "shell/SingleInstance.h"
#include "shell/SleepWatch.h"
#include "shell/ZoneWatch.h"
#include "store/DataFolder.h"
#include "store/HandOverStore.h"
#include "store/LocalStorageRepository.h"
#include "store/MemoryRepository.h"
#include "store/Repository.h"
#include "store/RescueCopy.h"
#include "ui/controller/App.h"
#include "ui/controller/QtTimers.h"
#include "ui/look/Appearance.h"
#include "ui/look/Fonts.h"
#include "ui/views/main/MainView.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

using namespace hourglen;

/// How often a window that shows the ledger read-only tries to take it over.
constexpr int TAKE_OVER_INTERVAL_MS = 2000;

struct Storage {
    std::optional<std::filesystem::path> folder;
    std::shared_ptr<Repository> repository;
    /// Set when the folder cannot be written now: why, in words for the person.
    std::optional<std::string> readOnly;
    /// What the repository reads through while read-only, handed the writer later.
    std::shared_ptr<HandOverStore> handOver;
    std::string cause;
};

// The person's data folder, to write. A folder another process holds, or one that cannot
// be written, is read without the lock instead: the window never stands in with an empty
// ledger for one it could not open.
Storage openStorage() {
    Storage s;
    s.folder = defaultDataFolder();
    if (!s.folder) {
        s.cause = "there is no home folder";
        s.repository = std::make_shared<MemoryRepository>();
        return s;
    }
    // hourglen-cli may hold the lock for a moment while it changes the ledger itself.
    OpenedStore opened = openStore(*s.folder, std::chrono::seconds(5));
    if (opened.problem == OpenProblem::None) {
        s.repository = std::make_shared<LocalStorageRepository>(std::move(opened.store));
        return s;
    }
    s.cause = opened.cause;
    std::shared_ptr<KeyValueStore> reader =
        opened.problem == OpenProblem::Locked ? opened.store : openStoreReadOnly(*s.folder).store;
    if (!reader) {
        s.repository = std::make_shared<MemoryRepository>();
        return s;
    }
    // The lock's and the read-only folder's causes are sentences; a store's own is a detail.
    const bool sentence = !opened.cause.empty() && opened.cause[0] >= 'A' && opened.cause[0] <= 'Z';
    s.readOnly = sentence ? opened.cause : "Hourglen cannot write to its data folder (" + opened.cause + ")";
    s.handOver = std::make_shared<HandOverStore>(std::move(reader));
    s.repository = std::make_shared<LocalStorageRepository>(s.handOver);
    return s;
}

// The last word when the store will not take the ledger as the program ends: a backup
// file in another writable place, named at the next start.
void rescueUnsaved(DatabaseHandle& holder, Millis now) {
    if (!holder.unsaved() || holder.readOnly())
        return;
    std::string when = isoTimestamp(now);
    std::replace(when.begin(), when.end(), ':', '.');
    const auto written =
        writeRescueCopy(serializeBackup(toBackup(holder.db(), now, timeZoneName(std::getenv("TZ")))), when);
    if (written)
        std::fprintf(stderr, "Hourglen: the ledger could not be stored; it was written to %s\n",
                     written->c_str());
    else
        std::fprintf(stderr, "Hourglen: the ledger could not be stored, nor written anywhere else\n");
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // QApplication takes the C library's number format from the environment; the program's
    // own formats (hours, the pack, stored values) are written with a point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(qs(PRODUCT_NAME));
    QApplication::setApplicationVersion(qs(appVersion()));
    QGuiApplication::setDesktopFileName(qs(APP_ID));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The program lives in the tray: closing its window does not end it, "Quit" does.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch brings the running window forward and ends here.
    SingleInstance instance;
    if (!instance.claim())
        return 0;
    // The faces load beside the rest of start-up; the window's look waits for them.
    ui::startLoadingBundledFonts();

    try {
        setTimeOfDayConvention(timeOfDayConventionOf(QLocale::system()));

        QtShell shell(makePlatformServices(QGuiApplication::platformName().toStdString()));
        QObject::connect(&instance, &SingleInstance::activated, &shell,
                         [&shell] { shell.raiseMainWindow(); });

        // The interface: the live document over the person's store, the watches, the
        // updater and the views, in the shell's window.
        Storage storage = openStorage();
        std::shared_ptr<Repository> repository = storage.repository;
        SystemClock clock;
        ui::QtTimers timers;
        const UpdateServiceConfig updateConfig = QtUpdateService::configOfThisBuild();
        QtUpdateService updates(updateConfig);
        // A build with no update server or key never offers a check that cannot work.
        const bool updatable = updatesConfigured(updateConfig);
        shell.setOffersUpdates(updatable);
        ui::PortalSystemAppearance system;
        ui::AppearanceWatch appearance(shell.mainWindow(), &system, ui::bundledFonts());
        ui::LoginStart loginStart{[&shell] { return shell.launchAtLogin(); },
                                  [&shell](bool on) { return shell.setLaunchAtLogin(on).isOk(); }};
        ui::App window({repository, &clock, &timers, &shell, updatable ? &updates : nullptr, &appearance,
                        std::string(appVersion()), loginStart, &timers});
        shell.mainWindow()->setCentralWidget(window.view());
        // hourglen-cli's commands reach the ledger through the window, the one writer.
        if (storage.folder)
            instance.serveCommands(
                *storage.folder, [guard = QPointer<ui::App>(&window),
                                  inMemory = !repository->persistent()](const Command& command) {
                    // A ledger only in memory is not the stored one: the tool goes to the store itself.
                    if (inMemory) {
                        CommandReply reply;
                        reply.elsewhere = true;
                        reply.message = "This Hourglen window could not open the stored ledger.";
                        return reply;
                    }
                    return guard ? guard->actions().carryOut(command)
                                 : CommandReply::refusal("Hourglen is closing.");
                });
        // A folder held by another process, or that cannot be written, is shown as stored
        // and never changed here; the window takes it over as soon as it can.
        QTimer takeOver;
        if (storage.readOnly) {
            window.holder().setReadOnly(*storage.readOnly);
            window.setNotice(qs(*storage.readOnly +
                                ". This window shows the stored ledger without changing it, "
                                "and takes it over as soon as it is free."));
            takeOver.setInterval(TAKE_OVER_INTERVAL_MS);
            QObject::connect(&takeOver, &QTimer::timeout, &window, [&] {
                OpenedStore opened = openStore(*storage.folder);
                if (opened.problem != OpenProblem::None)
                    return;
                takeOver.stop();
                storage.handOver->handOver(std::move(opened.store));
                window.holder().setReadOnly(std::nullopt);
                window.holder().reload();
                window.setNotice(std::nullopt);
            });
            takeOver.start();
        } else if (!repository->persistent()) {
            window.setNotice(qs("Hourglen could not open its data folder (" + storage.cause +
                                "), so nothing recorded now will be kept after it closes. Export what "
                                "you need before quitting."));
        }
        if (const auto rescued = takeRescueNotes(); !rescued.empty())
            window.setNotice(
                qs("Hourglen could not store your last changes before it closed, so it wrote them "
                   "to " +
                   rescued.back().string() + ". Import that file to bring them back."));
        // "Quit" with changes the disk has not taken says so first.
        shell.setUnsavedCheck([&window]() -> std::optional<std::string> {
            window.flush();
            if (!window.holder().unsaved())
                return std::nullopt;
            return window.holder().error().value_or("The disk did not take them.");
        });
        // Quitting with the caret still in the note box, or a save still waiting, loses
        // nothing; a ledger the store would not take goes to a file elsewhere.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window, &clock] {
            window.flush();
            window.holder().checkpoint();
            rescueUnsaved(window.holder(), clock.now());
        });
        // The session ending, a shutdown, or a signal from a terminal end it as "Quit" does.
        SessionEnd end(QDBusConnection::systemBus());
        QObject::connect(&end, &SessionEnd::endRequested, &shell, &QtShell::quit);
        QObject::connect(&end, &SessionEnd::saveRequested, &window, &ui::App::flush);
        // Days, weeks and quiet hours follow the zone the machine is in now.
        ZoneWatch zone(QDBusConnection::systemBus());
        zone.watchWindow(shell.mainWindow());
        QObject::connect(&zone, &ZoneWatch::changed, &window, &ui::App::timeZoneChanged);
        // A machine that slept asks about the absence and shows the right day as soon as it wakes.
        SleepWatch sleep;
        QObject::connect(&sleep, &SleepWatch::woke, &window, [&zone, &window] {
            zone.check(true);
            window.woke();
        });
        QObject::connect(&sleep, &SleepWatch::unlocked, &window, &ui::App::screenUnlocked);
        window.start();

        shell.mainWindow()->show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Hourglen: %s\n", e.what());
        return 1;
    }
}
