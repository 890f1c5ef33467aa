#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

#include <functional>
#include <optional>

namespace hourglen {

/// A stuck service must not hold the caller for long; the poll comes again.
inline constexpr int IDLE_CALL_TIMEOUT_MS = 1000;

/// The idle count a desktop service gives in milliseconds, as seconds; nothing when the
/// call fails. `Count` is the integer type the service answers with.
template <class Count>
std::optional<double> readIdleMilliseconds(QDBusConnection& bus, const QDBusMessage& call) {
    if (!bus.isConnected())
        return std::nullopt;
    QDBusReply<Count> reply = bus.call(call, QDBus::Block, IDLE_CALL_TIMEOUT_MS);
    if (!reply.isValid())
        return std::nullopt;
    return static_cast<double>(reply.value()) / 1000.0;
}

/// The same without waiting: the service answers in its own time and the window goes on
/// meanwhile; `answer` is called on this thread when it is in.
template <class Count>
void askIdleMilliseconds(QDBusConnection& bus, const QDBusMessage& call,
                         std::function<void(std::optional<double>)> answer) {
    if (!bus.isConnected()) {
        answer(std::nullopt);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, IDLE_CALL_TIMEOUT_MS));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* done) {
                         QDBusPendingReply<Count> reply = *done;
                         done->deleteLater();
                         if (reply.isError())
                             answer(std::nullopt);
                         else
                             answer(static_cast<double>(reply.value()) / 1000.0);
                     });
}

} // namespace hourglen
