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

} // namespace hourglen::ui
