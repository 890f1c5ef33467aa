#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Hourglen");
    QApplication::setApplicationVersion(HOURGLEN_VERSION);

    QMainWindow window;
    window.setWindowTitle("Hourglen");
    window.setMinimumSize(380, 480);
    window.resize(880, 940);
    auto* placeholder = new QLabel("A small ledger of where the hours went", &window);
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    if (QScreen* screen = window.screen())
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               screen->availableGeometry()));
    window.show();
    return QApplication::exec();
}
