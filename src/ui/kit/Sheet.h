#pragma once

#include "Button.h"
#include "Layouts.h"
#include "ui/look/Motion.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace hourglen::ui {

/// The modal sheet every dialog is drawn as: an overlay over the whole host (the window's
/// page), dimmed with ink at 28 %, holding a card centred on it, at most 32 rem wide and
/// never taller than the window: a header with the title and the close mark, the body
/// (which alone scrolls) and an optional footer of buttons on `--paper-2`.
///
/// The sheet only asks to be closed (`closeRequested`): by the close mark, by a press on
/// the backdrop itself, or by Escape when the owner allowed it. The owner decides, and hides
/// or deletes the sheet. While shown, the keyboard focus stays inside the card.
class Sheet : public TokenWidget, public ShadowHost {
    Q_OBJECT
public:
    enum class CloseReason { CloseMark, Backdrop, Escape };
    /// Where a footer button sits: with the others at the right, or pushed to the far left.
    enum class FooterSide { Right, Left };

    /// A hidden sheet over `host`; `open()` shows it.
    Sheet(const QString& title, QWidget* host);
    ~Sheet() override;
    /// The sheets in `window`: asked on every rebuild of a list, so kept rather than searched for.
    static QList<Sheet*> sheetsIn(const QWidget* window);

    void setTitle(const QString& title);
    QString title() const;
    /// The body's content; owned. Only the body scrolls.
    void setBody(QWidget* body);
    /// Adds a footer button (right-aligned, wrapping); the footer shows once it has one.
    /// Left-hand buttons ("Delete", "Back") come first, in the order added. A hidden button
    /// takes no room, so a sheet with steps can keep every step's buttons and show some.
    void addFooterButton(QAbstractButton* button, FooterSide side = FooterSide::Right);
    /// Whether Escape asks to close this sheet; the window's rules decide (off by default).
    void setEscapeCloses(bool on);
    bool escapeCloses() const { return m_escapeCloses; }
    /// Whether a press on the backdrop asks to close it (on by default).
    void setBackdropCloses(bool on);
    /// The widget that takes the focus on opening (else the first control of the body,
    /// then the footer, then the close mark).
    void setInitialFocus(QWidget* widget);

    /// Shows the sheet above everything on the host, rising into place, and moves the focus in.
    void open();
    /// Hides it and gives the focus back to where it was before opening.
    void dismiss();

    Button* closeMark() const { return m_close; }

    /// Scrolls the body so that `widget`, inside it, starts at its top (or as near as the
    /// body's length allows).
    void scrollToShow(QWidget* widget);

    /// Takes the keyboard focus to its first control unless the focus is already inside it:
    /// for the sheet left on top when another opens beneath it.
    void holdFocus();

    /// Where the focus goes back to when the sheet closes: the control that had it when the
    /// sheet opened, unless that control went away and handed its place on.
    QWidget* returnFocus() const { return m_returnFocus; }
    void setReturnFocus(QWidget* widget) { m_returnFocus = widget; }
    /// The button Enter in a one-line field presses: the footer's primary one unless set.
    void setPrimaryButton(QAbstractButton* button) { m_primary = button; }

signals:
    void closeRequested(hourglen::ui::Sheet::CloseReason reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void tokensChanged() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> focusables() const;
    QWidget* firstFocusable() const;
    bool isTopSheet() const;
    void keepFocusInside(QWidget* now);
    void relayout();

    QPointer<QWidget> m_host;
    Surface* m_card;
    Box* m_header;
    Label* m_title;
    Button* m_close;
    QScrollArea* m_scroll;
    QWidget* m_bodyHolder;
    QWidget* m_bodyContent = nullptr;
    Box* m_footer;
    FlowLayout* m_footerLayout;
    QVBoxLayout* m_cardLayout;
    RiseIn* m_rise;
    QPointer<QWidget> m_initialFocus;
    QPointer<QWidget> m_returnFocus;
    QPointer<QAbstractButton> m_primary;
    bool m_escapeCloses = false;
    bool m_closing = false; // the focus is on its way out: let it go
    bool m_backdropCloses = true;
    QMetaObject::Connection m_focusWatch;
    int m_leftButtons = 0;
    QAbstractButton* m_firstRight = nullptr;
};

/// Raises the host's overlays into their stacking order: sheets in the order they were
/// opened, then the undo toast and the focus ring above everything.
void raiseOverlays(QWidget* host);

} // namespace hourglen::ui
