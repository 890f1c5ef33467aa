#pragma once

#include <QMainWindow>

#include <functional>

namespace hourglen {

/// The program's one window, "Hourglen". The interface fills it with its central widget;
/// until then it shows a placeholder. Closing it only hides it while the tray can bring it
/// back; without a tray it is minimised instead, so it can always be reached.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    /// Whether closing may hide the window (asked at each close).
    void setCanHide(std::function<bool()> canHide);
    /// Puts the window away as closing does: hidden, or minimised when nothing could bring
    /// a hidden window back.
    void putAway();
    /// Shows the tray title after the name, for trays that cannot draw text beside the icon.
    void setTitleSuffix(const QString& suffix);

signals:
    /// The window was moved or resized.
    void geometryChanged();
    /// The window was shown or became the active one: what it holds is in front of the person.
    void broughtForward();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<bool()> m_canHide;
};

} // namespace hourglen
