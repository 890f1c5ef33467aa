#pragma once

#include "ui/look/Page.h"

namespace hourglen::ui {

/// A row that brings its Fade controls to full strength while it is hovered or holds the
/// focus (list rows).
class HoverRow : public Box {
public:
    explicit HoverRow(QWidget* parent = nullptr);
    ~HoverRow() override;

protected:
    bool event(QEvent* event) override;

private:
    void focusMoved(QWidget* now);
    void refreshLater();
    void refresh();
    bool m_hovered = false;
    bool m_focusInside = false;
    bool m_refreshPending = false;
    QMetaObject::Connection m_focusWatch;
};

} // namespace hourglen::ui
