#include "TokenWidget.h"

namespace hourglen::ui {

QEvent::Type tokensChangedEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool isTokensChange(const QEvent* event) {
    // A widget built apart and then added to a window only learns its tokens on joining:
    // the move itself for the top of the built part, polishing before the first show for
    // everything under it.
    return event->type() == tokensChangedEventType() || event->type() == QEvent::ParentChange ||
           event->type() == QEvent::Polish;
}

void TokenWidget::tokensChanged() {
    updateGeometry();
    update();
}

bool TokenWidget::event(QEvent* event) {
    if (isTokensChange(event))
        tokensChanged();
    return QWidget::event(event);
}

} // namespace hourglen::ui
