#include "TrayFeed.h"

namespace hourglen::ui {

void TrayFeed::show(const Entry* running, const std::optional<std::string>& label,
                    const std::vector<QuickPick>& picks) {
    const auto facts = std::make_pair(trayKey(running), label);
    if (!m_sentTimer || *m_sentTimer != facts) {
        m_sentTimer = facts;
        if (!running)
            m_bridge.clearTrayTimer();
        else
            m_bridge.setTrayTimer(label.value_or("Tracking"), double(entryDuration(*running, m_clock.now())),
                                  !isPaused(*running));
    }
    if (!m_sentPicks || *m_sentPicks != picks) {
        m_sentPicks = picks;
        m_bridge.setTrayPicks(trayPicks(picks));
    }
}

} // namespace hourglen::ui
