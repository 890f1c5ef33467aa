#pragma once

#include "Tokens.h"

#include <QObject>
#include <QPointer>

class QDBusMessage;
class QWidget;

namespace hourglen::ui {

/// What decides the look: the three settings and the window's shape.
struct AppearanceChoice {
    ThemeChoice theme = ThemeChoice::System;
    StyleChoice style = StyleChoice::Ledger;
    Density density = Density::Comfortable;
    bool compactShape = false;

    bool operator==(const AppearanceChoice&) const = default;

    /// The choice a ledger's settings make (theme, style, density and `compact`).
    static AppearanceChoice of(const Settings& settings);
};

/// Whether the dark tokens apply: "dark", or "system" while the desktop prefers dark.
bool choosesDark(ThemeChoice theme, bool systemPrefersDark);

/// The tokens for a choice.
Tokens chooseTokens(const AppearanceChoice& choice, bool systemPrefersDark, const FontSet& fonts,
                    bool reducedMotion = false);

/// Records the choice on the root (the properties "data-theme", empty for "system",
/// "data-style" and "data-density"), gives the root the tokens, sets its palette so the
/// desktop's own controls (scroll bars, form controls) follow light or dark, and redraws
/// every widget under it at once.
void applyAppearance(QWidget* root, const AppearanceChoice& choice, const Tokens& tokens);

/// Where the desktop's light-or-dark preference comes from. Tests give a fake one.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;
    virtual bool prefersReducedMotion() const { return false; }

signals:
    /// Either preference may have changed.
    void changed();
};

/// The preference read from the application palette: a dark window colour means dark.
/// Follows palette changes.
class PaletteSystemAppearance : public SystemAppearance {
    Q_OBJECT
public:
    explicit PaletteSystemAppearance(QObject* parent = nullptr);
    bool prefersDark() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// The desktop portal's "org.freedesktop.appearance" settings read over the session bus:
/// "color-scheme" (1 prefers dark, 2 prefers light, 0 no preference) and "reduced-motion",
/// followed through the portal's SettingChanged signal. While the portal has not answered,
/// when it is missing or when it states no preference, the palette decides.
class PortalSystemAppearance : public PaletteSystemAppearance {
    Q_OBJECT
public:
    explicit PortalSystemAppearance(QObject* parent = nullptr);
    bool prefersDark() const override;
    bool prefersReducedMotion() const override;

private slots:
    // Takes the whole message: this Qt does not connect a slot with a QDBusVariant argument.
    void onSettingChanged(const QDBusMessage& message);

private:
    void read(const QString& key);
    void take(const QString& key, const QVariant& value);

    int m_colorScheme = 0; // 0 no preference
    bool m_reducedMotion = false;
};

/// Keeps the look current (the counterpart of `useAppearance`): applies the tokens to the
/// root whenever the theme, the style, the density or the window's shape changes, and
/// whenever the desktop's preference changes.
class AppearanceWatch : public QObject {
    Q_OBJECT
public:
    /// Applies the default choice at once. `system` must outlive the watch.
    AppearanceWatch(QWidget* root, SystemAppearance* system, FontSet fonts, QObject* parent = nullptr);

    /// Applies the choice when any part of it differs from the one in force.
    void setChoice(const AppearanceChoice& choice);
    const AppearanceChoice& choice() const { return m_choice; }
    const Tokens& tokens() const { return m_tokens; }
    int appliedCount() const { return m_applied; }

signals:
    /// New tokens were applied to the root.
    void applied(const hourglen::ui::Tokens& tokens);

private:
    void reapply();

    QPointer<QWidget> m_root;
    SystemAppearance* m_system;
    FontSet m_fonts;
    AppearanceChoice m_choice;
    Tokens m_tokens;
    int m_applied = 0;
};

} // namespace hourglen::ui
