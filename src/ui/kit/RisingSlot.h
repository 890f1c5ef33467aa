#pragma once

#include "ui/look/Motion.h"
#include "ui/look/Page.h"

#include <QPointer>

namespace hourglen::ui {

/// A holder that lets its one child rise into place when shown, as cards arriving in the
/// page's flow do, without moving what lies under it.
class RisingSlot : public Box {
public:
    explicit RisingSlot(QWidget* child, QWidget* parent = nullptr);
    /// Starts the rise (at once with reduced motion).
    void rise();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QPointer<QWidget> m_child;
    RiseIn* m_rise;
};

} // namespace hourglen::ui
