/*
 * Sizes and moves a window by its outer box even while the frame around it is unknown. A placement
 * takes a guessed frame off the wanted box, sets the client area and keeps the box as the target.
 * The poll timer, or a move or resize event, then calls settle, which waits until margins has an
 * answer, corrects the client area if the guess was wrong and drops the target. Showing a
 * decorated window, or decorating it, restarts the clock that limits this waiting.
 */
#include "WindowFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace hourglen {

namespace {

QMargins logical(const FrameExtents& e, double scale) {
    const auto l = [scale](int v) { return static_cast<int>(std::lround(v / scale)); };
    return QMargins(l(e.left), l(e.top), l(e.right), l(e.bottom));
}

} // namespace

WindowFrame& WindowFrame::of(QWidget& window, WindowSystem& system) {
    // Only direct children are searched, so the keeper of a nested window is not taken for this
    // one's.
    if (auto* existing = window.findChild<WindowFrame*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new WindowFrame(window, system);
}

WindowFrame::WindowFrame(QWidget& window, WindowSystem& system)
    : QObject(&window)
    , m_window(window)
    , m_system(system) {
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &WindowFrame::settle);
    m_window.installEventFilter(this);
    // A window already visible has had its Show event, so the wait has to start here.
    if (m_window.isVisible() && decorated())
        awaitFrame();
}

bool WindowFrame::decorated() const {
    return !m_window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

void WindowFrame::setDecorated(bool on) {
    if (on == decorated())
        return;
    setFlag(Qt::FramelessWindowHint, !on);
    if (on)
        awaitFrame();
}

bool WindowFrame::pinned() const {
    return m_window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void WindowFrame::setPinned(bool on) {
    setFlag(Qt::WindowStaysOnTopHint, on);
}

void WindowFrame::setFlag(Qt::WindowType flag, bool on) {
    Qt::WindowFlags flags = m_window.windowFlags();
    if (flags.testFlag(flag) == on)
        return;
    flags.setFlag(flag, on);
    if (QWindow* handle = m_window.windowHandle()) {
        // Told to the living window: recreating it, as changing a widget's flags does,
        // loses its place, its size and the keyboard focus.
        m_window.overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        // With no native window yet there is no place or focus to lose.
        m_window.setWindowFlags(flags);
    }
}

void WindowFrame::awaitFrame() {
    m_awaiting.start();
}

bool WindowFrame::waitedEnough() const {
    // A clock never started counts as run out, so nothing is held back when no frame was asked
    // for.
    return !m_awaiting.isValid() || m_awaiting.elapsed() >= FRAME_WAIT_MS;
}

std::optional<QMargins> WindowFrame::margins() const {
    if (!decorated())
        return QMargins();
    QWindow* handle = m_window.windowHandle();
    // internalWinId, unlike winId, does not force a native window into being.
    const FrameReport report = handle ? m_system.frame(m_window.internalWinId()) : FrameReport{};
    switch (report.kind) {
    case FrameReport::Kind::Known:
        // Nothing drawn yet around a window that asked for a frame: the old report stands.
        if (report.extents != FrameExtents{} || waitedEnough())
            return logical(report.extents, m_window.devicePixelRatioF());
        // An all-zero report is doubted until the wait is over, then believed.
        return std::nullopt;
    case FrameReport::Kind::Awaited:
        if (!waitedEnough())
            return std::nullopt;
        // Once the wait is over, the toolkit's own measure below is used, as it is at once for
        // NotReported.
        break;
    case FrameReport::Kind::NotReported:
        break;
    }
    return handle ? handle->frameMargins() : QMargins();
}

QMargins WindowFrame::guess() const {
    if (const auto known = margins())
        return *known;
    return m_lastFrame;
}

std::optional<QRect> WindowFrame::outer() const {
    const auto frame = margins();
    if (!frame)
        return std::nullopt;
    // While a placement is pending the geometry may be off by the error in the guess, so the
    // wanted box is answered instead.
    if (m_target)
        return m_target;
    return m_window.geometry().marginsAdded(*frame);
}

void WindowFrame::resizeOuter(QSize size) {
    // Starting from a pending target lets a resize and a move in quick succession add up, without
    // reading a geometry that is still to be corrected.
    QRect box = m_target ? *m_target : m_window.geometry().marginsAdded(guess());
    box.setSize(size);
    place(box);
}

void WindowFrame::moveOuter(QPoint topLeft) {
    QRect box = m_target ? *m_target : m_window.geometry().marginsAdded(guess());
    box.moveTopLeft(topLeft);
    place(box);
}

void WindowFrame::place(const QRect& outer) {
    // By the client area: the window manager adds its frame around it.
    m_placedWith = guess();
    // A box at (100, 100) of 400 by 300 with a guessed top of 30 puts the client area at (100,
    // 130), 400 by 270.
    m_window.setGeometry(outer.marginsRemoved(m_placedWith));
    m_target = outer;
    m_poll.start();
}

void WindowFrame::settle() {
    if (!m_target) {
        m_poll.stop();
        return;
    }
    const auto frame = margins();
    // The target and the timer stay, so the next tick or event asks again.
    if (!frame)
        return;
    // An empty frame is not remembered, which keeps the last real one as the guess for the next
    // time the window is decorated.
    if (decorated() && !frame->isNull())
        m_lastFrame = *frame;
    // Placed with a frame that was only guessed: placed again with the one drawn.
    if (*frame != m_placedWith)
        m_window.setGeometry(m_target->marginsRemoved(*frame));
    m_target.reset();
    m_poll.stop();
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // A window shown again is framed again.
            if (decorated())
                awaitFrame();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The event may come with the new frame, so settling is tried at once; with no
            // placement pending, only the guess is refreshed.
            if (m_target)
                settle();
            else if (decorated())
                if (const auto frame = margins(); frame && !frame->isNull())
                    m_lastFrame = *frame;
            break;
        default:
            break;
        }
    }
    // The base filter answers false, so the window still receives its events.
    return QObject::eventFilter(watched, event);
}

} // namespace hourglen
