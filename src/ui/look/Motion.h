#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace hourglen::ui {

/// The rise-in motion of sheets, cards and toasts: the widget fades in from transparent
/// while rising 6 pixels, over 0.22 s on a fast-out curve. The owner places the widget
/// `offset()` pixels lower than its resting place on each step.
class RiseIn : public QObject {
public:
    static constexpr int DURATION_MS = 220;
    static constexpr qreal DISTANCE = 6;

    /// `onStep` runs on every frame (and once at the end) to re-place the widget.
    RiseIn(QWidget* target, std::function<void()> onStep);

    /// Starts from the beginning; with reduced motion it completes at once.
    void start(bool reducedMotion);
    qreal progress() const { return m_progress; }
    qreal offset() const { return DISTANCE * (1 - m_progress); }
    bool running() const;

private:
    void step(qreal progress);

    QPointer<QWidget> m_target;
    std::function<void()> m_onStep;
    QVariantAnimation* m_animation;
    qreal m_progress = 1;
};

/// A motion that repeats without end (the running dot's soft pulse, the empty ledger's
/// breathing box): `phase()` runs from 0 to 1 over each period and the target repaints on
/// every step. With reduced motion it runs a single time and rests at the end; the running
/// dot is not started at all then, so it stays still.
///
/// It steps `STEPS_PER_SECOND` times a second, not at the display's rate: what it draws
/// changes too softly for more steps to show, and each step wakes the program and repaints.
/// While its target is off screen (hidden, its window minimised or put away) it does not
/// step at all, and goes on from where it was when the target shows again.
class LoopingMotion : public QObject {
public:
    LoopingMotion(QWidget* target, int periodMs);

    void start(bool reducedMotion);
    void stop();
    bool running() const { return m_running; }
    /// Running with no end, as it does unless motion is reduced.
    bool looping() const { return m_running && m_looping; }
    qreal phase() const { return m_phase; }

    static constexpr int STEPS_PER_SECOND = 12;
    /// The soft pulse's strength: 55 % to 100 % and back, every 3.2 s.
    static constexpr int PULSE_MS = 3200;
    static qreal pulseStrength(qreal phase);
    /// The breathing ring: grows to 5 pixels at 30 % while fading, every 1.8 s.
    static constexpr int BREATHE_MS = 1800;
    static qreal breatheWidth(qreal phase) { return 5 * phase; }
    static qreal breatheAlpha(qreal phase) { return 0.3 * (1 - phase); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool onScreen() const;
    /// Steps while running and on screen, and only then.
    void follow();
    void step();

    QPointer<QWidget> m_target;
    int m_periodMs;
    QBasicTimer m_timer;
    QElapsedTimer m_since;      ///< since the last resume, while stepping
    qint64 m_elapsedBefore = 0; ///< run before the last resume
    bool m_running = false;
    bool m_looping = false;
    qreal m_phase = 0;
};

} // namespace hourglen::ui
