/*
 * Fetches a release manifest, downloads the package it offers, verifies it and puts it in place of
 * the program file. Control moves through network callbacks on the service's thread, then to a
 * one-thread pool for verifying and writing, and back through a queued call, so the caller's
 * callbacks never run on the worker. The URL rule is applied to the manifest address, the package
 * address and redirects alike. An offer from a check is handed back for installing, and
 * relaunching is a separate step for the caller once the install has succeeded.
 */
#include "QtUpdateService.h"

#include "AppInfo.h"
#include "ProgramFile.h"
#include "UpdateSettings.h"
#include "core/Minisign.h"
#include "core/ReleaseManifest.h"
#include "qtglue/QtStrings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSysInfo>

#include <memory>

namespace hourglen {

namespace {

using CheckReply = Reply<std::optional<UpdateOffer>>;

constexpr qint64 MAX_MANIFEST_BYTES = 1 << 20;
/// Far beyond any program file; keeps a wrong or hostile server from filling the memory.
constexpr qint64 MAX_PACKAGE_BYTES = 512LL << 20;
/// A transfer that receives nothing for this long has failed.
constexpr int STALL_TIMEOUT_MS = 30'000;

// Called only for results other than `Valid`; that case is there to keep the switch complete, and
// the last return covers a value outside the enumerators.
std::string describe(MinisignResult result) {
    switch (result) {
    case MinisignResult::Valid:
        return "valid";
    case MinisignResult::Malformed:
        return "the package's signature cannot be read";
    case MinisignResult::OtherKey:
        return "the package was signed with another key";
    case MinisignResult::BadSignature:
        return "the package does not match its signature";
    case MinisignResult::BadTrustedComment:
        return "the package's signature was altered";
    }
    return "the package's signature does not verify";
}

/// What a package is checked against before it may replace the program.
struct Expected {
    MinisignPublicKey key;
    std::string signature;
    std::string version; ///< the offer's
    std::string platform;
    std::string runningVersion;
};

/// Runs away from the thread the answers arrive on: hashing and writing a whole program
/// file takes too long to hold up the window.
Reply<> installPackage(const Expected& expected, const QByteArray& package, const std::string& program) {
    // A view, not a copy: `package` must stay alive and unchanged until this function returns.
    std::string_view bytes(package.constData(), static_cast<std::size_t>(package.size()));
    if (bytes.empty())
        return Reply<>::fail("the package is empty");
    std::string trusted;
    // `trusted` may be used only after the result is `Valid`; until then its text is vouched for
    // by nothing.
    if (MinisignResult result = verifyMinisign(expected.key, expected.signature, bytes, &trusted);
        result != MinisignResult::Valid)
        return Reply<>::fail(describe(result));
    // A good signature alone is not enough, since an older release or another platform's package
    // could carry one too. The signed text is therefore held against the offered version, this
    // platform and the running version.
    if (Reply<> release =
            checkSignedRelease(trusted, expected.version, expected.platform, expected.runningVersion);
        !release.isOk())
        return release;
    // Last on purpose: a failure in the checks above returns with the program file untouched.
    return replaceProgramFile(program, bytes);
}

} // namespace

// The process id and the path go to the shell as `$1` and `$2`, not as part of the script text, so
// spaces or quotes in the path need no escaping. `kill -0` sends no signal and only tests whether
// the process exists; 600 rounds of 0.1 s make the minute.
Reply<> relaunchAfterExit(const QString& program) {
    // Waits at most a minute for this process, then starts the new program in its place.
    static const QString WAIT_THEN_START =
        QStringLiteral("i=0; while kill -0 \"$1\" 2>/dev/null && [ \"$i\" -lt 600 ]; do sleep 0.1; "
                       "i=$((i+1)); done; exec \"$2\"");
    bool started =
        QProcess::startDetached(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), WAIT_THEN_START, QStringLiteral("hourglen-relaunch"),
                                 QString::number(QCoreApplication::applicationPid()), program});
    // Without a helper to start the new program, this process keeps running.
    if (!started)
        return Reply<>::fail("the new version could not be started");
    QCoreApplication::quit();
    return Reply<>::ok();
}

