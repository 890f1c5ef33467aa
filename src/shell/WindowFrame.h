#pragma once

#include "WindowSystem.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <optional>

class QWidget;

namespace hourglen {

/// Keeps a top-level window's outer box, frame included, while the frame comes and goes.
///
/// A window manager frames a window in its own time: just after the frame was asked for,
/// the toolkit still measures the old one (or none), and a box sized or placed by that
/// measure grows and climbs by a title bar at every switch. So the box is placed by the
/// client area, with the frame last seen as the guess, and placed again once the window
/// manager has told the frame; until then the outer box is not known and not read. The
/// frame is changed on the living window, which is never recreated for it.
class WindowFrame final : public QObject {
    Q_OBJECT
public:
    /// How long a frame the window manager was asked for is waited for before the
    /// toolkit's own measure is taken as the truth (a manager that draws none).
    static constexpr int FRAME_WAIT_MS = 3000;

    /// The keeper of `window`'s frame, made on first use and owned by the window.
    static WindowFrame& of(QWidget& window, WindowSystem& system);

    bool decorated() const;
    /// Gives or takes away the frame, keeping the window as it is otherwise.
    void setDecorated(bool on);
    bool pinned() const;
    /// Keeps the window above others, or not.
    void setPinned(bool on);

    /// The frame around the client area, in logical pixels; nothing while it is awaited.
    std::optional<QMargins> margins() const;
    /// The outer box in logical pixels; nothing while the frame or a placement is awaited.
    std::optional<QRect> outer() const;
    /// Gives the outer box this size, keeping its top-left corner.
    void resizeOuter(QSize size);
    /// Moves the outer box's top-left corner here.
    void moveOuter(QPoint topLeft);
    /// Whether a placement waits for the window manager's word on the frame.
    bool placing() const { return m_target.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowFrame(QWidget& window, WindowSystem& system);
    void setFlag(Qt::WindowType flag, bool on);
    void awaitFrame();
    bool waitedEnough() const;
    QMargins guess() const;
    void place(const QRect& outer);
    void settle();

    QWidget& m_window;
    WindowSystem& m_system;
    std::optional<QRect> m_target; ///< placed with a guessed frame, to be placed again
    QMargins m_placedWith;         ///< the frame the last placement assumed
    QMargins m_lastFrame;          ///< the frame last seen around the decorated window
    QElapsedTimer m_awaiting;      ///< since the frame was asked for or the window shown
    QTimer m_poll;
};

} // namespace hourglen
