#pragma once

#include "Tokens.h"

#include <QEvent>
#include <QWidget>

namespace hourglen::ui {

/// The event each widget under a root receives when `applyAppearance` gives it new tokens.
QEvent::Type tokensChangedEventType();

/// True when the tokens a widget draws with may have changed: new tokens were applied, the
/// widget was moved under another parent, or it is being polished before it first shows. Widgets that derive
/// from other Qt classes test their events with it to re-measure themselves.
bool isTokensChange(const QEvent* event);

/// Base of the widgets that draw with tokens: re-measures and repaints itself whenever its
/// tokens may have changed, so subclasses only read `tokens()` while measuring and painting.
class TokenWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    const Tokens& tokens() const { return tokensOf(this); }
    /// Runs when the tokens may have changed; by default re-measures and repaints.
    virtual void tokensChanged();
    bool event(QEvent* event) override;
};

} // namespace hourglen::ui
