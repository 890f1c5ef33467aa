#pragma once

#include "Overlays.h"

#include "core/Bridge.h"

#include <QObject>
#include <Qt>

class QEvent;

#include <array>

class QAction;

namespace hourglen::ui {

/// What the person can ask of the window from anywhere on it.
enum class Intent {
    PauseOrResume, ///< Space, and the menu bar's pause item while something runs
    Pause,
    Resume,
    Stop,
    Compact,         ///< switches between the full window and the compact widget
    Settings,        ///< opens the settings sheet
    CheckForUpdates, ///< opens the settings sheet and asks for an update at once
    CloseSheets,     ///< Escape: the sheets that close with it
    AddTime,
    Analyse,
    Export,
    Import,
    Theme,
    ShowWindow, ///< brings the window up, for the person to choose
};
inline constexpr int INTENT_COUNT = 14;

/// Where a key lands, as far as the page's keys care.
struct KeyFocus {
    bool typing = false;      ///< the focus is in a control that takes typing or choosing
    bool overlayOpen = false; ///< a sheet or the walkthrough lies over the page
};

/// One action per intent, triggered alike by the page's buttons, its keys and the menu bar's
/// commands, so that each intent is carried out in one place. The keys and the menu bar's
/// commands live in tables here; the keys are read both when a key is pressed and when the
/// focused control asks whether a shortcut of its own may take it. Keys are matched here
/// rather than as Qt shortcuts because the page's rules differ: nothing is taken while typing
/// but Escape, and Escape is never used up.
class Intents : public QObject {
public:
    explicit Intents(QObject* parent = nullptr);
    ~Intents() override;

    QAction* action(Intent intent) const { return m_actions[static_cast<std::size_t>(intent)]; }
    /// Pausing or resuming from the keyboard or the menu bar needs something running.
    void setRunning(bool running);

    /// A key pressed at its first stop in the window: triggers the action it stands for, if
    /// any is enabled, and says whether the key is used up.
    bool press(int key, Qt::KeyboardModifiers modifiers, KeyFocus focus);
    /// Whether the key is the page's before the focused control's own shortcuts see it.
    bool claims(int key, Qt::KeyboardModifiers modifiers, KeyFocus focus) const;
    /// Any event of the program: a key at its first stop in `window` is pressed or claimed
    /// as above, the focus and `overlays` saying where it lands; whether it was used up.
    bool filterKey(QObject* watched, QEvent* event, const QWidget* window, const OverlayHost& overlays);

    /// Triggers the action a menu bar command stands for; false for a pick, which names work
    /// rather than an intent.
    bool command(TrayCommand command);

private:
    std::array<QAction*, INTENT_COUNT> m_actions{};
};

} // namespace hourglen::ui
