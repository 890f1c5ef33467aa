/*
 * Holds each style's colours, shadows, shapes and fonts as tables, and turns a choice of style,
 * light or dark, density and available fonts into one Tokens value. tokensFor picks the style's
 * column from the tables and copies it field by field; text styles become fonts later, when
 * Tokens::font combines a TextStyle with those fields. setTokensOf then hangs a Tokens value on a
 * widget, and tokensOf finds it again for everything beneath by climbing the parents. The tables
 * are constant, so the map of widgets with their own tokens is the only state that changes while
 * running.
 */
#include "Tokens.h"

#include <QHash>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace hourglen::ui {

namespace {

// The width of every per-style table here. A new style needs a new column in both colour tables,
// the three shadow tables and SHAPES.
constexpr int STYLE_COUNT = 6;
constexpr const char* TOKENS_PROPERTY = "hourglenTokens";

// The enumerator's value is used directly as the column, so the order of StyleChoice has to match
// the column order given below.
int styleIndex(StyleChoice style) {
    return static_cast<int>(style);
}

// Colours by role (rows, in ColorRole order) and style (columns: ledger, modern,
// organiser, mono, quiet, glass).
using ColourTable = std::array<std::array<const char*, STYLE_COUNT>, COLOR_ROLE_COUNT>;

// An extra row would not compile, but a missing one would: the rest of the array is then filled
// with null pointers. Add a row here and in DARK at the position of each new ColorRole.
constexpr ColourTable LIGHT = {{
    {"#f8f4ec", "#f2f2f7", "#fdfaf2", "#fafaf7", "#fcfcfc", "#eef0f8"}, // paper
    {"#fbf6e9", "#ffffff", "#fffdf7", "#ffffff", "#ffffff", "#f6f7fc"}, // paper-2
    {"#fcf3dc", "#e9e9ef", "#f7f1e2", "#f0f0ea", "#f5f5f5", "#e7e9f4"}, // paper-3
    {"#ffffff", "#ffffff", "#fffdf7", "#ffffff", "#ffffff", "#ffffff"}, // card
    {"#ece2cd", "#e0e0e5", "#e2d8c0", "#d6d6cf", "#ebebeb", "#dfe3f0"}, // card-border
    {"#1f1b14", "#1c1c1e", "#1a2238", "#111111", "#171717", "#131521"}, // ink
    {"#4a4337", "#3a3a3c", "#39415a", "#2e2e2e", "#3d3d3d", "#343849"}, // ink-soft
    {"#6b6255", "#5c5c61", "#565e75", "#545450", "#5f5f5f", "#565b70"}, // ink-mute
    {"#766d5e", "#6d6d72", "#5a6176", "#72726d", "#737373", "#5d6279"}, // ink-faint
    {"#e5dcc8", "#d8d8dc", "#dbe0ec", "#dcdcd5", "#ededed", "#dce0ee"}, // rule
    {"#e2d5b8", "#d8d8dc", "#e2d8c0", "#d6d6cf", "#e8e8e8", "#dce0ee"}, // rule-warm
    {"#e8d29c", "#c7c7cc", "#ddcb9f", "#cfc8b2", "#e2e2e2", "#cfd4e6"}, // rule-amber
    {"#c9bea8", "#c7c7cc", "#c3c9d8", "#bfbfb8", "#e0e0e0", "#cfd4e6"}, // leader-dot
    {"#3730a3", "#0066cc", "#26418f", "#005f5f", "#3f4a5c", "#005cc0"}, // indigo
    {"#312e81", "#0050a8", "#1a2f6b", "#004a4a", "#2b3340", "#004ea3"}, // indigo-deep
    {"#b45309", "#a85700", "#9a4f00", "#7d5200", "#6f5d2c", "#9a5600"}, // amber
    {"#92400e", "#8a4700", "#7a3d00", "#5f3e00", "#574728", "#7c4500"}, // amber-deep
    {"#3f6212", "#1d7a37", "#2c6333", "#2a6a2a", "#3f5540", "#1c7a3a"}, // green
    {"#9f1239", "#c4001d", "#b3312a", "#a3242b", "#8a4040", "#c00020"}, // red
}};

// Read with the same role and column as LIGHT, so the rows of both tables must stay in step.
constexpr ColourTable DARK = {{
    {"#17150f", "#000000", "#12151f", "#0c0f0d", "#131313", "#0b0d16"}, // paper
    {"#1d1a13", "#1c1c1e", "#171b28", "#12161a", "#1a1a1a", "#141827"}, // paper-2
    {"#241f16", "#2c2c2e", "#1d2230", "#171c20", "#212121", "#1b2033"}, // paper-3
    {"#1b1811", "#1c1c1e", "#171b28", "#12161a", "#1a1a1a", "#141827"}, // card
    {"#342e22", "#38383a", "#2c3346", "#262d34", "#2b2b2b", "#262c42"}, // card-border
    {"#f2ece0", "#ffffff", "#e8eaf2", "#d7e0d7", "#ededed", "#f2f3f9"}, // ink
    {"#cdc5b6", "#e5e5ea", "#c6ccdd", "#b6c2b6", "#c8c8c8", "#ccd0e0"}, // ink-soft
    {"#a79e8d", "#a0a0a8", "#a3aabf", "#96a296", "#a2a2a2", "#a3a9c0"}, // ink-mute
    {"#8a8171", "#8e8e93", "#939ab0", "#7c887c", "#868686", "#8d93ab"}, // ink-faint
    {"#342e22", "#38383a", "#2a3145", "#242b30", "#2b2b2b", "#262c42"}, // rule
    {"#453c2b", "#38383a", "#2c3346", "#262d34", "#303030", "#2c3350"}, // rule-warm
    {"#5a4a2d", "#48484a", "#463f2c", "#3a3320", "#343434", "#3a3350"}, // rule-amber
    {"#4a4132", "#48484a", "#3a4157", "#333c33", "#343434", "#343b56"}, // leader-dot
    {"#a5b4fc", "#0a84ff", "#9db4ff", "#58d6a0", "#a9b8cc", "#4da2ff"}, // indigo
    {"#c7d2fe", "#5ac8fa", "#bccaff", "#7ee7bb", "#c3cfdd", "#82c0ff"}, // indigo-deep
    {"#fbbf24", "#ff9f0a", "#e0a45f", "#e3b341", "#cbb682", "#ffb35c"}, // amber
    {"#fcd34d", "#ffb340", "#f0bd85", "#f0c869", "#ddcb9f", "#ffc98a"}, // amber-deep
    {"#a3e635", "#30d158", "#8cc98c", "#7ee787", "#a9c2a9", "#5fd98a"}, // green
    {"#fda4af", "#ff453a", "#f0928a", "#ff7b72", "#d9a2a2", "#ff7b8a"}, // red
}};

// Channels run from 0 to 255 but alpha from 0 to 1, as in a style sheet: rgba(0, 99, 204, .9) is
// nine tenths opaque.
QColor rgba(int r, int g, int b, qreal a) {
    return QColor::fromRgbF(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                            static_cast<float>(b) / 255.0f, static_cast<float>(a));
}

// The vertical offset and blur come first because most layers need nothing else. drop(14, 30, c,
// 10, -14) is 10 right, 14 down, blurred by 30 and drawn in by 14.
Shadow drop(qreal dy, qreal blur, QColor color, qreal dx = 0, qreal spread = 0) {
    return Shadow{dx, dy, blur, spread, color, false};
}

// Inset layers are hard-edged: the blur is fixed at 0, and the final true is what tells them from
// the layers drop makes.
Shadow inset(qreal dx, qreal dy, qreal spread, QColor color) {
    return Shadow{dx, dy, 0, spread, color, true};
}

// Both arrays are in column order; an empty Shadows{} keeps the place of a style without a shadow,
// so the later columns do not slide.
struct ShadowRow {
    std::array<Shadows, STYLE_COUNT> light;
    std::array<Shadows, STYLE_COUNT> dark;
};

// Built on the first call and kept, so callers may hold the reference. In the dark only ledger and
// organiser keep a card shadow.
const ShadowRow& cardShadows() {
    static const ShadowRow row{
        {Shadows{drop(1, 1, rgba(80, 50, 10, .02))}, Shadows{drop(1, 2, rgba(0, 0, 0, .05))},
         Shadows{drop(1, 1, rgba(40, 40, 60, .04))}, Shadows{}, Shadows{},
         Shadows{drop(1, 2, rgba(24, 30, 70, .05))}},
        {Shadows{drop(1, 1, rgba(0, 0, 0, .3))}, Shadows{}, Shadows{drop(1, 1, rgba(0, 0, 0, .35))},
         Shadows{}, Shadows{}, Shadows{}},
    };
    return row;
}

// Mono is the one style with no raised shadow in either mode.
const ShadowRow& raisedShadows() {
    static const ShadowRow row{
        {Shadows{drop(2, 8, rgba(80, 50, 10, .05))}, Shadows{drop(2, 10, rgba(0, 0, 0, .07))},
         Shadows{drop(2, 8, rgba(40, 40, 60, .07))}, Shadows{}, Shadows{drop(1, 6, rgba(0, 0, 0, .05))},
         Shadows{drop(2, 12, rgba(24, 30, 70, .08))}},
        {Shadows{drop(2, 8, rgba(0, 0, 0, .4))}, Shadows{drop(2, 10, rgba(0, 0, 0, .5))},
         Shadows{drop(2, 8, rgba(0, 0, 0, .45))}, Shadows{}, Shadows{drop(1, 6, rgba(0, 0, 0, .4))},
         Shadows{drop(2, 14, rgba(0, 0, 0, .5))}},
    };
    return row;
}

// Here every style has a layer in both modes, mono included.
const ShadowRow& floatShadows() {
    static const ShadowRow row{
        {Shadows{drop(8, 30, rgba(60, 40, 10, .12))}, Shadows{drop(12, 40, rgba(0, 0, 0, .16))},
         Shadows{drop(8, 30, rgba(30, 30, 50, .16))}, Shadows{drop(6, 24, rgba(0, 0, 0, .2))},
         Shadows{drop(10, 36, rgba(0, 0, 0, .12))}, Shadows{drop(18, 50, rgba(20, 26, 60, .22))}},
        {Shadows{drop(8, 30, rgba(0, 0, 0, .5))}, Shadows{drop(12, 40, rgba(0, 0, 0, .7))},
         Shadows{drop(8, 30, rgba(0, 0, 0, .6))}, Shadows{drop(6, 24, rgba(0, 0, 0, .6))},
         Shadows{drop(10, 36, rgba(0, 0, 0, .6))}, Shadows{drop(20, 56, rgba(0, 0, 0, .7))}},
    };
    return row;
}

// Shape, label and ornament tokens, the same in light and dark.
struct Shape {
    // SHAPES fills these by position. Swapping two neighbours of the same type would still compile
    // and quietly exchange their values in every style.
    qreal radiusControl, radiusCard, radiusHero;
    qreal labelSize, labelSizeLarge, labelTracking;
    bool labelUppercase;
    int labelWeight;
    LeaderStyle leader;
    bool numerals, rails;
    PaperTexture texture;
};

// Label sizes are in pixels and tracking is a fraction of the size: ledger's .25 at size 10 spaces
// letters by 2.5 px.
constexpr std::array<Shape, STYLE_COUNT> SHAPES = {{
    {2, 3, 4, 10, 11, .25, true, 500, LeaderStyle::Dotted, true, true, PaperTexture::None},      // ledger
    {8, 12, 14, 11, 12, .01, true, 590, LeaderStyle::None, false, false, PaperTexture::None},    // modern
    {2, 2, 3, 10, 11, .09, true, 600, LeaderStyle::Solid, true, true, PaperTexture::RuledLines}, // organiser
    {0, 0, 0, 10, 11, .14, true, 500, LeaderStyle::Dashed, true, true, PaperTexture::None},      // mono
    {4, 6, 6, 11, 12, .02, false, 500, LeaderStyle::None, false, false, PaperTexture::None},     // quiet
    {999, 22, 26, 11, 12, .02, true, 590, LeaderStyle::None, false, false, PaperTexture::TwoGlows}, // glass
}};

// Depends only on light or dark, not on the style, so tokensFor fills it in for every style.
GlassTokens glassTokens(bool dark) {
    GlassTokens g;
    // Shared by both modes. Like the rims below it mixes inset layers with an outer one, which are
    // painted at different moments: the inset ones with the surface, the outer one by its parent.
    const Shadows tintShadow{inset(1, 1, 0, rgba(255, 255, 255, .45)), inset(-1, -1, 0, rgba(0, 0, 0, .18)),
                             drop(14, 30, rgba(24, 30, 70, .5), 10, -14)};
    if (!dark) {
        g.fillFrom = rgba(255, 255, 255, .78);
        g.fillTo = rgba(255, 255, 255, .58);
        g.blur = 22;
        g.saturation = 1.85;
        g.rim = {inset(1, 1, 0, rgba(255, 255, 255, .9)), inset(-1, -1, 0, rgba(30, 40, 90, .06)),
                 inset(0, 0, 1, rgba(255, 255, 255, .35)), drop(1, 2, rgba(24, 30, 70, .05)),
                 drop(14, 36, rgba(24, 30, 70, .28), 10, -14)};
        // Hovering changes only the opacity, from .9 to 1, so the page stops showing through the
        // button.
        g.tint = rgba(0, 99, 204, .9);
        g.tintHover = rgba(0, 99, 204, 1);
        g.onTint = QColor("#ffffff");
    } else {
        g.fillFrom = rgba(58, 66, 98, .62);
        g.fillTo = rgba(30, 36, 58, .5);
        g.blur = 24;
        g.saturation = 1.9;
        g.rim = {inset(1, 1, 0, rgba(255, 255, 255, .22)), inset(-1, -1, 0, rgba(0, 0, 0, .45)),
                 inset(0, 0, 1, rgba(255, 255, 255, .08)), drop(1, 2, rgba(0, 0, 0, .4)),
                 drop(16, 40, rgba(0, 0, 0, .75), 12, -16)};
        g.tint = rgba(77, 162, 255, .9);
        g.tintHover = rgba(77, 162, 255, 1);
        g.onTint = QColor("#04121f");
    }
    g.tintShadow = tintShadow;
    return g;
}

// Both modes place the same two glows at the same sizes; only their colours and strengths differ.
std::vector<Glow> glows(bool dark) {
    return {
        Glow{QSizeF(1100, 680), QPointF(.10, -.12), dark ? rgba(64, 92, 220, .34) : rgba(120, 145, 255, .28),
             .62},
        Glow{QSizeF(900, 620), QPointF(.96, 1.06), dark ? rgba(190, 60, 140, .22) : rgba(255, 140, 190, .2),
             .64},
    };
}

// Compact shrinks twice, through smaller factors and a smaller rem. The first value is 1.5 * 16 =
// 24 px when comfortable and 1.1 * 14 = 15.4 px when compact.
Spacing spacingFor(Density density, qreal rem) {
    if (density == Density::Compact)
        return Spacing{1.1 * rem, 1.25 * rem, 0.3 * rem, 1.5 * rem};
    return Spacing{1.5 * rem, 2 * rem, 0.5 * rem, 3 * rem};
}

// Appends the fallback last, so it is tried after the named families. An empty name or one already
// listed leaves the list as it was.
QStringList withFallback(QStringList families, const QString& fallback) {
    if (!fallback.isEmpty() && !families.contains(fallback))
        families << fallback;
    return families;
}

} // namespace

