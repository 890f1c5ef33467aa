#include "Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QThread>

#include <memory>
#include <utility>
#include <vector>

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

// A font file and the id adding it gave (-1 when it was refused).
using Added = std::vector<std::pair<QString, int>>;

void addFiles(const QStringList& files, Added& added) {
    for (const QString& file : files)
        added.emplace_back(file, QFontDatabase::addApplicationFont(file));
}

FontSet setOf(const Added& added) {
    FontSet set;
    for (const auto& [file, id] : added) {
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

// The bundled files, all but the last added on a thread of their own. The font database is
// shared and guarded, but each thread keeps its own cache of matched faces, cleared only by
// a file added on that thread: the last file is added on the GUI thread once the others are
// in, so that nothing it matched before then outlives the load.
struct BundledLoad {
    QStringList files;
    Added added;
    std::unique_ptr<QThread> thread;
};

BundledLoad& bundledLoad() {
    static BundledLoad load;
    return load;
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
    Added added;
    addFiles(files, added);
    return setOf(added);
}

void startLoadingBundledFonts() {
    BundledLoad& load = bundledLoad();
    if (load.thread)
        return;
    load.files = bundledFontFiles();
    // A program that ends before asking for the faces still lets the load finish first.
    qAddPostRoutine([] { bundledLoad().thread->wait(); });
    load.thread.reset(
        QThread::create([&load] { addFiles(load.files.mid(0, load.files.size() - 1), load.added); }));
    load.thread->start();
}

const FontSet& bundledFonts() {
    static const FontSet set = [] {
        startLoadingBundledFonts();
        BundledLoad& load = bundledLoad();
        load.thread->wait();
        addFiles(load.files.mid(load.files.size() - 1), load.added);
        FontSet loaded = setOf(load.added);
        loaded.inter = loaded.inter || QFontDatabase::hasFamily("Inter");
        loaded.fraunces = loaded.fraunces || QFontDatabase::hasFamily("Fraunces");
        return loaded;
    }();
    return set;
}

} // namespace hourglen::ui
