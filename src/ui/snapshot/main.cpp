// hourglen-snapshot: renders a view offscreen to a PNG at a given size, style, theme and
// density, so every look can be checked without a desktop.

#include "SnapshotRegistry.h"

#include "domain/document.h"
#include "domain/time.h"
#include "ui/look/Appearance.h"
#include "ui/look/Fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextStream>
#include <QWidget>

#include <cstdio>

using namespace hourglen;
using namespace hourglen::ui;
using namespace hourglen::ui::snapshot;

namespace hourglen::ui::snapshot {
/// The settings, transfer and guidance sheets, the walkthrough and the update banner.
void registerSettingsViews(SnapshotRegistry& registry);
} // namespace hourglen::ui::snapshot

namespace hourglen::ui::snapshot {
/// The entry editor, Add time, the plan, the widget, the away card and the analysis sheet.
void registerEditorViews(SnapshotRegistry& registry);
} // namespace hourglen::ui::snapshot

namespace {

// Returns the exit status, so that main can write `return fail(...)`. The message goes to stderr,
// which leaves stdout to the results.
int fail(const QString& message) {
    std::fprintf(stderr, "hourglen-snapshot: %s\n", qPrintable(message));
    return 2;
}

// Accepts the one form that --now documents: "2026-10-08T14:30" becomes 2026, 10, 8, 14 and 30,
// read as local time. A text with seconds or a missing zero does not match and gives nullopt.
std::optional<Millis> parseNow(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return fromLocal(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                     match.captured(4).toInt(), match.captured(5).toInt());
}

} // namespace

