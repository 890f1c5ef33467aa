/*
 * Runs the real QtUpdateService and Updater against a small HTTP server in the same process, with
 * a scratch file playing the installed program. A check fetches the manifest and may end in an
 * offer; an install fetches the package, verifies its signature, replaces the program file and
 * asks for a relaunch, which is recorded instead of carried out. The tests compare the states the
 * updater passes through, the paths the server was asked for, and the program file and its folder
 * afterwards. Replies arrive through the event loop, so results are awaited with the QTRY macros.
 */
#include "core/ReleaseManifest.h"
#include "core/Updater.h"
#include "shell/QtUpdateService.h"
#include "support/FakeClock.h"
#include "support/MinisignSigner.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace hourglen;
using hourglen::testing::MinisignSigner;
namespace fs = std::filesystem;

namespace {

// Differs from any package served, so comparing the file with it shows whether an install replaced
// the program.
const QByteArray OLD_PROGRAM = "#!/bin/sh\necho old\n";
const QByteArray MANIFEST_PATH = "/updates/latest.json";
const QByteArray PACKAGE_PATH = "/hourglen-2.4.0";

/// A web server on 127.0.0.1 that knows a few paths. A response given in chunks sends the
/// first with its headers and each next one when the test says so.
class TinyHttpServer : public QObject {
public:
    // Filled by position throughout the tests: status, body, chunks, cutAfter, location.
    struct Response {
        int status = 200;
        QByteArray body;
        // Lengths in bytes, taken from the body in turn. They should add up to its size, as 400 +
        // 400 + 200 does for 1000 bytes; left empty, the whole response goes out at once.
        QList<qsizetype> chunks;
        /// Closes the connection after this many bytes of the body, whatever its length says.
        qsizetype cutAfter = -1;
        QByteArray location; ///< sends a redirect there
    };

