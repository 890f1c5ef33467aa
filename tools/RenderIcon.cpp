// hourglen-render-icon SVG SIZE PNG: draws the SVG at SIZE × SIZE pixels into PNG, on a
// transparent ground, so that the icon's bitmap sizes are made from the one drawing.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hourglen-render-icon SVG SIZE PNG\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    bool number = false;
    const int size = QString::fromLatin1(argv[2]).toInt(&number);
    if (!svg.isValid() || !number || size <= 0) {
        std::fprintf(stderr, "hourglen-render-icon: cannot draw %s at %s pixels\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "hourglen-render-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
