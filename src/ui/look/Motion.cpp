/*
 * Runs two kinds of motion for a widget: a single fade and rise driven by a QVariantAnimation, and
 * a repeating phase driven by a slow timer. The first sets the target's opacity itself and calls
 * its owner back to move it. The second only keeps a phase and asks for repaints, and banks the
 * time already run whenever the target leaves the screen.
 */
#include "Motion.h"

#include <QGraphicsOpacityEffect>
#include <QTimerEvent>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace hourglen::ui {

RiseIn::RiseIn(QWidget* target, std::function<void()> onStep)
    : QObject(target)
    , m_target(target)
    , m_onStep(std::move(onStep))
    , m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(DURATION_MS);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // The value arrives already eased: halfway through the time it is 1 - 0.5³ = 0.875, which
    // leaves an offset of 0.75 pixels.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { step(v.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { step(1.0); });
}

bool RiseIn::running() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void RiseIn::start(bool reducedMotion) {
    // Starting a running animation does nothing in Qt, so it is stopped first to begin again from
    // zero.
    m_animation->stop();
    if (reducedMotion) {
        step(1.0);
        return;
    }
    step(0.0);
    m_animation->start();
}

void RiseIn::step(qreal progress) {
    m_progress = progress;
    if (m_target) {
        if (progress >= 1.0) {
            // This deletes the opacity effect, and the widget draws directly again. A widget holds
            // one graphics effect at a time, so a target cannot keep another of its own through a
            // rise.
            m_target->setGraphicsEffect(nullptr);
        } else {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_target->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_target);
                m_target->setGraphicsEffect(effect);
            }
            effect->setOpacity(progress);
        }
    }
    if (m_onStep)
        m_onStep();
}

// `periodMs` must be above zero, since step() divides by it.
LoopingMotion::LoopingMotion(QWidget* target, int periodMs)
    : QObject(target)
    , m_target(target)
    , m_periodMs(periodMs) {
    // Show and hide reach the target when its window is minimised, restored or put away.
    target->installEventFilter(this);
}

void LoopingMotion::start(bool reducedMotion) {
    m_running = true;
    m_looping = !reducedMotion;
    m_elapsedBefore = 0;
    m_since.invalidate();
    m_phase = 0;
    follow();
    if (m_target)
        m_target->update();
}

void LoopingMotion::stop() {
    m_running = false;
    m_timer.stop();
    m_phase = 0;
    if (m_target)
        m_target->update();
}

bool LoopingMotion::onScreen() const {
    // Qt still counts a minimised window's widgets as visible, hence the separate test.
    return m_target && m_target->isVisible() && !m_target->window()->isMinimized();
}

void LoopingMotion::follow() {
    const bool stepping = m_running && onScreen();
    if (stepping && !m_timer.isActive()) {
        m_since.start();
        m_timer.start(1000 / STEPS_PER_SECOND, this);
    } else if (!stepping && m_timer.isActive()) {
        // Banks the stretch just run before the clock is dropped. Hidden after 2000 ms of a 3200
        // ms period, the motion resumes at phase 0.625 however long it was away.
        m_elapsedBefore += m_since.elapsed();
        m_since.invalidate();
        m_timer.stop();
    }
}

bool LoopingMotion::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow();
    return false;
}

void LoopingMotion::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        step();
    else
        QObject::timerEvent(event);
}

void LoopingMotion::step() {
    const qint64 elapsed = m_elapsedBefore + (m_since.isValid() ? m_since.elapsed() : 0);
    if (!m_looping && elapsed >= m_periodMs) {
        // Once through, it rests at the end.
        m_phase = 1;
        m_running = false;
        m_timer.stop();
    } else {
        // The phase comes from elapsed time, not from counted steps, so late timer events do not
        // slow the motion. At 4000 ms of a 3200 ms period it is 800 / 3200 = 0.25.
        m_phase = qreal(elapsed % m_periodMs) / m_periodMs;
    }
    if (m_target)
        m_target->update();
}

qreal LoopingMotion::pulseStrength(qreal phase) {
    // Down and back up again, smoothly.
    const qreal wave = (1 - std::cos(2 * M_PI * phase)) / 2;
    // Gives 1.0 at phase 0, 0.775 at a quarter and 0.55 at the half, then returns to 1.0, so one
    // period joins the next without a jump.
    return 1.0 - 0.45 * wave;
}

} // namespace hourglen::ui
