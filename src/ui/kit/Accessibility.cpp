/*
 * Answers Qt's requests for accessibility interfaces with a fitting role for a few widget classes,
 * and raises the event that reports a changed name.
 */
#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace hourglen::ui {

namespace {

QAccessibleInterface* roleFactory(const QString& key, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Keys are class names with their namespace, so renaming a class means changing its string
    // here too.
    if (key == QLatin1String("hourglen::ui::Sheet"))
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    if (key == QLatin1String("hourglen::ui::ErrorBanner"))
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    if (key == QLatin1String("hourglen::ui::UndoToast") || key == QLatin1String("hourglen::ui::NoticeLine"))
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

void installAccessibleRoles() {
    // The static initialiser runs on the first call only.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
}

void announce(QWidget* widget) {
    QAccessibleEvent changed(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

} // namespace hourglen::ui
