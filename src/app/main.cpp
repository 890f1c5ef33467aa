#include "shell/AppInfo.h"
#include "shell/PlatformServices.h"
#include "shell/QtShell.h"
#include "shell/SingleInstance.h"

#include <QApplication>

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
    QApplication::setApplicationName(qs(PRODUCT_NAME));
    QApplication::setApplicationVersion(qs(appVersion()));
    QGuiApplication::setDesktopFileName(qs(APP_ID));
    // The program lives in the tray: closing its window does not end it, "Quit" does.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch brings the running window forward and ends here.
    SingleInstance instance;
    if (!instance.claim())
        return 0;

    try {
        QtShell shell(makePlatformServices(QGuiApplication::platformName().toStdString()));
        QObject::connect(&instance, &SingleInstance::activated, &shell,
                         [&shell] { shell.raiseMainWindow(); });

        // The interface is created here, after the shell: it fills shell.mainWindow() with its
        // central widget and reaches the shell through a Bridge over `shell`.

        shell.mainWindow()->show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Hourglen: %s\n", e.what());
        return 1;
    }
}
