#include "core/Clock.h"
#include "domain/time.h"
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
#include "store/Repository.h"
#include "ui/controller/App.h"
#include "ui/controller/QtTimers.h"
#include "ui/look/Appearance.h"
#include "ui/look/Fonts.h"
#include "ui/views/main/MainView.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLocale>
#include <QPointer>

#include <clocale>
#include <cstdio>
#include <exception>

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace hourglen;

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

    try {
        setTimeOfDayConvention(timeOfDayConventionOf(QLocale::system()));

        QtShell shell(makePlatformServices(QGuiApplication::platformName().toStdString()));
        QObject::connect(&instance, &SingleInstance::activated, &shell,
                         [&shell] { shell.raiseMainWindow(); });

        // The interface: the live document over the person's store, the watches, the
        // updater and the views, in the shell's window.
        std::shared_ptr<Repository> repository = createRepository();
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
        if (auto folder = defaultDataFolder())
            instance.serveCommands(*folder, [guard = QPointer<ui::App>(&window)](const Command& command) {
                return guard ? guard->carryOut(command) : CommandReply::refusal("Hourglen is closing.");
            });
        if (!repository->persistent())
            window.setNotice(
                QStringLiteral("Hourglen could not open its storage on this computer, so nothing "
                               "recorded now will be kept after it closes. Export what you need "
                               "before quitting."));
        // Quitting with the caret still in the note box, or a save still waiting, loses nothing.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.flush(); });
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
