// The toolkit's floor for start-up: a bare Qt Widgets window, a label of the main window's
// starting size, with nothing else. bench/startup-vs-bare-qt times it against the program.
// Usage: bench_BareWindow [WIDTH HEIGHT]

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int width = args.size() > 2 ? args.at(1).toInt() : 880;
    const int height = args.size() > 2 ? args.at(2).toInt() : 940;
    QLabel label(QStringLiteral("Hourglen"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(width, height);
    label.show();
    return QApplication::exec();
}
