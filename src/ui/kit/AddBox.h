#pragma once

#include "Button.h"
#include "TextField.h"
#include "ui/look/Motion.h"
#include "ui/look/Page.h"

namespace hourglen::ui {

/// The box a new project or task is typed into: a plus, a frameless field and, for
/// projects, an "Add" link; warmer while hovered or holding the focus. While it asks for
/// the ledger's first project it wears an amber border and breathes until it takes the focus.
class AddBox : public Box, public ShadowCaster {
public:
    /// `dashed`: the task boxes' dashed border.
    explicit AddBox(bool dashed, QWidget* parent = nullptr);

    TextField* field() const { return m_field; }
    /// Adds the "Add" link at the right end (the project box).
    Button* addLink();
    void setEmphasised(bool on);
    bool emphasised() const { return m_emphasised; }
    bool breathing() const;

    void paintCastShadow(QPainter& painter, const QRectF& box) const override;
    int castShadowReach() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void tokensChanged() override;

private:
    bool hot() const;
    void refreshBreath();

    bool m_dashed;
    bool m_hovered = false;
    bool m_emphasised = false;
    TextField* m_field;
    Button* m_add = nullptr;
    LoopingMotion* m_breath;
};

} // namespace hourglen::ui
