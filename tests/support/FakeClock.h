#pragma once

#include "core/Clock.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace hourglen {

/// A clock and timers for tests: time moves only when the test says so.
class FakeClock final : public Clock, public Timers {
public:
    explicit FakeClock(Millis start = 0)
        : m_state(std::make_shared<State>()) {
        m_state->now = start;
    }

    Millis now() const override { return m_state->now; }

    std::unique_ptr<TimerHandle> after(Millis delayMs, std::function<void()> fn) override {
        return add(std::max<Millis>(delayMs, 0), 0, std::move(fn));
    }
    std::unique_ptr<TimerHandle> every(Millis periodMs, std::function<void()> fn) override {
        Millis period = std::max<Millis>(periodMs, 1);
        return add(period, period, std::move(fn));
    }

    /// Moves time forward by `ms`, firing every timer that falls due on the way, in order,
    /// with the clock set to each one's due time.
    void advance(Millis ms) { runUntil(m_state->now + ms); }
    /// Moves time to `ts` as advance does.
    void advanceTo(Millis ts) { runUntil(std::max(ts, m_state->now)); }
    /// Jumps to `ts` as a machine waking from sleep sees it: each overdue timer fires once,
    /// late, and a repeating one then keeps its period from the new time.
    void sleepUntil(Millis ts) {
        m_state->now = std::max(ts, m_state->now);
        std::vector<std::pair<Key, Timer>> due;
        for (auto it = m_state->timers.begin(); it != m_state->timers.end();) {
            if (it->first.due <= m_state->now) {
                due.emplace_back(*it);
                it = m_state->timers.erase(it);
            } else
                ++it;
        }
        for (auto& [key, timer] : due) {
            if (timer.period > 0)
                m_state->timers.emplace(Key{m_state->now + timer.period, key.seq}, timer);
        }
        for (auto& [key, timer] : due) {
            if (!m_state->live.count(key.seq))
                continue; // cancelled by an earlier callback
            if (timer.period == 0)
                m_state->live.erase(key.seq);
            (*timer.fn)();
        }
    }
    /// Sets the clock without firing anything (a clock change, not the passing of time).
    void set(Millis ts) { m_state->now = ts; }
    /// Number of timers waiting.
    std::size_t pending() const { return m_state->timers.size(); }

private:
    struct Key {
        Millis due;
        unsigned long seq;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };
    struct Timer {
        Millis period;
        std::shared_ptr<std::function<void()>> fn;
    };
    struct State {
        Millis now = 0;
        unsigned long nextSeq = 1;
        std::map<Key, Timer> timers;
        std::set<unsigned long> live;
    };
    class Handle final : public TimerHandle {
    public:
        Handle(std::weak_ptr<State> state, unsigned long seq)
            : m_state(std::move(state))
            , m_seq(seq) {}
        ~Handle() override {
            if (auto s = m_state.lock()) {
                std::erase_if(s->timers, [&](const auto& kv) { return kv.first.seq == m_seq; });
                s->live.erase(m_seq);
            }
        }

    private:
        std::weak_ptr<State> m_state;
        unsigned long m_seq;
    };

    std::unique_ptr<TimerHandle> add(Millis delay, Millis period, std::function<void()> fn) {
        unsigned long seq = m_state->nextSeq++;
        m_state->timers.emplace(Key{m_state->now + delay, seq},
                                Timer{period, std::make_shared<std::function<void()>>(std::move(fn))});
        m_state->live.insert(seq);
        return std::make_unique<Handle>(m_state, seq);
    }
    void runUntil(Millis target) {
        while (!m_state->timers.empty() && m_state->timers.begin()->first.due <= target) {
            auto it = m_state->timers.begin();
            Key key = it->first;
            Timer timer = it->second;
            m_state->timers.erase(it);
            m_state->now = std::max(m_state->now, key.due);
            if (timer.period > 0)
                m_state->timers.emplace(Key{key.due + timer.period, key.seq}, timer);
            else
                m_state->live.erase(key.seq);
            (*timer.fn)();
        }
        m_state->now = std::max(m_state->now, target);
    }

    std::shared_ptr<State> m_state;
};

} // namespace hourglen
