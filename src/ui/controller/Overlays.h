#pragma once

#include <QObject>
#include <QPointer>

#include <array>

class QWidget;

namespace hourglen::ui {

/// What opens over the page, in stacking order: later kinds lie on top of earlier ones.
enum class Overlay {
    EntryEditor,
    AddTime,
    DeleteConfirm,
    Settings,
    AwayCard,
    Analysis,
    ImportReport,
    Walkthrough,
    Glossary,
    WhatsNew,
    StartAgain,
    UpdateBanner,
};
inline constexpr int OVERLAY_COUNT = 12;

/// Holds at most one widget of each overlay kind over the page, in stacking order (the undo
/// toast and the focus ring stay above them all). Sheets are opened and dismissed here; any
/// other widget is shown and hidden. While suspended (the compact shape) none is drawn, and
/// each comes back as it was when the page returns.
class OverlayHost : public QObject {
public:
    explicit OverlayHost(QWidget* page);
    ~OverlayHost() override;

    /// Shows `overlay` as the one of this kind, replacing (and deleting) any earlier one.
    /// Takes ownership: the overlay becomes a child of the page.
    void show(Overlay kind, QWidget* overlay);
    /// Closes and deletes the overlay of this kind, if any.
    void close(Overlay kind);
    QWidget* widget(Overlay kind) const;
    template <class T> T* as(Overlay kind) const { return qobject_cast<T*>(widget(kind)); }
    bool isOpen(Overlay kind) const { return widget(kind) != nullptr; }

    /// Whether the keys are the overlays' rather than the page's: a sheet, the away card or
    /// the walkthrough is showing (the update banner leaves them to the page).
    bool takesKeys() const;

    void setSuspended(bool suspended);
    bool suspended() const { return m_suspended; }
    /// Puts the open overlays back into their stacking order.
    void restack();

private:
    void reveal(QWidget* overlay);

    QPointer<QWidget> m_page;
    std::array<QPointer<QWidget>, OVERLAY_COUNT> m_open;
    bool m_suspended = false;
};

} // namespace hourglen::ui
