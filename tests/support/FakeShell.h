/*
 * Stands in for the desktop shell, so that tests can see what the window asks of it and play its
 * events back. Commands pass through record, which logs the call before deciding whether it fails,
 * so a refused command still appears in `calls`. Events run the other way: listen keeps handlers
 * of all three kinds in one map, and an emit method runs the matching ones through deliver before
 * it returns. Nothing is locked, so calls and events belong on one thread.
 */
#pragma once

#include "core/Shell.h"

#include <boost/json.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hourglen {

/// A shell for tests: records every command with its arguments, answers from settable
/// values, fails the commands it is told to, and emits events on request.
class FakeShell final : public Shell {
public:
    // Arguments are kept as JSON under their parameter names, so a test can compare them whole or
    // by key.
    struct Call {
        std::string command;
        boost::json::object args;
    };

    std::vector<Call> calls;
    // Names must match the string given to record exactly, in its own style: "focus_window" but
    // "hideWindow". A command goes on failing until its name is taken out.
    std::set<std::string> failing; ///< commands that answer "fake failure"
    double idleSeconds = 0;
    WindowBox box{100, 100, 1760, 1880};
    // Cancelling is a successful reply that holds no path; a failed dialog needs "showSaveDialog"
    // in `failing`.
    std::optional<std::string> savePath = std::string("/home/me/Documents/file.csv"); ///< nothing: cancelled
    // Answers a query that does not ask the person; permissionAfterAsking answers one that does.
    // Asking does not change this value, so a test of a lasting grant must set both.
    bool permission = true;
    bool permissionAfterAsking = true;
    bool focused = false;
    std::map<std::string, std::string> files; ///< written by write_text_file

    Reply<> arm_nudge(Millis dueAtMs, const std::string& title, const std::string& body) override {
        return record("arm_nudge", {{"dueAtMs", dueAtMs}, {"title", title}, {"body", body}});
    }
    Reply<> disarm_nudge() override { return record("disarm_nudge", {}); }
    Reply<> set_tray_timer(const std::string& label, Millis workedMs, bool running) override {
        return record("set_tray_timer", {{"label", label}, {"workedMs", workedMs}, {"running", running}});
    }
    Reply<> clear_tray_timer() override { return record("clear_tray_timer", {}); }
    Reply<> set_tray_title(const std::string& title) override {
        return record("set_tray_title", {{"title", title}});
    }
    Reply<> set_tray_picks(const std::vector<TrayPick>& picks) override {
        // Keeps the picks in the order given, so tests can check their order as well as their
        // content.
        boost::json::array a;
        for (const auto& p : picks)
            a.push_back(boost::json::object{{"id", p.id}, {"label", p.label}});
        return record("set_tray_picks", {{"picks", a}});
    }
    Reply<double> get_idle_seconds() override {
        // record returns a Reply without a value, so a failure has to be carried over into the
        // reply type of this command. The other methods that return a value do the same.
        if (auto r = record("get_idle_seconds", {}); !r.isOk())
            return Reply<double>::fail(r.error());
        return Reply<double>::ok(idleSeconds);
    }
    Reply<> focus_window() override { return record("focus_window", {}); }
    Reply<WindowBox> window_box() override {
        if (auto r = record("window_box", {}); !r.isOk())
            return Reply<WindowBox>::fail(r.error());
        return Reply<WindowBox>::ok(box);
    }
    // Only recorded: `box` keeps its value, so a later window_box still answers what the test last
    // set.
    Reply<> set_window_size(double width, double height) override {
        return record("set_window_size", {{"width", width}, {"height", height}});
    }
    Reply<> set_window_shape(bool compact, const std::optional<WindowBox>& size) override {
        // Without a size the argument is recorded as null and not left out, so "size" is present
        // in each such call.
        boost::json::value s = nullptr;
        if (size)
            s = boost::json::object{
                {"x", size->x}, {"y", size->y}, {"width", size->width}, {"height", size->height}};
        return record("set_window_shape", {{"compact", compact}, {"size", s}});
    }
    Reply<> write_text_file(const std::string& path, const std::string& contents) override {
        auto r = record("write_text_file", {{"path", path}, {"contents", contents}});
        // Contents are kept only when the write succeeds, so a failed one shows in `calls` but
        // leaves `files` as it was. A second write to a path replaces the first.
        if (r.isOk())
            files[path] = contents;
        return r;
    }

    Unsubscribe onTrayCommand(std::function<void(TrayCommand, const std::string&)> handler) override {
        return listen(Event::Command, std::move(handler));
    }
    Unsubscribe onNudgeDue(std::function<void()> handler) override {
        // The wrapper drops the command and pick id, which mean nothing here, so that this handler
        // fits the one signature all listeners share.
        return listen(Event::NudgeDue, [handler](TrayCommand, const std::string&) { handler(); });
    }

