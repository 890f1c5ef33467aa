/*
 * Answers two questions about key handling from the widget tree and the application's current
 * focus, keeping no state of its own.
 */
#include "Keys.h"

#include "CheckBox.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

namespace hourglen::ui {

bool isFirstKeyStop(const QObject* watched, const QWidget* window) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || !window || widget->window() != window)
        return false;
    const QWidget* focused = QApplication::focusWidget();
    // With the focus in another window or nowhere, only `window` itself counts as the first stop.
    if (focused && focused->window() == window)
        return widget == focused;
    return widget == window;
}

bool focusIsInInput(const QWidget* focused) {
    // Parents are checked too, since the focus may sit on an inner part of a control. The climb
    // ends at the window, so a dialog's owner has no say.
    for (const QWidget* w = focused; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QComboBox*>(w) || qobject_cast<const QCheckBox*>(w) ||
            qobject_cast<const CheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace hourglen::ui