    explicit TinyHttpServer(const QHostAddress& address = QHostAddress::LocalHost) {
        // No port is named, so the system picks a free one and test runs don't collide.
        m_server.listen(address);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the loop empties
            // the queue.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // deleteLater waits for the event loop, because the socket is still emitting its
                // own signal at this point.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    // Gives the loopback address even when the server listens on more than that.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    // Serving a path again replaces its response, which lets a test change the manifest between a
    // check and an install.
    void serve(const QByteArray& path, Response response) { m_routes[path] = std::move(response); }

    /// Sends the next chunk of the response being held.
    void release() {
        // On failure QVERIFY leaves the function, so a call with nothing held fails the test
        // instead of using a null socket.
        QVERIFY(m_held && !m_pending.isEmpty());
        m_held->write(m_pending.takeFirst());
        // The last chunk ends the response, and with it the connection, as the Connection: close
        // header announced.
        if (m_pending.isEmpty())
            m_held->disconnectFromHost();
    }

    // Paths in order of arrival, unknown ones included. An empty list proves that a refusal came
    // before any request was made.
    QList<QByteArray> requested;

private:
    // A request may arrive in several pieces, so bytes are gathered per socket until the blank
    // line that ends the headers. Any request body is ignored.
    void read(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The second word of "GET /updates/latest.json HTTP/1.1" is the path. It is copied out
        // before the buffer is removed, since buffer refers into the hash and is gone after that.
        QByteArray path = buffer.split(' ').value(1);
        m_buffers.remove(socket);
        requested << path;
        answer(socket, m_routes.value(path, Response{404, {}, {}, -1, {}}));
    }

    void answer(QTcpSocket* socket, const Response& response) {
        // Content-Length gives the full body size even if cutAfter shortens what is sent: 1000
        // announced and 600 delivered is how the client can tell that a download broke off.
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + " " + reason(response.status) +
            "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(response.body.size()) + "\r\n";
        if (!response.location.isEmpty())
            head += "Location: " + response.location + "\r\n";
        head += "\r\n";
        QByteArray body = response.cutAfter >= 0 ? response.body.left(response.cutAfter) : response.body;
        if (response.chunks.isEmpty()) {
            socket->write(head + body);
            // Closes after the bytes already written have gone out, so nothing is lost.
            socket->disconnectFromHost();
            return;
        }
        qsizetype at = 0;
        // One chunked response can be held at a time; a new one drops the chunks left from the
        // last.
        m_pending.clear();
        for (qsizetype length : response.chunks) {
            m_pending << body.mid(at, length);
            at += length;
        }
        m_held = socket;
        // The first chunk goes with the headers, so three chunks need two calls to release.
        socket->write(head + m_pending.takeFirst());
    }

    static QByteArray reason(int status) {
        switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        default:
            return "Not Found";
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
    // Request bytes received so far, for sockets whose headers are not complete yet.
    QHash<QTcpSocket*, QByteArray> m_buffers;
    // Not owned: the socket deletes itself on disconnecting.
    QTcpSocket* m_held = nullptr;
    QList<QByteArray> m_pending;
};

// Turns a state into one comparable string, such as "available 2.4.0" or "downloading 40". States
// without a detail give their kind alone, such as "idle" or "ready".
QString describe(const UpdateState& state) {
    QString kind = QString::fromUtf8(kindOf(state).data(), static_cast<qsizetype>(kindOf(state).size()));
    if (auto* a = std::get_if<UpdateAvailable>(&state))
        return kind + QLatin1Char(' ') + QString::fromStdString(a->version);
    if (auto* d = std::get_if<UpdateDownloading>(&state))
        return kind + QLatin1Char(' ') + QString::number(d->percent);
    if (auto* f = std::get_if<UpdateFailed>(&state))
        return kind + QLatin1Char(' ') + QString::fromStdString(f->message);
    return kind;
}

// Must keep the same form as describe gives a failed state, since the two are compared.
QString failed(std::string_view message) {
    return QStringLiteral("failed ") +
           QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

// Lists a single platform, the one start configures the service for. An empty url or signature is
// still written, as an empty string.
QByteArray manifest(const QString& version, const QString& url, const std::string& signature) {
    QJsonObject package{{"url", url}, {"signature", QString::fromStdString(signature)}};
    QJsonObject root{{"version", version},
                     {"notes", "Faster reports."},
                     {"pub_date", "2025-03-01T09:00:00Z"},
                     {"platforms", QJsonObject{{"linux-x86_64", package}}}};
    return QJsonDocument(root).toJson();
}

// The same bytes on every call, starting 7, 138, 18. The pattern repeats after 251 bytes, which
// does not divide the 400-byte chunks, so swapped or repeated chunks would change the content.
QByteArray somePackage(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

// An unreadable or missing file gives an empty array, which equals neither the old program nor a
// package, so the comparison fails.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

/// The trusted comment a release of `version` is signed with.
std::string releaseComment(const char* version, const char* platform = "linux-x86_64") {
    // Tabs separate the fields. The tests vary the version and the platform, which have to agree
    // with the offer and the running build.
    return std::string("timestamp:1740820000\tfile:hourglen\tversion:") + version + "\tplatform:" + platform;
}

} // namespace

// Qt Test runs init and cleanup around each data row, so a row starts with a new server, folder,
// service and updater. A slot ending in _data supplies the rows for the slot of the same name.
class UpdateServiceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checksTheReleaseManifest_data();
    void checksTheReleaseManifest();
    void followsRedirectsOnlyWhereItMayFetch_data();
    void followsRedirectsOnlyWhereItMayFetch();
    void aSilentCheckThatFailsLeavesNoTrace();
    void aCheckWithoutNetworkSaysSoOnlyWhenAsked();
    void withoutAServerNothingIsAsked();
    void fetchesOnlyOverHttpsOrFromThisMachine_data();
    void fetchesOnlyOverHttpsOrFromThisMachine();
    void downloadsVerifiesInstallsAndRestarts_data();
    void downloadsVerifiesInstallsAndRestarts();
    void refusesAPackageThatDoesNotVerify_data();
    void refusesAPackageThatDoesNotVerify();
    void refusesAPackageItsSignatureDoesNotVouchFor_data();
    void refusesAPackageItsSignatureDoesNotVouchFor();
    void anOfferWithdrawnBeforeInstallLeavesNothing();
    void withoutAKeyNothingIsOffered();

private:
    void start(const QString& server, const std::string& key);
    void offer(const std::string& signature);
    QStringList folder() const;

    std::unique_ptr<TinyHttpServer> m_server;
    std::unique_ptr<hourglen::testing::TempFolder> m_dir;
    QString m_program;
    MinisignSigner m_signer;
    // Filled by the relaunch callback, so a test can tell that a restart was asked for without a
    // process being started.
    QStringList m_relaunched;
    FakeClock m_clock;
    std::unique_ptr<QtUpdateService> m_service;
    std::unique_ptr<Updater> m_updater;
    // Each state the updater reported, in order. Tests clear it once the set-up is done, so that
    // exact sequences can be compared.
    QStringList m_seen;
};

void UpdateServiceTest::init() {
    m_server = std::make_unique<TinyHttpServer>();
    m_dir = std::make_unique<hourglen::testing::TempFolder>();
    // A stand-in for the program file; the test binary itself is never touched.
    m_program = QString::fromStdString(*m_dir / "hourglen");
    QFile file(m_program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(OLD_PROGRAM);
    file.close();
    // Set explicitly, so that the mode after an install can be compared with a known one.
    fs::permissions(m_program.toStdString(), fs::perms(0755));
    m_relaunched.clear();
    m_seen.clear();
    // Comes last because the configuration needs the server's port and the program's path.
    start(m_server->base(), m_signer.publicKeyBase64());
}

// Takes things down from the user to the used: the updater is built on the service, which talks to
// the server and writes in the folder.
void UpdateServiceTest::cleanup() {
    m_updater.reset();
    m_service.reset();
    m_server.reset();
    m_dir.reset();
}

// Also called by tests that need another server address or key; it then replaces the pair that
// init made. The old updater goes first, because assigning m_service destroys the service it was
// built on.
void UpdateServiceTest::start(const QString& server, const std::string& key) {
    m_updater.reset();
    // The running version is 2.3.10, against which each offer is measured. The final true marks a
    // test build, which may use plain HTTP on this machine.
    UpdateServiceConfig config{server, key, m_program, "2.3.10", "linux-x86_64", true};
    m_service = std::make_unique<QtUpdateService>(std::move(config), [this](const QString& program) {
        m_relaunched << program;
        return Reply<>::ok();
    });
    m_updater = std::make_unique<Updater>(m_clock, m_clock, *m_service);
    m_updater->setOnChange([this] { m_seen << describe(m_updater->state()); });
}

// Brings the updater to the point where 2.4.0 is on offer with this signature. The package itself
// is not fetched yet, so a bad signature gets this far too. Clearing m_seen leaves only what the
// install does.
void UpdateServiceTest::offer(const std::string& signature) {
    m_server->serve(MANIFEST_PATH,
                    {200, manifest("2.4.0", m_server->base() + PACKAGE_PATH, signature), {}, -1, {}});
    m_updater->check(true);
    QTRY_COMPARE(describe(m_updater->state()), QStringLiteral("available 2.4.0"));
    m_seen.clear();
}

// Shows files left behind by a download as well as the program. Directory order is unspecified, so
// the tests compare against a single name.
QStringList UpdateServiceTest::folder() const {
    QStringList names;
    for (const auto& e : fs::directory_iterator(m_dir->path()))
        names << QString::fromStdString(e.path().filename().string());
    return names;
}

// Each row gives both the service's own answer and what the user sees: the service names the
// precise fault, while the updater shows one general message for all failed checks.
void UpdateServiceTest::checksTheReleaseManifest_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("answer"); // the service's: "offer {version}", "nothing", or the error
    QTest::addColumn<QString>("shown");  // what an announced check shows

    const QString url = QStringLiteral("https://updates.example/hourglen");
    const QString latest = failed(LATEST_VERSION_MESSAGE);
    const QString couldNot = failed(CHECK_FAILED_MESSAGE);
    QTest::newRow("newer") << 200 << manifest("2.4.0", url, "sig") << "offer 2.4.0"
                           << "available 2.4.0";
    QTest::newRow("the same") << 200 << manifest("2.3.10", url, "sig") << "nothing" << latest;
    // Version parts compare as numbers: 9 is less than 10, although as text "2.3.9" sorts after
    // "2.3.10".
    QTest::newRow("older") << 200 << manifest("2.3.9", url, "sig") << "nothing" << latest;
    QTest::newRow("no url") << 200 << manifest("2.4.0", "", "sig") << QString::fromUtf8(URL_NOT_SET.data())
                            << couldNot;
    QTest::newRow("no signature") << 200 << manifest("2.4.0", url, "")
                                  << QString::fromUtf8(SIGNATURE_NOT_SET.data()) << couldNot;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>Bad gateway</html>")
                              << "the updater response is not a JSON object" << couldNot;
    // "error" accepts any failure text, since the wording for a missing page isn't fixed here.
    QTest::newRow("not found") << 404 << QByteArray() << "error" << couldNot;
}

// Asks the service directly first and then goes through the updater, so one manifest is checked at
// both levels.
void UpdateServiceTest::checksTheReleaseManifest() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    m_server->serve(MANIFEST_PATH, {status, body, {}, -1, {}});

    std::optional<QString> heard;
    m_service->check([&heard](Reply<std::optional<UpdateOffer>> reply) {
        if (!reply.isOk())
            heard = QString::fromStdString(reply.error());
        else if (reply.value())
            heard = QStringLiteral("offer ") + QString::fromStdString(reply.value()->version);
        else
            heard = QStringLiteral("nothing");
    });
    QVERIFY(!heard); // never inside the call
    QTRY_VERIFY(heard.has_value());
    if (answer == QLatin1String("error"))
        QVERIFY(!heard->startsWith(QLatin1String("offer")) && *heard != QLatin1String("nothing"));
    else
        QCOMPARE(*heard, answer);
    // Must come before the second check, which asks for the same path again.
    QCOMPARE(m_server->requested, QList<QByteArray>{MANIFEST_PATH});

    m_updater->check(true);
    // The state changes within the call itself, before any reply can arrive.
    QCOMPARE(describe(m_updater->state()), QStringLiteral("checking"));
    QTRY_COMPARE(describe(m_updater->state()), shown);
}

void UpdateServiceTest::followsRedirectsOnlyWhereItMayFetch_data() {
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<QString>("shown");
    QTest::newRow("on this machine") << false << "available 2.4.0";
    QTest::newRow("plain HTTP to another address") << true << failed(CHECK_FAILED_MESSAGE);
}

void UpdateServiceTest::followsRedirectsOnlyWhereItMayFetch() {
    QFETCH(bool, elsewhere);
    QFETCH(QString, shown);
    // This machine's network address stands in for another host reached without TLS.
    QHostAddress outside;
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            outside = address;
    // Only the row that leaves loopback needs such an address; the other runs anywhere.
    if (elsewhere && outside.isNull())
        QSKIP("this machine has no network address besides loopback");
    // Listens on every IPv4 address, so the outside one really answers. With loopback alone the
    // connection would be refused and the check would fail for the wrong reason.
    TinyHttpServer other(QHostAddress::AnyIPv4);
    const QByteArray moved = "/releases/latest.json";
    // The permitted row uses a bare path, which resolves against the server that sent the
    // redirect.
    QByteArray location =
        elsewhere ? QStringLiteral("http://%1:%2").arg(outside.toString()).arg(other.port()).toUtf8() + moved
                  : moved;
    m_server->serve(MANIFEST_PATH, {302, {}, {}, -1, location});
    // Both servers hold a valid newer manifest, so following the forbidden redirect would show
    // "available 2.4.0" instead of the failure.
    for (TinyHttpServer* server : {m_server.get(), &other})
        server->serve(moved, {200, manifest("2.4.0", "https://u.example/h", "sig"), {}, -1, {}});

    m_updater->check(true);
    QTRY_COMPARE(describe(m_updater->state()), shown);
    QVERIFY(other.requested.isEmpty());
}

void UpdateServiceTest::aSilentCheckThatFailsLeavesNoTrace() {
    m_server->serve(MANIFEST_PATH, {200, manifest("2.4.0", "", "sig"), {}, -1, {}});
    m_updater->check(true);
    QTRY_COMPARE(describe(m_updater->state()), failed(CHECK_FAILED_MESSAGE));
    m_seen.clear();

    // The silent check replaces the old failure with idle and reports neither "checking" nor a new
    // failure.
    m_updater->check(false);
    QTRY_VERIFY(!m_updater->checking());
    QCOMPARE(m_seen, QStringList{"idle"});
}

void UpdateServiceTest::aCheckWithoutNetworkSaysSoOnlyWhenAsked() {
    // A port nobody listens on: the connection is refused.
    QTcpServer closed;
    // Listening for a moment obtains a free port number; closing it again makes connections there
    // fail.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    start(refused, m_signer.publicKeyBase64());

    m_updater->check(false);
    QTRY_VERIFY(!m_updater->checking());
    // The updater was idle already, so a silent failure changes nothing and reports nothing.
    QVERIFY(m_seen.isEmpty());

    m_updater->check(true);
    QTRY_COMPARE(describe(m_updater->state()), failed(CHECK_FAILED_MESSAGE));
}

void UpdateServiceTest::withoutAServerNothingIsAsked() {
    start(QString(), m_signer.publicKeyBase64());
    m_updater->check(false);
    QTRY_VERIFY(!m_updater->checking());
    QVERIFY(m_seen.isEmpty());

    m_updater->check(true);
    QTRY_COMPARE(describe(m_updater->state()), failed(CHECK_FAILED_MESSAGE));
    // The server from init is still running, so its empty list shows that no address was made up
    // in place of the missing one.
    QVERIFY(m_server->requested.isEmpty());
}

void UpdateServiceTest::fetchesOnlyOverHttpsOrFromThisMachine_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("inTests");   // a build made for tests
    QTest::addColumn<bool>("inRelease"); // any other build
    QTest::newRow("https") << "https://updates.example/updates/latest.json" << true << true;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/updates/latest.json" << true << false;
    QTest::newRow("http to localhost") << "http://localhost/x" << true << false;
    QTest::newRow("http to ::1") << "http://[::1]:80/x" << true << false;
    QTest::newRow("http elsewhere") << "http://updates.example/updates/latest.json" << false << false;
    QTest::newRow("a look-alike host") << "http://127.0.0.1.example.com/x" << false << false;
    QTest::newRow("a file") << "file:///tmp/hourglen" << false << false;
    QTest::newRow("ftp") << "ftp://updates.example/hourglen" << false << false;
    QTest::newRow("no host") << "https:///hourglen" << false << false;
}

// The second argument says whether this is a test build. HTTPS passes in both, loopback HTTP in
// test builds alone.
void UpdateServiceTest::fetchesOnlyOverHttpsOrFromThisMachine() {
    QFETCH(QString, url);
    QFETCH(bool, inTests);
    QFETCH(bool, inRelease);
    QCOMPARE(isAllowedUpdateUrl(QUrl(url), true), inTests);
    QCOMPARE(isAllowedUpdateUrl(QUrl(url), false), inRelease);
}

// Two rows are enough to cover both signature forms and both encodings once each.
void UpdateServiceTest::downloadsVerifiesInstallsAndRestarts_data() {
    QTest::addColumn<bool>("prehashed");
    QTest::addColumn<bool>("inBase64");
    QTest::newRow("prehashed, in base64") << true << true;
    QTest::newRow("legacy, as text") << false << false;
}

void UpdateServiceTest::downloadsVerifiesInstallsAndRestarts() {
    QFETCH(bool, prehashed);
    QFETCH(bool, inBase64);
    const QByteArray package = somePackage(1000);
    std::string signature = m_signer.sign(
        text(package), prehashed ? MinisignSigner::Form::Prehashed : MinisignSigner::Form::Legacy,
        releaseComment("2.4.0"));
    offer(inBase64 ? MinisignSigner::base64(signature) : signature);
    // After 400 of 1000 bytes the updater shows 40, after 800 it shows 80. Holding the chunks back
    // gives the test time to look at each stage.
    m_server->serve(PACKAGE_PATH, {200, package, {400, 400, 200}, -1, {}});

    m_updater->install();
    QTRY_COMPARE(describe(m_updater->state()), QStringLiteral("downloading 40"));
    m_server->release();
    QTRY_COMPARE(describe(m_updater->state()), QStringLiteral("downloading 80"));
    // With 800 bytes in, the program must be untouched: it is replaced after the whole package has
    // been verified.
    QCOMPARE(readFile(m_program), OLD_PROGRAM);
    m_server->release();
    // The relaunch is the final step, so once it is recorded the file and the states can be
    // compared without further waiting.
    QTRY_COMPARE(m_relaunched.size(), 1);

    // With all 1000 bytes in, the percentage stops at 99, and "ready" follows when the install is
    // done.
    QCOMPARE(m_seen,
             (QStringList{"downloading 0", "downloading 40", "downloading 80", "downloading 99", "ready"}));
    QCOMPARE(m_relaunched.front(), m_program);
    QCOMPARE(readFile(m_program), package);
    // The new file needs the old one's mode, or the program could not be started again.
    QCOMPARE(fs::status(m_program.toStdString()).permissions(), fs::perms(0755));
    QCOMPARE(folder(), QStringList{"hourglen"});
}

void UpdateServiceTest::refusesAPackageThatDoesNotVerify_data() {
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<QByteArray>("signedBytes");
    QTest::addColumn<bool>("strangersKey");
    QTest::addColumn<int>("status");
    QTest::addColumn<qsizetype>("cutAfter");

    const QByteArray package = somePackage(1000);
    QByteArray tampered = package;
    // Flips the lowest bit, turning byte 247 into 246. The length stays the same, so a size check
    // alone would miss it.
    tampered[500] = static_cast<char>(tampered[500] ^ 0x01);
    QTest::newRow("one byte changed") << tampered << package << false << 200 << qsizetype(-1);
    QTest::newRow("a byte more") << package + "!" << package << false << 200 << qsizetype(-1);
    QTest::newRow("signed by another key") << package << package << true << 200 << qsizetype(-1);
    // The signature fits the full package, but 600 of the 1000 announced bytes arrive.
    QTest::newRow("cut short") << package << package << false << 200 << qsizetype(600);
    QTest::newRow("not found") << package << package << false << 404 << qsizetype(-1);
}

void UpdateServiceTest::refusesAPackageThatDoesNotVerify() {
    QFETCH(QByteArray, served);
    QFETCH(QByteArray, signedBytes);
    QFETCH(bool, strangersKey);
    QFETCH(int, status);
    QFETCH(qsizetype, cutAfter);
    MinisignSigner stranger;
    offer((strangersKey ? stranger : m_signer)
              .sign(text(signedBytes), MinisignSigner::Form::Prehashed, releaseComment("2.4.0")));
    m_server->serve(PACKAGE_PATH, {status, served, {}, cutAfter, {}});

    m_updater->install();
    // All rows end in the same message, whether the transfer or the signature check failed.
    QTRY_COMPARE(describe(m_updater->state()), failed(INSTALL_FAILED_MESSAGE));
    QVERIFY(!m_seen.contains(QStringLiteral("ready")));
    QVERIFY(m_relaunched.isEmpty());
    // The running program carries on as it was.
    QCOMPARE(readFile(m_program), OLD_PROGRAM);
    QCOMPARE(fs::status(m_program.toStdString()).permissions(), fs::perms(0755));
    QCOMPARE(folder(), QStringList{"hourglen"});
}

// In each row the signature is genuine for the bytes served. What varies is the signed comment,
// the offered version and the kind of build, so a check of the bytes alone would install them all.
void UpdateServiceTest::refusesAPackageItsSignatureDoesNotVouchFor_data() {
    QTest::addColumn<QString>("offered"); // the version the manifest labels the package with
    QTest::addColumn<QString>("comment"); // the signed trusted comment
    QTest::addColumn<bool>("release");    // the service as a release build has it
    QTest::addColumn<bool>("installs");

    QTest::newRow("a newer release, as signed")
        << "2.4.0" << QString::fromStdString(releaseComment("2.4.0")) << false << true;
    // The manifest says 9.9.9 but the signed comment says 2.3.9, so relabelling an old package
    // does not pass it off as new.
    QTest::newRow("an older package labelled newer")
        << "9.9.9" << QString::fromStdString(releaseComment("2.3.9")) << false << false;
    QTest::newRow("the running version labelled newer")
        << "2.4.0" << QString::fromStdString(releaseComment("2.3.10")) << false << false;
    QTest::newRow("a comment naming another version")
        << "2.4.0" << QString::fromStdString(releaseComment("2.5.0")) << false << false;
    QTest::newRow("a comment naming another platform")
        << "2.4.0" << QString::fromStdString(releaseComment("2.4.0", "linux-aarch64")) << false << false;
    QTest::newRow("a comment naming nothing") << "2.4.0"
                                              << "timestamp:1740820000\tfile:hourglen" << false << false;
    // Offer and comment agree here; it is refused because 2.3.10 is the version already running.
    QTest::newRow("an offer not newer than this one")
        << "2.3.10" << QString::fromStdString(releaseComment("2.3.10")) << false << false;
    QTest::newRow("plain HTTP in a release build")
        << "2.4.0" << QString::fromStdString(releaseComment("2.4.0")) << true << false;
}

// Hands the service an offer built by hand, skipping the manifest and the updater, so the refusal
// has to come from the service itself.
void UpdateServiceTest::refusesAPackageItsSignatureDoesNotVouchFor() {
    QFETCH(QString, offered);
    QFETCH(QString, comment);
    QFETCH(bool, release);
    QFETCH(bool, installs);
    if (release) {
        UpdateServiceConfig config{
            m_server->base(), m_signer.publicKeyBase64(), m_program, "2.3.10", "linux-x86_64", false};
        // The updater was built on the service about to be replaced, so it goes first. It isn't
        // made again, as this test doesn't use it.
        m_updater.reset();
        m_service = std::make_unique<QtUpdateService>(std::move(config),
                                                      [](const QString&) { return Reply<>::ok(); });
    }
    // The genuine, signed package, served from this machine.
    const QByteArray package = somePackage(1000);
    const std::string signature =
        m_signer.sign(text(package), MinisignSigner::Form::Prehashed, comment.toStdString());
    m_server->serve(PACKAGE_PATH, {200, package, {}, -1, {}});
    UpdateOffer offer{offered.toStdString(), "", "", (m_server->base() + PACKAGE_PATH).toStdString(),
                      signature};

    std::optional<Reply<>> result;
    m_service->downloadAndInstall(
        offer, [](const DownloadEvent&) {}, [&result](Reply<> r) { result = r; });
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->isOk(), installs);
    QCOMPARE(readFile(m_program), installs ? package : OLD_PROGRAM);
    // Holds for refused packages too: whatever was downloaded has been removed again.
    QCOMPARE(folder(), QStringList{"hourglen"});
    if (release)
        QVERIFY(m_server->requested.isEmpty()); // nothing was even fetched
}

