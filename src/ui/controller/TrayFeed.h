#pragma once

#include "ui/viewmodels/Derived.h"

#include "core/Bridge.h"
#include "core/Clock.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hourglen::ui {

/// Tells the menu bar what runs and what it may switch to, and only when that changed: the
/// shell keeps its clock from the facts it was given, not from ticks.
class TrayFeed {
public:
    TrayFeed(Bridge& bridge, Clock& clock)
        : m_bridge(bridge)
        , m_clock(clock) {}

    /// The running entry (none: nothing runs), its label and the picks.
    void show(const Entry* running, const std::optional<std::string>& label,
              const std::vector<QuickPick>& picks);

private:
    Bridge& m_bridge;
    Clock& m_clock;
    std::optional<std::pair<std::string, std::optional<std::string>>> m_sentTimer;
    std::optional<std::vector<QuickPick>> m_sentPicks;
};

} // namespace hourglen::ui
