/*
 * Compares the timer facts and the picks with what the bridge was last given and sends only the
 * part that differs.
 */
#include "TrayFeed.h"

namespace hourglen::ui {

void TrayFeed::show(const Entry* running, const std::optional<std::string>& label,
                    const std::vector<QuickPick>& picks) {
    const auto facts = std::make_pair(trayKey(running), label);
    // Only the key and the label are compared, not the duration read from the clock below. An
    // empty m_sentTimer makes the first call send.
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
        std::vector<TrayPick> items;
        for (MenuPick& pick : trayPicks(picks))
            items.push_back(TrayPick{std::move(pick.id), std::move(pick.label)});
        m_bridge.setTrayPicks(items);
    }
}

} // namespace hourglen::ui