// Joins kernel and architecture after renaming what Qt calls differently: "darwin" with "arm64"
// gives "darwin-aarch64", while "linux" with "x86_64" passes unchanged. The architecture is the
// one Qt was built for, not the one of the machine, so a translated program keeps getting packages
// of its own kind.
std::string updatePlatform() {
    QString os = QSysInfo::kernelType();
    if (os == QLatin1String("winnt"))
        os = QStringLiteral("windows");
    QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        arch = QStringLiteral("aarch64");
    else if (arch == QLatin1String("i386"))
        arch = QStringLiteral("i686");
    else if (arch == QLatin1String("arm"))
        arch = QStringLiteral("armv7");
    return (os + QLatin1Char('-') + arch).toStdString();
}

bool isAllowedUpdateUrl(const QUrl& url, bool httpToLoopback) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http") || !httpToLoopback)
        return false;
    QString host = url.host().toLower();
    // No name is looked up: a host that is neither "localhost" nor a literal IP address gives a
    // null `QHostAddress`, which is not loopback.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

bool updatesConfigured(const UpdateServiceConfig& config) {
    // The key has to parse, not just be present, as `check` and `downloadAndInstall` refuse to go
    // on without a readable one.
    return !config.server.trimmed().isEmpty() && parseMinisignPublicKey(config.publicKey).has_value();
}

QtUpdateService::QtUpdateService(UpdateServiceConfig config, Relauncher relauncher, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_relauncher(std::move(relauncher)) {
    // One thread makes installs run one after another, so two of them never write the program file
    // at once.
    m_installs.setMaxThreadCount(1);
}

QtUpdateService::~QtUpdateService() {
    // No answer may arrive once the service is gone.
    for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>())
        QObject::disconnect(reply, nullptr, this, nullptr);
    // A running install uses `this` to post its result, so it must end first; this can block while
    // a package is being written. The posted result is then dropped together with the object.
    m_installs.waitForDone();
}

UpdateServiceConfig QtUpdateService::configOfThisBuild() {
    UpdateServiceConfig config;
    config.server = qs(updateServer());
    config.publicKey = std::string(updatePublicKey());
    config.programPath = QCoreApplication::applicationFilePath();
    config.runningVersion = std::string(appVersion());
    config.platform = updatePlatform();
    config.httpToLoopback = updateOverLoopbackHttp();
    return config;
}

void QtUpdateService::later(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

QNetworkReply* QtUpdateService::get(const QUrl& url, qint64 maxBytes) {
    QNetworkRequest request(url);
    request.setTransferTimeout(STALL_TIMEOUT_MS);
    // Under this policy a redirect is followed only once `redirectAllowed` is emitted, which the
    // handler below does after checking the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // The bytes counted must be the bytes signed.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      qs(PRODUCT_NAME) + QLatin1Char('/') + qs(appVersion()));
    QNetworkReply* reply = m_network.get(request);
    connect(reply, &QNetworkReply::redirected, reply,
            [reply, http = m_config.httpToLoopback](const QUrl& to) {
                // A redirect may name a relative target; resolving it against the current address
                // supplies the scheme and host that the check needs.
                if (isAllowedUpdateUrl(reply->url().resolved(to), http))
                    emit reply->redirectAllowed();
                else
                    reply->abort();
            });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        // Counts what really arrives instead of relying on an announced length. Exactly `maxBytes`
        // still passes; aborting ends the reply with an error, which the `finished` handlers
        // report as a failure.
        if (received > maxBytes)
            reply->abort();
    });
    return reply;
}

