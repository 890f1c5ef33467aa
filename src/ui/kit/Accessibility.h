#pragma once

class QWidget;

namespace hourglen::ui {

/// Gives the primitives their roles for screen readers (the sheet a dialog, the banner an
/// alert, the toast and the notice a status). Safe to call more than once.
void installAccessibleRoles();

/// Tells screen readers that a status line's words have changed, so they are read out.
void announce(QWidget* widget);

} // namespace hourglen::ui
