#pragma once

#include "core/UpdateService.h"

#include <deque>
#include <string>
#include <utility>

namespace hourglen {

/// An update service for tests: it keeps every request until the test answers it, so the
/// answers arrive later, as the real service's do.
class FakeUpdateService final : public UpdateService {
public:
    using CheckDone = std::function<void(Reply<std::optional<UpdateOffer>>)>;

    struct Download {
        UpdateOffer offer;
        std::function<void(const DownloadEvent&)> onEvent;
        std::function<void(Reply<>)> done;
    };

    void check(CheckDone done) override { checks.push_back(std::move(done)); }
    void downloadAndInstall(const UpdateOffer& offer, std::function<void(const DownloadEvent&)> onEvent,
                            std::function<void(Reply<>)> done) override {
        downloads.push_back(Download{offer, std::move(onEvent), std::move(done)});
    }
    Reply<> relaunch() override {
        ++relaunches;
        return relaunchError.empty() ? Reply<>::ok() : Reply<>::fail(relaunchError);
    }

    /// Answers the oldest waiting check.
    void answerOffer(std::string version) {
        answer(Reply<std::optional<UpdateOffer>>::ok(offer(std::move(version))));
    }
    void answerNothing() { answer(Reply<std::optional<UpdateOffer>>::ok(std::nullopt)); }
    void answerError(std::string text = "connection refused") {
        answer(Reply<std::optional<UpdateOffer>>::fail(std::move(text)));
    }

    /// Sends an event of the oldest download, or ends it.
    void event(const DownloadEvent& e) { downloads.front().onEvent(e); }
    void finishDownload(Reply<> result = Reply<>::ok()) {
        Download d = std::move(downloads.front());
        downloads.pop_front();
        d.done(std::move(result));
    }

    static UpdateOffer offer(std::string version) {
        UpdateOffer o;
        o.version = std::move(version);
        o.url = "https://updates.invalid/hourglen-" + o.version;
        o.signature = "signature";
        return o;
    }

    std::deque<CheckDone> checks;
    std::deque<Download> downloads;
    int relaunches = 0;
    std::string relaunchError; ///< when set, relaunch fails with it

private:
    void answer(Reply<std::optional<UpdateOffer>> reply) {
        CheckDone done = std::move(checks.front());
        checks.pop_front();
        done(std::move(reply));
    }
};

} // namespace hourglen