// Replaces the manifest after the offer was made. Install reads it again, finds 2.3.10, which is
// no newer than the running version, and returns to idle without asking for the package.
void UpdateServiceTest::anOfferWithdrawnBeforeInstallLeavesNothing() {
    offer(m_signer.sign("package"));
    m_server->serve(MANIFEST_PATH,
                    {200, manifest("2.3.10", m_server->base() + PACKAGE_PATH, "sig"), {}, -1, {}});
    m_updater->install();
    QTRY_COMPARE(describe(m_updater->state()), QStringLiteral("idle"));
    QVERIFY(!m_server->requested.contains(PACKAGE_PATH));
    QCOMPARE(readFile(m_program), OLD_PROGRAM);
}

void UpdateServiceTest::withoutAKeyNothingIsOffered() {
    // A build with a server but no key offers nothing it could never install.
    start(m_server->base(), "");
    const QByteArray package = somePackage(1000);
    m_server->serve(
        MANIFEST_PATH,
        {200, manifest("2.4.0", m_server->base() + PACKAGE_PATH, m_signer.sign(text(package))), {}, -1, {}});
    m_updater->check(true);
    QTRY_COMPARE(describe(m_updater->state()), failed(CHECK_FAILED_MESSAGE));
    // The check fails before the manifest is requested, although the server holds a newer, signed
    // release.
    QVERIFY(m_server->requested.isEmpty());
}

QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "UpdateServiceTest.moc"
