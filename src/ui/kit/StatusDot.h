#pragma once

#include "ui/look/Motion.h"
#include "ui/look/TokenWidget.h"

namespace hourglen::ui {

/// The small round dot before a state's name ("Tracking", "Paused", "Idle"); it pulses
/// softly while asked to.
class StatusDot : public TokenWidget {
public:
    explicit StatusDot(QWidget* parent = nullptr);
    void setColor(ColorRole color);
    void setPulsing(bool on);
    bool pulsing() const { return m_pulsing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void tokensChanged() override;

private:
    ColorRole m_color = ColorRole::InkFaint;
    bool m_pulsing = false;
    LoopingMotion* m_pulse;
};

} // namespace hourglen::ui
