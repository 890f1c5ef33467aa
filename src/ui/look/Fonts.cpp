#include "Fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

namespace hourglen::ui {

namespace {

// Generic names the font configuration hands out when the desktop names no face of its own;
// they are no one's interface face, so the styles skip to their next choice.
bool isGenericAlias(const QString& family) {
    static const QStringList generic{"Sans Serif", "sans-serif", "Sans",      "Serif",
                                     "serif",      "monospace",  "Monospace", "system-ui"};
    return family.isEmpty() || generic.contains(family, Qt::CaseInsensitive);
}

QString desktopFace(QFontDatabase::SystemFont which) {
    const QString family = QFontDatabase::systemFont(which).family();
    return isGenericAlias(family) ? QString() : family;
}

} // namespace

QStringList bundledFontFiles() {
    QStringList files;
    for (const QString& dir : {QStringLiteral(":/fonts/inter"), QStringLiteral(":/fonts/fraunces")})
        for (const QFileInfo& info :
             QDir(dir).entryInfoList({"*.otf", "*.ttf", "*.woff2"}, QDir::Files, QDir::Name))
            files << info.filePath();
    return files;
}

FontSet loadFonts(const QStringList& files) {
    FontSet set;
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        const QString name = QFileInfo(file).completeBaseName().toLower();
        const bool regular = name.endsWith("-regular") || name.endsWith("-400-normal");
        if (regular && families.contains("Inter"))
            set.inter = true;
        if (regular && families.contains("Fraunces"))
            set.fraunces = true;
    }
    set.systemUi = desktopFace(QFontDatabase::GeneralFont);
    set.systemMono = desktopFace(QFontDatabase::FixedFont);
    return set;
}

const FontSet& bundledFonts() {
    static const FontSet set = [] {
        FontSet loaded = loadFonts(bundledFontFiles());
        loaded.inter = loaded.inter || QFontDatabase::hasFamily("Inter");
        loaded.fraunces = loaded.fraunces || QFontDatabase::hasFamily("Fraunces");
        return loaded;
    }();
    return set;
}

} // namespace hourglen::ui
