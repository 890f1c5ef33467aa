#pragma once

#include "Tokens.h"

#include <QStringList>

namespace hourglen::ui {

// The two bundled type faces, Inter (text) and Fraunces (display), ship inside the program
// so that it draws the same with no network; the styles fall back when one fails to load.

/// The resource paths of every bundled font file.
QStringList bundledFontFiles();

/// Adds font files to the application and reports which of the two faces now draw, with
/// the desktop's own interface and monospace faces for the fallbacks. A face counts as
/// loaded when the file of its regular upright weight was accepted.
FontSet loadFonts(const QStringList& files);

/// Starts adding the bundled faces on a thread of their own (needs a QGuiApplication), so
/// that the program's other start-up work runs beside it; bundledFonts() waits for it.
void startLoadingBundledFonts();

/// Loads the bundled faces on the first call (needs a QGuiApplication), or waits for the load
/// startLoadingBundledFonts() began, and returns what loaded; later calls return the same
/// answer. A face the desktop already has installed counts as present even if its bundled
/// copy failed.
const FontSet& bundledFonts();

} // namespace hourglen::ui
