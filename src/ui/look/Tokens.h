#pragma once

#include "domain/types.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class QWidget;

namespace hourglen::ui {

// The design tokens: every colour, shadow, face, radius, label metric and ornament switch
// a view may draw with. Views never look at the style, theme or density settings; they ask
// the tokens of their window (`tokensOf(widget)`) and draw with those alone.

/// The colour tokens. Each has a fixed purpose:
/// Paper the page; Paper2 raised strips (sheet footers, the running timer, add rows);
/// Paper3 attention surfaces (time check, paused timer, error and status boxes);
/// Card cards, fields and sheets; CardBorder sheet borders; Ink text and primary buttons,
/// with InkSoft, InkMute and InkFaint for secondary, muted and faint text; Rule rules and
/// borders, RuleWarm warmer borders, RuleAmber borders of attention surfaces; LeaderDot the
/// leaders; Indigo and IndigoDeep the running state; Amber and AmberDeep pauses, time
/// checks, warnings, the caret and the mark's arc; Red destructive buttons; Green is
/// defined everywhere but drawn by no view.
enum class ColorRole {
    Paper,
    Paper2,
    Paper3,
    Card,
    CardBorder,
    Ink,
    InkSoft,
    InkMute,
    InkFaint,
    Rule,
    RuleWarm,
    RuleAmber,
    LeaderDot,
    Indigo,
    IndigoDeep,
    Amber,
    AmberDeep,
    Green,
    Red,
};
inline constexpr int COLOR_ROLE_COUNT = 19;

/// One layer of a box shadow, as a style sheet would write it.
struct Shadow {
    qreal dx = 0;
    qreal dy = 0;
    qreal blur = 0; ///< blur radius; the Gaussian's deviation is half of it
    qreal spread = 0;
    QColor color;
    bool inset = false;

    bool operator==(const Shadow&) const = default;
};
/// Layers painted in order; empty means no shadow.
using Shadows = std::vector<Shadow>;

enum class LeaderStyle { None, Dotted, Solid, Dashed };
enum class PaperTexture { None, RuledLines, TwoGlows };
/// How the display face treats a view's request for italic.
enum class DisplaySlant { AsAsked, AlwaysItalic, NeverSlanted };

/// An elliptical glow behind the page: radii `radii`, centred at `centre` (fractions of the
/// page's width and height, so -0.12 lies above the top edge), fading from `color` to
/// nothing at `fadeAt` of its radii.
struct Glow {
    QSizeF radii;
    QPointF centre;
    QColor color;
    qreal fadeAt = 1;

    bool operator==(const Glow&) const = default;
};

/// The frosted surfaces of the glass style (present in every token set, used where `glass`).
struct GlassTokens {
    QColor fillFrom; ///< the fill gradient's start, at 168 degrees
    QColor fillTo;
    qreal fillAngle = 168;
    qreal blur = 0;         ///< deviation of the backdrop blur, px
    qreal saturation = 1.0; ///< 1.85 is 185 %
    Shadows rim;            ///< the frosted surface's shadow
    QColor tint;            ///< primary buttons' background
    QColor tintHover;
    QColor onTint;
    Shadows tintShadow; ///< primary buttons' shadow

    bool operator==(const GlassTokens&) const = default;
};

/// The faces of a style: a family list tried in order, then the generic kind.
struct Faces {
    QStringList body;
    QFont::StyleHint bodyHint = QFont::SansSerif;
    QStringList display;
    QFont::StyleHint displayHint = QFont::Serif;
    DisplaySlant slant = DisplaySlant::AsAsked;

    bool operator==(const Faces&) const = default;
};

/// Which faces the machine can draw, for the style's fallbacks.
struct FontSet {
    bool inter = false;    ///< the bundled Inter loaded
    bool fraunces = false; ///< the bundled Fraunces loaded
    QString systemUi;      ///< the desktop's interface face, empty if unknown
    QString systemMono;    ///< the desktop's monospace face, empty if unknown

    bool operator==(const FontSet&) const = default;
};

/// The faces of each style, falling back as each role allows when a face is missing.
Faces facesFor(StyleChoice style, const FontSet& fonts);

/// Named text sizes, in rem.
enum class TextSize {
    XSmall,  ///< 0.75 rem: hints, sub-lines, times in lists
    Small,   ///< 0.875 rem: field text, notes
    Base,    ///< 1 rem
    Medium,  ///< 1.125 rem: row names
    Large,   ///< 1.375 rem: sheet titles, card headlines
    XLarge,  ///< 1.75 rem: section titles, the running title
    XXLarge, ///< 2.25 rem
};
qreal remsOf(TextSize size);

/// The face a piece of text is drawn in.
enum class Face {
    Body,          ///< the text face
    Display,       ///< the display face (headings, names, figures, the clock)
    SmallCaps,     ///< labels: label size, tracking, case and weight
    SmallCapsLarge ///< group headings: the larger label size, weight 600
};

/// How one piece of text looks; every text a view draws is described by one.
struct TextStyle {
    Face face = Face::Body;
    TextSize size = TextSize::Base; ///< ignored by the two small-caps faces
    qreal pixelSize = 0;            ///< when above 0, replaces `size` (sizes that follow the window)
    ColorRole ink = ColorRole::Ink;
    int weight = 400;
    bool italic = false;    ///< the display face may refuse it (DisplaySlant)
    bool tabular = false;   ///< every digit in a cell of the same width
    bool underline = false; ///< underlined in the ink, or in `underlineInk` when set
    ColorRole underlineInk = ColorRole::Ink;
    bool underlineInkSet = false;
    qreal strength = 1.0; ///< opacity of the ink

