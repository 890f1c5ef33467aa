#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace hourglen::testing {

/// The program as a person starts it, with a home and runtime folder of its own, so that
/// it never meets a real ledger or a real running copy.
class AppHome {
public:
    AppHome() {
        for (const char* sub : {"home", "runtime", "config", "data", "cache"})
            QDir(m_dir.path()).mkpath(sub);
        QFile::setPermissions(path("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const QString& sub) const { return m_dir.path() + "/" + sub; }
    QString instanceSocket() const { return path("runtime") + "/hourglen/app.hourglen.Hourglen.instance"; }

    /// The environment for a launch on `platform`, showing on `display` when given.
    QProcessEnvironment environment(const QString& platform, const QString& display = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path("home"));
        env.insert("XDG_RUNTIME_DIR", path("runtime"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_DATA_HOME", path("data"));
        env.insert("XDG_CACHE_HOME", path("cache"));
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        return env;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace hourglen::testing