    Reply<> hideWindow() override { return record("hideWindow", {}); }
    Unsubscribe onWindowGeometry(std::function<void()> handler) override {
        return listen(Event::Geometry, [handler](TrayCommand, const std::string&) { handler(); });
    }
    Reply<std::optional<std::string>> showSaveDialog(const std::string& filename,
                                                     const std::optional<std::string>& extension) override {
        // Null stands for no extension. Neither argument affects the answer, which is `savePath`
        // as the test set it.
        boost::json::value ext = nullptr;
        if (extension)
            ext = *extension;
        if (auto r = record("showSaveDialog", {{"filename", filename}, {"extension", ext}}); !r.isOk())
            return Reply<std::optional<std::string>>::fail(r.error());
        return Reply<std::optional<std::string>>::ok(savePath);
    }
    Reply<bool> notificationPermission(bool ask) override {
        if (auto r = record("notificationPermission", {{"ask", ask}}); !r.isOk())
            return Reply<bool>::fail(r.error());
        return Reply<bool>::ok(ask ? permissionAfterAsking : permission);
    }
    Reply<bool> windowHasFocus() override {
        if (auto r = record("windowHasFocus", {}); !r.isOk())
            return Reply<bool>::fail(r.error());
        return Reply<bool>::ok(focused);
    }

    /// Sends a menu bar command to every listener, as the shell would.
    void emitCommand(TrayCommand command, const std::string& pickId = {}) {
        deliver(Event::Command, command, pickId);
    }
    /// The same, the command named as the menu's item is ("toggle", "pick", …); a name the
    /// window does not carry out sends nothing.
    void emitCommand(std::string_view item, const std::optional<std::string>& pickId = std::nullopt) {
        static constexpr std::pair<std::string_view, TrayCommand> ITEMS[] = {
            {"toggle", TrayCommand::Toggle},   {"stop", TrayCommand::Stop},
            {"compact", TrayCommand::Compact}, {"check-updates", TrayCommand::CheckForUpdates},
            {"pick", TrayCommand::Pick},
        };
        // An unknown item matches no row and so falls through without an event. A missing pick id
        // reaches the listeners as an empty string.
        for (const auto& [name, command] : ITEMS)
            if (name == item)
                emitCommand(command, pickId.value_or(std::string()));
    }
    void emitNudgeDue() { deliver(Event::NudgeDue); }
    void emitWindowGeometry() { deliver(Event::Geometry); }
    // Counts listeners of all three events together, so a test can check that everything was
    // unsubscribed.
    std::size_t listenerCount() const { return m_listeners->size(); }

    /// The calls of one command, oldest first.
    std::vector<Call> callsOf(const std::string& command) const {
        // Returns copies, which stay valid after clearCalls or further commands.
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.command == command)
                out.push_back(c);
        return out;
    }
    void clearCalls() { calls.clear(); }

private:
    enum class Event { Command, NudgeDue, Geometry };
    using Handler = std::function<void(TrayCommand, const std::string&)>;
    struct Listener {
        Event event;
        Handler handler;
    };

    Unsubscribe listen(Event event, Handler handler) {
        auto id = m_nextListener++;
        m_listeners->emplace(id, Listener{event, std::move(handler)});
        // Held weakly, so an unsubscriber that outlives the shell does nothing. Calling it twice
        // is harmless too, as erasing an absent id has no effect.
        std::weak_ptr<std::map<int, Listener>> weak = m_listeners;
        return [weak, id] {
            if (auto l = weak.lock())
                l->erase(id);
        };
    }
    void deliver(Event event, TrayCommand command = TrayCommand::Toggle, const std::string& pickId = {}) {
        // Walks a copy so that handlers may subscribe or unsubscribe while it runs. The count
        // check skips a listener that an earlier handler removed; one added meanwhile waits for
        // the next event. Ids only grow, so handlers run in the order they subscribed.
        auto snapshot = *m_listeners;
        for (auto& [id, l] : snapshot)
            if (l.event == event && m_listeners->count(id))
                l.handler(command, pickId);
    }

    Reply<> record(const std::string& command, boost::json::object args) {
        // Logged before the failure check, so tests can count attempts that were refused.
        calls.push_back(Call{command, std::move(args)});
        if (failing.count(command))
            return Reply<>::fail("fake failure");
        return Reply<>::ok();
    }

    // Shared only so that unsubscribers can hold a weak pointer to it; the shell is its lasting
    // owner.
    std::shared_ptr<std::map<int, Listener>> m_listeners = std::make_shared<std::map<int, Listener>>();
    // Ids are not reused, so an old unsubscriber cannot remove a later listener.
    int m_nextListener = 1;
};

} // namespace hourglen
