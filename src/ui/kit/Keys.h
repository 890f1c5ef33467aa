#pragma once

class QObject;
class QWidget;

namespace hourglen::ui {

/// Whether an application event filter is seeing a key event at its first stop inside
/// `window`: the widget with the focus, or the window itself when nothing has it. A key
/// that nobody takes travels up through the parents, and a filter sees it at each step.
bool isFirstKeyStop(const QObject* watched, const QWidget* window);

/// Whether the focus is in a control that takes typing or choosing: a text, time, date or
/// number field, a text area, a checkbox (ours or Qt's) or radio button, or a drop-down list.
bool focusIsInInput(const QWidget* focused);

} // namespace hourglen::ui