int main(int argc, char* argv[]) {
    // Has to come before the QApplication, which picks its platform plugin as it is constructed. A
    // platform already set in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt would take --style for its own widget style; our options are read from the copy.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Qt sees a count of 1, the program name alone. QApplication keeps a reference to this
    // variable, so it must live as long as `app`.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("hourglen-snapshot"));
    // Fusion is drawn by Qt itself, so the pictures do not depend on the desktop's native style.
    QApplication::setStyle(QStringLiteral("Fusion"));

    SnapshotRegistry registry;
    registerGalleryViews(registry);
    registerMainViews(registry);
    registerEditorViews(registry);
    registerSettingsViews(registry);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a view of Hourglen to a PNG, offscreen."));
    parser.addHelpOption();
    const QCommandLineOption view({"v", "view"}, "The view to render (see --list).", "name", "gallery");
    const QCommandLineOption width({"W", "width"}, "Window width in pixels.", "px", "880");
    const QCommandLineOption height({"H", "height"}, "Window height in pixels, or auto to fit.", "px",
                                    "auto");
    const QCommandLineOption style("style", "ledger, modern, organiser, mono, quiet or glass.", "style",
                                   "ledger");
    const QCommandLineOption theme("theme", "light or dark.", "theme", "light");
    const QCommandLineOption density("density", "comfortable or compact.", "density", "comfortable");
    const QCommandLineOption ledger("ledger", "A stored ledger (JSON) to load instead of the fixture.",
                                    "file");
    const QCommandLineOption now("now", "The fixed current moment, local time.", "YYYY-MM-DDTHH:MM",
                                 "2026-10-08T14:30");
    const QCommandLineOption out({"o", "out"}, "The PNG to write.", "file", "snapshot.png");
    const QCommandLineOption crop("crop", "Keep only this part of the window.", "x,y,w,h");
    const QCommandLineOption zoom("zoom", "Enlarge the picture, for looking closely.", "factor", "1");
    const QCommandLineOption dump("write-fixture", "Write the built-in ledger to a file and exit.", "file");
    const QCommandLineOption list("list", "List the views and exit.");
    const QCommandLineOption noFonts("without-bundled-fonts",
                                     "Render as if the bundled faces failed to load.");
    for (const auto& option :
         {view, width, height, style, theme, density, ledger, now, out, crop, zoom, dump, list, noFonts})
        parser.addOption(option);
    parser.addPositionalArgument("arguments", "Arguments of the view (a sheet's name, ...).",
                                 "[arguments...]");
    // Handles --help and unknown options by itself, ending the program there. It is given the
    // copy, since Qt's own list holds only the program name.
    parser.process(arguments);

    if (parser.isSet(list)) {
        QTextStream(stdout) << registry.describe().join('\n') << '\n';
        return 0;
    }
    const SnapshotView* chosen = registry.find(parser.value(view));
    if (!chosen)
        return fail(QStringLiteral("no such view: %1 (try --list)").arg(parser.value(view)));

    SnapshotContext context;
    const auto styleChoice = styleChoiceFrom(parser.value(style).toStdString());
    const auto themeChoice = themeChoiceFrom(parser.value(theme).toStdString());
    const auto densityChoice = densityFrom(parser.value(density).toStdString());
    // "system" is a known theme but is refused: `dark` below is set by comparing with Dark alone,
    // so it would quietly come out as light.
    if (!styleChoice || !themeChoice || !densityChoice || *themeChoice == ThemeChoice::System)
        return fail(QStringLiteral("unknown style, theme or density"));
    const auto moment = parseNow(parser.value(now));
    if (!moment)
        return fail(QStringLiteral("--now wants YYYY-MM-DDTHH:MM"));
    context.now = *moment;
    bool ok = false;
    const int w = parser.value(width).toInt(&ok);
    if (!ok || w < 200)
        return fail(QStringLiteral("--width wants a number of pixels"));
    // With "auto", 1000 is a provisional height for the first layout. It stays as the final one
    // when the view returns no content to fit.
    const bool fit = parser.value(height) == QStringLiteral("auto");
    const int h = fit ? 1000 : parser.value(height).toInt(&ok);
    if (!fit && (!ok || h < 200))
        return fail(QStringLiteral("--height wants a number of pixels or auto"));
    context.size = QSize(w, h);
    context.arguments = parser.positionalArguments();

    // Comes before --ledger is looked at, so it writes the fixture even when both are given. The
    // fixture is made for --now, so its contents move with that moment.
    if (parser.isSet(dump)) {
        QFile file(parser.value(dump));
        const std::string text = serializeDatabase(*fixtureLedger(context.now));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            return fail(QStringLiteral("cannot write %1").arg(file.fileName()));
        return 0;
    }
    if (parser.isSet(ledger)) {
        QFile file(parser.value(ledger));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        // The parser gets a view into these bytes, so `text` has to stay alive during the call.
        const QByteArray text = file.readAll();
        ParsedDatabase parsed = parseDatabase(std::string_view(text.constData(), text.size()), context.now);
        if (!parsed.db)
            return fail(QStringLiteral("%1 is not a ledger").arg(file.fileName()));
        context.db = parsed.db;
    } else {
        context.db = fixtureLedger(context.now);
    }

    FontSet fonts = bundledFonts();
    // The faces are loaded all the same; clearing the flags makes chooseTokens() choose as if they
    // were missing.
    if (parser.isSet(noFonts))
        fonts.inter = fonts.fraunces = false;
    context.look = AppearanceChoice{*themeChoice, *styleChoice, *densityChoice, false};
    context.dark = *themeChoice == ThemeChoice::Dark;
    // Snapshots show the resting state: every motion completes at once.
    context.tokens = chooseTokens(context.look, context.dark, fonts, true);

    // Declared after `app`, `registry` and `context`, so it is destroyed before them, as a widget
    // must be gone before its QApplication. The attribute below lets show() run the layouts
    // without putting a window on the screen.
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(context.size);
    applyAppearance(&window, context.look, context.tokens);
    QString error;
    QWidget* grows = chosen->build(&window, context, &error);
    if (!error.isEmpty())
        return fail(error);
    // Applied a second time because the view's widgets did not exist at the first call, which was
    // there for build() to start from.
    applyAppearance(&window, context.look, context.tokens);
    window.show();
    QApplication::processEvents();
    if (fit && grows) {
        // Content whose height depends on its width, such as wrapped text, is asked for its height
        // at `w`; other content gives its size hint. A result under 200 is raised to 200, the
        // least height that --height accepts.
        const int needed = grows->hasHeightForWidth() ? grows->heightForWidth(w) : grows->sizeHint().height();
        window.resize(w, std::max(needed, 200));
        QApplication::processEvents();
        // Whatever the estimate missed, the scroll area knows: grow until nothing scrolls.
        for (QWidget* w2 = grows->parentWidget(); w2; w2 = w2->parentWidget()) {
            auto* scroll = qobject_cast<QScrollArea*>(w2);
            if (!scroll)
                continue;
            // The scroll bar's maximum is the number of pixels that do not fit: at a height of 640
            // with a maximum of 30, the window grows to 670. The new size can change the layout,
            // so it looks again, at most four times. Only the nearest scroll area around the
            // content is treated.
            for (int i = 0; i < 4 && scroll->verticalScrollBar()->maximum() > 0; ++i) {
                window.resize(window.width(), window.height() + scroll->verticalScrollBar()->maximum());
                QApplication::processEvents();
            }
            break;
        }
    }
    // Handling one event can post others, such as a layout request after a resize, so a few rounds
    // are run before the picture is taken.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    QPixmap picture = window.grab();
    // Cropping comes before zooming, so its numbers are pixels of the window at its own size:
    // 0,0,100,50 with a zoom of 3 gives a picture of 300 by 150.
    if (parser.isSet(crop)) {
        const QStringList parts = parser.value(crop).split(',');
        if (parts.size() != 4)
            return fail(QStringLiteral("--crop wants x,y,w,h"));
        picture = picture.copy(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    }
    // Text that is not a whole number reads as 0, and a factor below 2 leaves the picture as it
    // is. The fast transformation repeats pixels without blending them, so edges can be examined.
    const int factor = parser.value(zoom).toInt();
    if (factor > 1)
        picture = picture.scaled(picture.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString path = parser.value(out);
    if (!picture.save(path, "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(path));
    // The size printed is the window's, before any crop or zoom, which tells the caller what
    // height "auto" settled on.
    QTextStream(stdout) << path << ' ' << window.width() << 'x' << window.height() << '\n';
    return 0;
}
