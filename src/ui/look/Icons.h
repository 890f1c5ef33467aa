#pragma once

#include "TokenWidget.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace hourglen::ui {

/// The line icons, drawn on a 24 by 24 grid in the current text colour at stroke 1.5 with
/// round ends and joins; and the two drawings that belong to their controls.
enum class Icon {
    Play,
    Pause,
    Stop,
    Plus,
    Trash,
    Pencil,
    ChevronDown,
    ChevronRight,
    Upload,
    Download,
    Clock,
    Settings,
    Check,
    X,
    Sun,
    Moon,
    CompactToggle, ///< a rounded rectangle with a small filled one in its lower right
    ReturnToFull,  ///< two opposite corner brackets, lower left and upper right
};

/// Every icon, for galleries and tests.
inline constexpr Icon ALL_ICONS[] = {
    Icon::Play,   Icon::Pause,         Icon::Stop,         Icon::Plus,   Icon::Trash,
    Icon::Pencil, Icon::ChevronDown,   Icon::ChevronRight, Icon::Upload, Icon::Download,
    Icon::Clock,  Icon::Settings,      Icon::Check,        Icon::X,      Icon::Sun,
    Icon::Moon,   Icon::CompactToggle, Icon::ReturnToFull};

/// Draws an icon scaled into `box` (kept square, centred).
void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& color);

/// Draws the program's mark (a 32 by 32 drawing) into `box`: the face and hands in `ink`,
/// the arc in `accent` (the style's amber).
void paintMark(QPainter& painter, const QRectF& box, const QColor& ink, const QColor& accent);

/// A widget showing one icon (or the mark) in a colour token; hidden from screen readers.
class IconView : public TokenWidget {
public:
    explicit IconView(Icon icon, ColorRole color = ColorRole::InkSoft, QWidget* parent = nullptr);
    /// The mark at the given side in pixels.
    static IconView* mark(qreal side, QWidget* parent = nullptr);

    void setIcon(Icon icon);
    void setColor(ColorRole color);
    /// The side in rem (1 by default).
    void setSizeRem(qreal rems);
    /// A fixed side in pixels, for the mark sized to the wordmark.
    void setSidePx(qreal side);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconView(QWidget* parent);

    Icon m_icon = Icon::Play;
    bool m_mark = false;
    ColorRole m_color = ColorRole::InkSoft;
    qreal m_rems = 1;
    qreal m_sidePx = 0;
};

} // namespace hourglen::ui
