#pragma once

#include "core/UpdateService.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <string>

namespace hourglen {

struct UpdateServiceConfig {
    QString server;             ///< "https://…"; empty: there is no update server
    std::string publicKey;      ///< the minisign key that signs the packages
    QString programPath;        ///< the file an update replaces
    std::string runningVersion; ///< "2.3.10"
    std::string platform;       ///< how the manifest names this platform, "linux-x86_64"
    /// Plain HTTP to this machine, for builds made for tests; every other build fetches over
    /// HTTPS alone.
    bool httpToLoopback = false;
};

/// Starts `program` and ends this process.
using Relauncher = std::function<Reply<>(const QString& program)>;

/// Starts `program` as soon as this process has ended, then quits. The new process must
/// not find this one still running, or it would hand over to it and step aside.
Reply<> relaunchAfterExit(const QString& program);

/// How the release manifest names the platform this build runs on: "linux-x86_64",
/// "linux-aarch64", "darwin-aarch64", "windows-x86_64", …
std::string updatePlatform();

/// Whether an update may be fetched from `url`: over HTTPS, or, when `httpToLoopback`,
/// plain HTTP to this machine.
bool isAllowedUpdateUrl(const QUrl& url, bool httpToLoopback);

/// Whether the build can update itself at all: it names an update server and a key.
bool updatesConfigured(const UpdateServiceConfig& config);

/// The signed-update service over Qt Network. The manifest is "{server}/updates/latest.json";
/// the package named there for this platform is the new program file itself. It is held
/// in memory while it downloads, checked against the minisign key, and only then written
/// over the program file, away from the thread the answers arrive on.
class QtUpdateService final : public QObject, public UpdateService {
public:
    explicit QtUpdateService(UpdateServiceConfig config, Relauncher relauncher = relaunchAfterExit,
                             QObject* parent = nullptr);
    ~QtUpdateService() override;

    /// The configuration this build was made with, for the running program.
    static UpdateServiceConfig configOfThisBuild();

    void check(std::function<void(Reply<std::optional<UpdateOffer>>)> done) override;
    void downloadAndInstall(const UpdateOffer& offer, std::function<void(const DownloadEvent&)> onEvent,
                            std::function<void(Reply<>)> done) override;
    Reply<> relaunch() override;

private:
    QNetworkReply* get(const QUrl& url, qint64 maxBytes);
    /// Answers later, never inside the call that asked.
    void later(std::function<void()> fn);

    UpdateServiceConfig m_config;
    Relauncher m_relauncher;
    QNetworkAccessManager m_network;
    QThreadPool m_installs;
};

} // namespace hourglen
