#pragma once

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
class LoopingMotion : public QObject {
public:
    LoopingMotion(QWidget* target, int periodMs);

    void start(bool reducedMotion);
    void stop();
    bool running() const;
    /// Running with no end, as it does unless motion is reduced.
    bool looping() const;
    qreal phase() const { return m_phase; }

    /// The soft pulse's strength: 55 % to 100 % and back, every 3.2 s.
    static constexpr int PULSE_MS = 3200;
    static qreal pulseStrength(qreal phase);
    /// The breathing ring: grows to 5 pixels at 30 % while fading, every 1.8 s.
    static constexpr int BREATHE_MS = 1800;
    static qreal breatheWidth(qreal phase) { return 5 * phase; }
    static qreal breatheAlpha(qreal phase) { return 0.3 * (1 - phase); }

private:
    QPointer<QWidget> m_target;
    QVariantAnimation* m_animation;
    qreal m_phase = 0;
};

} // namespace hourglen::ui
