#pragma once

#include <QIcon>
#include <QImage>

namespace hourglen {

/// The tray icon: a clock face with two hands, 36 × 36, black on transparent with a faint
/// light rim so that it stays visible on a dark panel, which no desktop here recolours.
QImage clockFaceImage();
QIcon clockFaceIcon();
/// The same face with a solid dot at its upper right: the icon of a time check waiting to
/// be seen, for trays that show an item's call for attention.
QImage clockFaceAttentionImage();

} // namespace hourglen