void QtUpdateService::check(std::function<void(Reply<std::optional<UpdateOffer>>)> done) {
    QString base = m_config.server.trimmed();
    // The path added below starts with its own slash, so trailing ones would double it.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty()) {
        later([done] { done(CheckReply::fail("no update server is configured")); });
        return;
    }
    // Without a key nothing could ever be installed, so there is nothing worth offering.
    if (!parseMinisignPublicKey(m_config.publicKey)) {
        later([done] { done(CheckReply::fail("no update key is configured")); });
        return;
    }
    QUrl url(base + QStringLiteral("/updates/latest.json"));
    if (!isAllowedUpdateUrl(url, m_config.httpToLoopback)) {
        later([done] { done(CheckReply::fail("the update server is not an HTTPS address")); });
        return;
    }
    QNetworkReply* reply = get(url, MAX_MANIFEST_BYTES);
    connect(reply, &QNetworkReply::finished, this, [this, reply, done] {
        // Deleted later because the reply is still emitting the signal that runs this handler.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            done(CheckReply::fail(reply->errorString().toStdString()));
            return;
        }
        QByteArray body = reply->readAll();
        done(readReleaseManifest(std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                                 m_config.platform, m_config.runningVersion));
    });
}

void QtUpdateService::downloadAndInstall(const UpdateOffer& offer,
                                         std::function<void(const DownloadEvent&)> onEvent,
                                         std::function<void(Reply<>)> done) {
    std::optional<MinisignPublicKey> key = parseMinisignPublicKey(m_config.publicKey);
    if (!key) {
        later([done] { done(Reply<>::fail("no update key is configured")); });
        return;
    }
    QUrl url(qs(offer.url));
    if (!isAllowedUpdateUrl(url, m_config.httpToLoopback)) {
        later([done] { done(Reply<>::fail("the package is not at an HTTPS address")); });
        return;
    }
    // Not worth the download: the signature could never vouch for it.
    const auto offered = parseVersion(offer.version);
    const auto running = parseVersion(m_config.runningVersion);
    // An unreadable version on either side is refused as well, and so is an equal one.
    if (!offered || !running || compareVersions(*offered, *running) != std::strong_ordering::greater) {
        later([done] { done(Reply<>::fail("the package is not newer than the running version")); });
        return;
    }
    // Copies, because `offer` is only a reference that may be gone by the time the transfer ends,
    // and the worker should not read `m_config`.
    Expected expected{*key, offer.signature, offer.version, m_config.platform, m_config.runningVersion};

    struct Download {
        std::function<void(const DownloadEvent&)> onEvent;
        std::function<void(Reply<>)> done;
        QByteArray received;
        bool started = false;
    };
    // Shared by both handlers and the worker, so the buffer and callbacks live until the last of
    // them is done.
    auto download = std::make_shared<Download>(Download{std::move(onEvent), std::move(done), {}, false});
    QNetworkReply* reply = get(url, MAX_PACKAGE_BYTES);

    // Started goes out with the first bytes, when the final answer's length is known.
    auto take = [reply, download](const QByteArray& chunk) {
        if (!download->started) {
            download->started = true;
            QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // A server may leave the length out; listeners then get no total.
            download->onEvent(DownloadEvent::started(
                length.isValid() ? std::optional<std::uint64_t>(length.toULongLong()) : std::nullopt));
        }
        if (chunk.isEmpty())
            return;
        download->received.append(chunk);
        download->onEvent(DownloadEvent::progress(static_cast<std::uint64_t>(chunk.size())));
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, take] {
        QByteArray chunk = reply->readAll();
        if (!chunk.isEmpty())
            take(chunk);
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, download, take, expected = std::move(expected),
             program = m_config.programPath.toStdString()] {
                reply->deleteLater();
                if (reply->error() != QNetworkReply::NoError) {
                    download->done(Reply<>::fail(reply->errorString().toStdString()));
                    return;
                }
                // Picks up bytes not yet read. Even an empty body passes through here, so
                // `started` goes out before the install rejects it.
                take(reply->readAll());
                // Nothing appends to `received` after this point, so the worker can read it
                // without a lock.
                m_installs.start([this, download, expected, program] {
                    Reply<> result = installPackage(expected, download->received, program);
                    QMetaObject::invokeMethod(
                        this,
                        [download, result] {
                            // On success `finished` precedes `done`; on failure only `done` is
                            // called.
                            if (result.isOk())
                                download->onEvent(DownloadEvent::finished());
                            download->done(result);
                        },
                        Qt::QueuedConnection);
                });
            });
}

Reply<> QtUpdateService::relaunch() {
    return m_relauncher(m_config.programPath);
}

} // namespace hourglen
