#include "Motion.h"

#include <QGraphicsOpacityEffect>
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
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { step(v.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { step(1.0); });
}

bool RiseIn::running() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void RiseIn::start(bool reducedMotion) {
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

LoopingMotion::LoopingMotion(QWidget* target, int periodMs)
    : QObject(target)
    , m_target(target)
    , m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(periodMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toReal();
        if (m_target)
            m_target->update();
    });
}

void LoopingMotion::start(bool reducedMotion) {
    m_animation->stop();
    m_animation->setLoopCount(reducedMotion ? 1 : -1);
    m_animation->start();
}

void LoopingMotion::stop() {
    m_animation->stop();
    m_phase = 0;
    if (m_target)
        m_target->update();
}

bool LoopingMotion::running() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

bool LoopingMotion::looping() const {
    return running() && m_animation->loopCount() < 0;
}

qreal LoopingMotion::pulseStrength(qreal phase) {
    // Down and back up again, smoothly.
    const qreal wave = (1 - std::cos(2 * M_PI * phase)) / 2;
    return 1.0 - 0.45 * wave;
}

} // namespace hourglen::ui
