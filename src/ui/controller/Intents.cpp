#include "Intents.h"

#include "ui/kit/Keys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

namespace hourglen::ui {

namespace {

/// A key of the page. Shift and the keypad are never told apart.
struct KeyRule {
    Intent intent;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool anyModifiers = false;   ///< the modifiers held do not matter
    bool whileTyping = false;    ///< taken even while the focus is in a text field
    bool usesUp = true;          ///< the key goes no further once taken
    bool yieldsToSheets = false; ///< under a sheet or the walkthrough the key is theirs
    bool claimsEarly = false;    ///< kept from the focused control's own shortcuts
};

const KeyRule KEYS[] = {
    // Even while typing the sheets that close with Escape close, and the key still goes on
    // to the focused control.
    {.intent = Intent::CloseSheets,
     .key = Qt::Key_Escape,
     .modifiers = Qt::NoModifier,
     .anyModifiers = true,
     .whileTyping = true,
     .usesUp = false},
    {.intent = Intent::Compact,
     .key = Qt::Key_C,
     .modifiers = Qt::ControlModifier | Qt::AltModifier,
     .claimsEarly = true},
    {.intent = Intent::Settings, .key = Qt::Key_Comma, .modifiers = Qt::ControlModifier, .claimsEarly = true},
    // Under a sheet Space presses its focused button and never reaches the timer behind.
    {.intent = Intent::PauseOrResume,
     .key = Qt::Key_Space,
     .modifiers = Qt::NoModifier,
     .yieldsToSheets = true},
};

/// A menu bar command and the intent it stands for.
struct CommandRule {
    TrayCommand command;
    Intent intent;
};

const CommandRule COMMANDS[] = {
    {TrayCommand::Toggle, Intent::PauseOrResume},
    {TrayCommand::Stop, Intent::Stop},
    {TrayCommand::Compact, Intent::Compact},
    {TrayCommand::CheckForUpdates, Intent::CheckForUpdates},
};

Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers) {
    return modifiers & ~(Qt::KeypadModifier | Qt::ShiftModifier);
}

const KeyRule* ruleFor(int key, Qt::KeyboardModifiers modifiers) {
    for (const KeyRule& rule : KEYS)
        if (rule.key == key && (rule.anyModifiers || rule.modifiers == significant(modifiers)))
            return &rule;
    return nullptr;
}

} // namespace

Intents::Intents(QObject* parent)
    : QObject(parent) {
    for (QAction*& action : m_actions)
        action = new QAction(this);
    action(Intent::PauseOrResume)->setEnabled(false);
}

Intents::~Intents() = default;

void Intents::setRunning(bool running) {
    action(Intent::PauseOrResume)->setEnabled(running);
}

bool Intents::press(int key, Qt::KeyboardModifiers modifiers, KeyFocus focus) {
    const KeyRule* rule = ruleFor(key, modifiers);
    if (!rule || (focus.typing && !rule->whileTyping))
        return false;
    QAction* act = action(rule->intent);
    if (!act->isEnabled() || (rule->yieldsToSheets && focus.overlayOpen))
        return false;
    act->trigger();
    return rule->usesUp;
}

bool Intents::claims(int key, Qt::KeyboardModifiers modifiers, KeyFocus focus) const {
    const KeyRule* rule = ruleFor(key, modifiers);
    return rule && rule->claimsEarly && (!focus.typing || rule->whileTyping);
}

bool Intents::filterKey(QObject* watched, QEvent* event, const QWidget* window, const OverlayHost& overlays) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !window ||
        !isFirstKeyStop(watched, window))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const KeyFocus focus{focusIsInInput(QApplication::focusWidget()), overlays.takesKeys()};
    if (type == QEvent::KeyPress)
        return press(key->key(), key->modifiers(), focus);
    // Keys taken here are not offered to shortcuts of the focused control either.
    if (claims(key->key(), key->modifiers(), focus))
        key->accept();
    return false;
}

bool Intents::command(TrayCommand command) {
    for (const CommandRule& rule : COMMANDS) {
        if (rule.command != command)
            continue;
        QAction* act = action(rule.intent);
        // With nothing running the person chooses: restarting the last task would invent time.
        if (!act->isEnabled() && rule.intent == Intent::PauseOrResume)
            act = action(Intent::ShowWindow);
        act->trigger();
        return true;
    }
    return false;
}

} // namespace hourglen::ui