    static TextStyle body(TextSize size = TextSize::Base, ColorRole ink = ColorRole::Ink);
    static TextStyle display(TextSize size = TextSize::Large, ColorRole ink = ColorRole::Ink);
    static TextStyle smallCaps(ColorRole ink = ColorRole::InkMute);
    static TextStyle smallCapsLarge(ColorRole ink = ColorRole::Ink);
    /// An italic underlined word in the display face (links such as "Undo", "Add").
    static TextStyle link(TextSize size = TextSize::Small, ColorRole ink = ColorRole::InkSoft);

    TextStyle& inInk(ColorRole role);
    TextStyle& withWeight(int w);
    TextStyle& withItalic(bool on = true);
    TextStyle& withTabular(bool on = true);
    TextStyle& withUnderline(ColorRole role);
    TextStyle& withStrength(qreal s);
    TextStyle& withPixelSize(qreal px);

    bool operator==(const TextStyle&) const = default;
};

/// Spacing that the density changes; px.
struct Spacing {
    qreal heroPadY = 0;      ///< the running-timer card's inner space above and below
    qreal mastheadBelow = 0; ///< space under the masthead
    qreal rowPadY = 0;       ///< list rows' inner space above and below
    qreal sectionAfter = 0;  ///< space after each section

    bool operator==(const Spacing&) const = default;
};

/// One complete set of tokens: a style in light or dark, at a density.
struct Tokens {
    StyleChoice style = StyleChoice::Ledger;
    bool dark = false;
    Density density = Density::Comfortable;

    std::array<QColor, COLOR_ROLE_COUNT> colors;

    Shadows shadowCard;
    Shadows shadowRaised;
    Shadows shadowFloat;

    qreal radiusControl = 0; ///< px; 999 draws capsules
    qreal radiusCard = 0;
    qreal radiusHero = 0;

    qreal labelSize = 10; ///< px, not rem: labels keep their size in compact
    qreal labelSizeLarge = 11;
    qreal labelTracking = 0; ///< em
    bool labelUppercase = true;
    int labelWeight = 500;

    LeaderStyle leader = LeaderStyle::None;
    bool numeralDisplay = false;
    bool railDisplay = false;
    PaperTexture texture = PaperTexture::None;
    qreal ruleBand = 28; ///< the ruled paper's band, px; its last pixel is `Rule`
    std::vector<Glow> glows;

    QColor onDanger;     ///< text on `Red` (destructive buttons): white
    QColor topHighlight; ///< the widget's faint white line along its top inside edge

    bool glass = false; ///< frosted surfaces and tinted primary buttons
    GlassTokens glassTokens;

    Faces faces;

    qreal rem = 16; ///< px; 14 in the compact density
    Spacing spacing;

    /// The desktop asks for reduced motion: every animation completes at once and runs once.
    bool reducedMotion = false;

    QColor color(ColorRole role) const { return colors[static_cast<int>(role)]; }
    /// The colour at a strength (0..1), for "ink at 7 %" and faded controls.
    QColor color(ColorRole role, qreal alpha) const;
    /// `a` mixed with `b`, `share` of `a` (the primary button's hover is 86 % ink, 14 % paper).
    static QColor mix(const QColor& a, const QColor& b, qreal share);

    qreal px(qreal rems) const { return rems * rem; }
    qreal px(TextSize size) const { return remsOf(size) * rem; }
    /// A size that grows with the window's width from `minRem` at 420 px to `maxRem` at 880 px.
    qreal fluid(qreal minRem, qreal maxRem, int windowWidth) const;

    /// The font of a text style (size, weight, slant, label tracking and case applied).
    QFont font(const TextStyle& style) const;
    /// The display face at a pixel size, for figures drawn directly.
    QFont displayFont(qreal pixelSize, int weight = 400, bool italic = false) const;
    QFont bodyFont(qreal pixelSize, int weight = 400, bool italic = false) const;

    /// The smallest side of a control in a touch or narrow window.
    static constexpr int TAP_MIN = 36;
    /// Windows narrower than this count as narrow (taps, margins).
    static constexpr int NARROW_BELOW = 640;

    bool operator==(const Tokens&) const = default;
};

/// The token set of a style, light or dark, at a density, with the given faces.
Tokens tokensFor(StyleChoice style, bool dark, Density density, const FontSet& fonts = {});

/// Every style, in the settings' order.
inline constexpr std::array<StyleChoice, 6> ALL_STYLES = {StyleChoice::Ledger,    StyleChoice::Modern,
                                                          StyleChoice::Organiser, StyleChoice::Mono,
                                                          StyleChoice::Quiet,     StyleChoice::Glass};

/// The window's background before the views have drawn.
QColor bootBackground(bool dark);

/// Gives a widget (usually a window's root) its own tokens; its descendants draw with them.
/// `applyAppearance` does this and also redraws; call this alone only before showing.
void setTokensOf(QWidget* widget, const Tokens& tokens);

/// The tokens a widget draws with: those applied to the nearest ancestor (or itself), or
/// the ledger light tokens when none were applied. Use at once; do not keep the reference
/// past the next change of appearance.
const Tokens& tokensOf(const QWidget* widget);

} // namespace hourglen::ui
