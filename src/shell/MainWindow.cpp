/*
 * Builds the main window and turns its Qt events into signals. The constructor sets the title, a
 * placeholder, the quit shortcut and a centred start size. Afterwards a close request ends in
 * putAway, which asks the stored callback whether hiding is allowed, while show, activation, move
 * and resize events reach the base class first and are then announced.
 */
#include "MainWindow.h"

#include "AppInfo.h"
#include "WindowShape.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

namespace hourglen {

namespace {
constexpr int START_WIDTH = 880;
constexpr int START_HEIGHT = 940;

QString productName() {
    // The length is passed along, so the text needs no terminating zero.
    return QString::fromUtf8(PRODUCT_NAME.data(), static_cast<qsizetype>(PRODUCT_NAME.size()));
}
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(productName());
    setMinimumSize(FULL_MIN_WIDTH, FULL_MIN_HEIGHT);

    auto* placeholder = new QLabel(
        QString::fromUtf8(PRODUCT_DESCRIPTION.data(), static_cast<qsizetype>(PRODUCT_DESCRIPTION.size())),
        this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);

    // Quit from the keyboard, as the application menu offers it elsewhere.
    auto* quit = new QAction(this);
    quit->setShortcut(QKeySequence::Quit);
    // Leaves the event loop directly, because a close request would only put the window away.
    connect(quit, &QAction::triggered, qApp, [] { QCoreApplication::exit(0); });
    addAction(quit);

    QSize size(START_WIDTH, START_HEIGHT);
    if (QScreen* screen = this->screen()) {
        // A screen smaller than the window gets a window that fits, never below the minimum.
        QRect available = screen->availableGeometry();
        // The minimum is applied last and so wins. With 1280 by 700 available, 880 by 940 becomes
        // 880 by 700, or taller if the minimum height is above 700.
        size = size.boundedTo(available.size()).expandedTo(minimumSize());
        resize(size);
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
    } else {
        resize(size);
    }
}

void MainWindow::setCanHide(std::function<bool()> canHide) {
    m_canHide = std::move(canHide);
}

void MainWindow::setTitleSuffix(const QString& suffix) {
    setWindowTitle(suffix.isEmpty() ? productName() : productName() + QStringLiteral(" \u2014 ") + suffix);
}

void MainWindow::putAway() {
    if (m_canHide && m_canHide())
        hide();
    else
        showMinimized();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Accepting the event would let Qt close the window, and by default closing the last one ends
    // the application.
    event->ignore();
    putAway();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    emit broughtForward();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // This event also arrives when the window loses activation; the second test keeps only the
    // gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        emit broughtForward();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    emit geometryChanged();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    emit geometryChanged();
}

} // namespace hourglen
