/*
 * Paints the tray images at run time. One path of a circle and two hands is stroked twice onto a
 * transparent square, and the attention image starts from that finished picture and adds a dot.
 */
#include "ClockFaceIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace hourglen {

namespace {

constexpr int SIDE = 36;

QPainterPath face() {
    QPainterPath path;
    path.addEllipse(QPointF(18, 18), 13.5, 13.5);
    path.moveTo(18, 18);
    path.lineTo(18, 9); // minute hand at twelve
    path.moveTo(18, 18);
    path.lineTo(24, 21); // hour hand towards four
    return path;
}

} // namespace

QImage clockFaceImage() {
    QImage image(SIDE, SIDE, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The wide pale stroke must come first: the black one, 3 against 5.5 wide, covers its middle
    // and leaves a rim of 1.25 on each side.
    painter.setPen(QPen(QColor(255, 255, 255, 150), 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(face());
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(face());
    return image;
}

QImage clockFaceAttentionImage() {
    QImage image = clockFaceImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 2.5));
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(29, 7), 6, 6);
    return image;
}

QIcon clockFaceIcon() {
    QIcon icon(QPixmap::fromImage(clockFaceImage()));
    icon.setIsMask(true); // drawn in the bar's own colour where the platform can
    return icon;
}

} // namespace hourglen