// The order of each list is the order of preference, and the style hint covers the case where none
// of the families exists. Without Inter and without a system face the list is empty and the hint
// alone decides.
Faces facesFor(StyleChoice style, const FontSet& fonts) {
    const QStringList inter = fonts.inter ? QStringList{"Inter"} : QStringList{};
    const QStringList fraunces = fonts.fraunces ? QStringList{"Fraunces"} : QStringList{};
    // Inter, else the desktop's interface face, else any sans-serif.
    const QStringList interText = withFallback(inter, fonts.systemUi);
    // Fraunces, else Georgia, else any serif.
    const QStringList serifDisplay = fraunces + QStringList{"Georgia"};
    // The desktop's interface face first (SF Pro on a Mac), else Inter.
    const QStringList systemText = withFallback(QStringList{"SF Pro Text"}, fonts.systemUi) + inter;
    const QStringList systemDisplay = withFallback(QStringList{"SF Pro Display"}, fonts.systemUi) + inter;
    const QStringList mono = withFallback(QStringList{"SF Mono", "Menlo", "Consolas"}, fonts.systemMono);

    switch (style) {
    case StyleChoice::Ledger:
        return Faces{interText, QFont::SansSerif, serifDisplay, QFont::Serif, DisplaySlant::AsAsked};
    case StyleChoice::Modern:
    case StyleChoice::Glass:
        return Faces{systemText, QFont::SansSerif, systemDisplay, QFont::SansSerif,
                     DisplaySlant::NeverSlanted};
    case StyleChoice::Organiser:
        return Faces{interText, QFont::SansSerif, serifDisplay, QFont::Serif, DisplaySlant::AlwaysItalic};
    case StyleChoice::Mono:
        return Faces{mono, QFont::Monospace, mono, QFont::Monospace, DisplaySlant::NeverSlanted};
    case StyleChoice::Quiet:
        return Faces{interText, QFont::SansSerif, interText, QFont::SansSerif, DisplaySlant::NeverSlanted};
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // warns about unhandled enumerators points here when a style is added.
    return {};
}

// Factors relative to Base. Small is 0.875, which is 14 px at a rem of 16 and 12.25 px at a rem of
// 14, rounded to 12 when the font is made.
qreal remsOf(TextSize size) {
    switch (size) {
    case TextSize::XSmall:
        return 0.75;
    case TextSize::Small:
        return 0.875;
    case TextSize::Base:
        return 1.0;
    case TextSize::Medium:
        return 1.125;
    case TextSize::Large:
        return 1.375;
    case TextSize::XLarge:
        return 1.75;
    case TextSize::XXLarge:
        return 2.25;
    }
    return 1.0;
}

TextStyle TextStyle::body(TextSize size, ColorRole ink) {
    TextStyle s;
    s.size = size;
    s.ink = ink;
    return s;
}

TextStyle TextStyle::display(TextSize size, ColorRole ink) {
    TextStyle s;
    s.face = Face::Display;
    s.size = size;
    s.ink = ink;
    return s;
}

// No size is set because Tokens::font ignores it for the label faces and takes the style's own
// label size.
TextStyle TextStyle::smallCaps(ColorRole ink) {
    TextStyle s;
    s.face = Face::SmallCaps;
    s.ink = ink;
    return s;
}

TextStyle TextStyle::smallCapsLarge(ColorRole ink) {
    TextStyle s;
    s.face = Face::SmallCapsLarge;
    s.ink = ink;
    s.weight = 600;
    return s;
}

// The italic is a request: the display face's slant decides, so links slant in ledger and
// organiser but stand upright in the other styles. The underline has no ink of its own and is
// drawn by the font.
TextStyle TextStyle::link(TextSize size, ColorRole ink) {
    TextStyle s = display(size, ink);
    s.italic = true;
    s.underline = true;
    return s;
}

// This and the setters below change the object itself and return it for chaining. Copy the result
// of a chain begun on a temporary; a reference to it would dangle after the statement.
TextStyle& TextStyle::inInk(ColorRole role) {
    ink = role;
    return *this;
}

TextStyle& TextStyle::withWeight(int w) {
    weight = w;
    return *this;
}

TextStyle& TextStyle::withItalic(bool on) {
    italic = on;
    return *this;
}

TextStyle& TextStyle::withTabular(bool on) {
    tabular = on;
    return *this;
}

// With its own ink set, the underline is left out of the font and Label draws it as a separate
// line. The font then counts as plain, so the text can still be drawn from remembered glyphs.
TextStyle& TextStyle::withUnderline(ColorRole role) {
    underline = true;
    underlineInk = role;
    underlineInkSet = true;
    return *this;
}

TextStyle& TextStyle::withStrength(qreal s) {
    strength = s;
    return *this;
}

// Zero or less means no override, and the named size applies.
TextStyle& TextStyle::withPixelSize(qreal px) {
    pixelSize = px;
    return *this;
}

// Multiplies the colour's own alpha instead of replacing it, so an already translucent colour
// becomes fainter still.
QColor Tokens::color(ColorRole role, qreal alpha) const {
    QColor c = color(role);
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}

// The share belongs to `a`: 1 gives `a`, 0 gives `b`, and .25 of white over black gives channels
// of .25. Alpha is blended the same way.
QColor Tokens::mix(const QColor& a, const QColor& b, qreal share) {
    const auto blend = [share](float x, float y) { return static_cast<float>(x * share + y * (1 - share)); };
    return QColor::fromRgbF(blend(a.redF(), b.redF()), blend(a.greenF(), b.greenF()),
                            blend(a.blueF(), b.blueF()), blend(a.alphaF(), b.alphaF()));
}

// Grows linearly between window widths of 420 and 880 and is held at the ends. At 650 t is .5, so
// a range of 2.25 to 3.25 gives 2.75 rem.
qreal Tokens::fluid(qreal minRem, qreal maxRem, int windowWidth) const {
    const qreal t = std::clamp((windowWidth - 420.0) / (880.0 - 420.0), 0.0, 1.0);
    return px(minRem + (maxRem - minRem) * t);
}

QFont Tokens::bodyFont(qreal pixelSize, int weight, bool italic) const {
    QFont f;
    f.setFamilies(faces.body);
    f.setStyleHint(faces.bodyHint, QFont::PreferAntialias);
    // Pixel sizes are whole numbers and Qt rejects zero or less, hence the rounding and the floor
    // of 1.
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    return f;
}

QFont Tokens::displayFont(qreal pixelSize, int weight, bool italic) const {
    QFont f;
    f.setFamilies(faces.display);
    f.setStyleHint(faces.displayHint, QFont::PreferAntialias);
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    // The style has the last word over the caller's italic; only AsAsked passes it on.
    switch (faces.slant) {
    case DisplaySlant::AsAsked:
        f.setItalic(italic);
        break;
    case DisplaySlant::AlwaysItalic:
        f.setItalic(true);
        break;
    case DisplaySlant::NeverSlanted:
        f.setItalic(false);
        break;
    }
    return f;
}

QFont Tokens::font(const TextStyle& text) const {
    QFont f;
    switch (text.face) {
    case Face::Body:
        f = bodyFont(text.pixelSize > 0 ? text.pixelSize : px(text.size), text.weight, text.italic);
        break;
    case Face::Display:
        f = displayFont(text.pixelSize > 0 ? text.pixelSize : px(text.size), text.weight, text.italic);
        break;
    // Label faces take size and weight from the tokens, so a text's own size, pixelSize and weight
    // have no effect here; its italic does.
    case Face::SmallCaps:
    case Face::SmallCapsLarge: {
        const bool large = text.face == Face::SmallCapsLarge;
        const qreal size = large ? labelSizeLarge : labelSize;
        f = bodyFont(size, large ? 600 : labelWeight, text.italic);
        // Spacing is worked out from the unrounded label size and set in pixels.
        f.setLetterSpacing(QFont::AbsoluteSpacing, labelTracking * size);
        // Capitals are applied only when drawing. The string keeps its case, and so does the
        // accessible name Label takes from it.
        if (labelUppercase)
            f.setCapitalization(QFont::AllUppercase);
        break;
    }
    }
    // Leaving the underline on here as well would draw two lines when Label paints its coloured
    // one.
    f.setUnderline(text.underline && !text.underlineInkSet);
    return f;
}

// Everything is copied by value, so the result stays valid by itself and can be kept, compared or
// handed to setTokensOf.
Tokens tokensFor(StyleChoice style, bool dark, Density density, const FontSet& fonts) {
    const int s = styleIndex(style);
    const Shape& shape = SHAPES[s];
    Tokens t;
    t.style = style;
    t.dark = dark;
    t.density = density;
    const ColourTable& table = dark ? DARK : LIGHT;
    for (int role = 0; role < COLOR_ROLE_COUNT; ++role)
        t.colors[role] = QColor(table[role][s]);
    t.shadowCard = dark ? cardShadows().dark[s] : cardShadows().light[s];
    t.shadowRaised = dark ? raisedShadows().dark[s] : raisedShadows().light[s];
    t.shadowFloat = dark ? floatShadows().dark[s] : floatShadows().light[s];
    t.radiusControl = shape.radiusControl;
    t.radiusCard = shape.radiusCard;
    t.radiusHero = shape.radiusHero;
    t.labelSize = shape.labelSize;
    t.labelSizeLarge = shape.labelSizeLarge;
    t.labelTracking = shape.labelTracking;
    t.labelUppercase = shape.labelUppercase;
    t.labelWeight = shape.labelWeight;
    t.leader = shape.leader;
    t.numeralDisplay = shape.numerals;
    t.railDisplay = shape.rails;
    t.texture = shape.texture;
    // Other textures leave the glows at their default.
    if (shape.texture == PaperTexture::TwoGlows)
        t.glows = glows(dark);
    t.onDanger = QColor("#ffffff");
    t.topHighlight = QColor(255, 255, 255, dark ? 16 : 150);
    t.glass = style == StyleChoice::Glass;
    t.glassTokens = glassTokens(dark);
    t.faces = facesFor(style, fonts);
    // Has to come before the spacing, whose distances are multiples of it.
    t.rem = density == Density::Compact ? 14 : 16;
    t.spacing = spacingFor(density, t.rem);
    return t;
}

// The same two colours as ledger's paper in LIGHT and DARK, available without building any tokens.
// Change them together.
QColor bootBackground(bool dark) {
    return dark ? QColor("#17150F") : QColor("#F8F4EC");
}

namespace {

// The widgets given tokens of their own. Every measure and paint asks for its tokens, so the
// lookup walks the parents comparing pointers rather than reading a property at each step.
QHash<const QWidget*, std::shared_ptr<const Tokens>>& tokenRoots() {
    static QHash<const QWidget*, std::shared_ptr<const Tokens>> roots;
    return roots;
}

} // namespace

// The property and the map share one copy. Setting tokens again releases the earlier copy, so a
// reference from tokensOf must not be kept across this call. Nothing is repainted here; widgets
// react to the tokens-changed event.
void setTokensOf(QWidget* widget, const Tokens& tokens) {
    auto held = std::make_shared<const Tokens>(tokens);
    widget->setProperty(TOKENS_PROPERTY, QVariant::fromValue(held));
    auto& roots = tokenRoots();
    // Connected only the first time, so repeated calls do not pile up handlers. Without the
    // removal, a later widget allocated at the same address would inherit a dead widget's tokens.
    if (!roots.contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { tokenRoots().remove(widget); });
    roots.insert(widget, std::move(held));
}

// The nearest ancestor with tokens wins, starting with the widget itself. A null widget, or one
// under no such ancestor, gets the fallback.
const Tokens& tokensOf(const QWidget* widget) {
    const auto& roots = tokenRoots();
    if (!roots.isEmpty())
        for (const QWidget* w = widget; w; w = w->parentWidget())
            if (const auto it = roots.constFind(w); it != roots.constEnd())
                return **it;
    // Built once, when first needed. A widget measured before it joins its window sees these
    // values, which is why TokenWidget measures again on a change of parent and on polishing.
    static const Tokens fallback =
        tokensFor(StyleChoice::Ledger, false, Density::Comfortable, FontSet{true, true, {}, {}});
    return fallback;
}

} // namespace hourglen::ui
