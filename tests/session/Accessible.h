#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace hourglen::testing {

/// One object of a program's accessible tree: a window, a label, a button.
struct AccessibleNode {
    QString path;
    QString name;
    std::uint32_t role = 0;
    bool focused = false;
};

/// What a program's windows show, read the way a screen reader reads it: over the
/// session's accessibility bus (AT-SPI), from the program itself. Qt publishes its widget
/// tree there when AT_SPI_BUS_ADDRESS names a bus.
class AccessibleApp {
public:
    /// The program with process id `pid` on the bus at `busAddress`.
    AccessibleApp(const QString& busAddress, std::int64_t pid);
    ~AccessibleApp();
    AccessibleApp(const AccessibleApp&) = delete;
    AccessibleApp& operator=(const AccessibleApp&) = delete;

    /// Whether the program is on the bus (it joins a moment after it starts).
    bool found();
    /// Every object shown now (not hidden), in the tree's order.
    std::vector<AccessibleNode> shown();
    /// The first shown object that `accept` takes.
    std::optional<AccessibleNode> find(const std::function<bool(const AccessibleNode&)>& accept);
    std::optional<AccessibleNode> named(const QString& name);
    /// Whether a shown object's name contains `text`.
    bool shows(const QString& text);

    /// Presses a button (its first action).
    bool press(const AccessibleNode& node);
    /// Gives an object the keyboard focus.
    bool focus(const AccessibleNode& node);
    /// Where an object lies on the screen.
    QRect extents(const AccessibleNode& node);
    /// The text of a text box.
    QString text(const AccessibleNode& node);

private:
    QDBusConnection m_bus;
    std::int64_t m_pid;
    QString m_service;
};

} // namespace hourglen::testing
