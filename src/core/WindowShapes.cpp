#include "WindowShapes.h"

#include "domain/catalogue.h"

#include <algorithm>
#include <cstdlib>

namespace hourglen {

namespace {

// The settings' pair of boxes with one shape's entry replaced.
WindowSettings withBox(WindowSettings window, bool compact, const WindowBox& box) {
    (compact ? window.compact : window.full) = Nullable<WindowBox>(box);
    return window;
}

} // namespace

WindowShapes::WindowShapes(DatabaseHandle& holder, Bridge& bridge, Timers& timers)
    : m_holder(holder)
    , m_bridge(bridge)
    , m_timers(timers) {
    m_unsubscribe = m_bridge.onWindowGeometry([this] { windowMoved(); });
}

WindowShapes::~WindowShapes() {
    if (m_unsubscribe)
        m_unsubscribe();
}

bool WindowShapes::compactNow() const {
    return m_holder.db()->settings.compact;
}

std::optional<WindowBox> WindowShapes::boxOf(bool compact) const {
    const WindowSettings& window = m_holder.db()->settings.window;
    const auto& stored = compact ? window.compact : window.full;
    if (stored && *stored)
        return **stored;
    return std::nullopt;
}

void WindowShapes::settleLater() {
    m_settle = m_timers.after(SHAPE_SETTLE_MS, [this] { m_applying = false; });
}

void WindowShapes::toggle() {
    switchTo(!compactNow());
}

void WindowShapes::switchTo(bool compact) {
    const bool leaving = compactNow();
    if (compact == leaving)
        return;
    m_applying = true;
    WindowSettings window = m_holder.db()->settings.window;
    if (const auto box = m_bridge.windowBox())
        window = withBox(window, leaving, *box);
    m_holder.apply([compact, window](const Db& db, Millis now) {
        SettingsPatch patch;
        patch.compact = compact;
        patch.window = window;
        return updateSettings(db, patch, now);
    });
    // The box of the shape wanted, as just remembered (the document may not have taken it
    // when it has not loaded yet).
    const auto& stored = compact ? window.compact : window.full;
    m_bridge.setWindowShape(compact, stored && *stored ? std::optional<WindowBox>(**stored) : std::nullopt);
    if (compact)
        resendHeight();
    settleLater();
}

void WindowShapes::restore() {
    if (m_restored)
        return;
    m_restored = true;
    m_applying = true;
    const bool compact = compactNow();
    m_bridge.setWindowShape(compact, boxOf(compact));
    // The remembered widget height is a resting one; what is drawn now decides.
    if (compact)
        resendHeight();
    settleLater();
}

void WindowShapes::measured(int height) {
    m_needed = std::clamp(height, COMPACT_MIN_HEIGHT, COMPACT_MAX_HEIGHT);
    if (std::abs(m_needed - m_applied) < HEIGHT_TOLERANCE)
        return;
    sendHeight();
}

void WindowShapes::resendHeight() {
    if (m_needed > 0)
        sendHeight();
}

void WindowShapes::sendHeight() {
    // The full page is never sized to the widget.
    if (!compactNow())
        return;
    m_applied = m_needed;
    m_bridge.setWindowSize(COMPACT_WIDTH, m_needed);
}

void WindowShapes::windowMoved() {
    m_quiet = m_timers.after(PLACE_QUIET_MS, [this] { rememberPlace(); });
}

void WindowShapes::rememberPlace() {
    if (m_applying || m_checkShowing)
        return;
    const auto box = m_bridge.windowBox();
    if (!box)
        return;
    m_holder.apply([box = *box](const Db& db, Millis now) {
        // The shape of the latest document, not the one when the window was moved.
        SettingsPatch patch;
        patch.window = withBox(db->settings.window, db->settings.compact, box);
        return updateSettings(db, patch, now);
    });
}

} // namespace hourglen
