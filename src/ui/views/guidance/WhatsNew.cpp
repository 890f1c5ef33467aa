/*
 * Turns changelog text into a sheet of release notes. The text passes one way, once, while the
 * sheet is being built: parseChangelog() reads it line by line into releases, blocks and items,
 * shownReleases() drops what is not released yet, and releaseView() builds the widgets for each
 * release left. Within a release, splitReleaseTitle() parts the version from its caption, and each
 * item becomes a NoteItem, which splits its marks into runs with noteRuns() and lays them out
 * itself. bundledChangelog() reads such a text from the program's resources.
 */
#include "WhatsNew.h"

#include "ui/kit/Primitives.h"
#include "ui/kit/SheetParts.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace hourglen::ui {

namespace {

const QString EM_SEPARATOR = QStringLiteral(" — ");

// Leaves the start of the line alone, because two leading spaces mark a continued item. A carriage
// return at the end goes too, and a line of spaces becomes empty, so it is not taken for a
// continuation.
QString trimmedEnd(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

// A line that is entirely a bold label, "**New**", gives the label.
std::optional<QString> boldLabel(const QString& trimmed) {
    // No star may stand inside the label, so "**New** and **Fixed**" is not one.
    static const QRegularExpression label(QStringLiteral("^\\*\\*([^*]+)\\*\\*$"));
    const auto match = label.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// One item of a release: a "· " that is not spoken, then the text with a hanging indent,
// **strong** runs in medium weight and full ink, `code` in the code face, extra small.
class NoteItem : public TokenWidget {
public:
    explicit NoteItem(const QString& item, QWidget* parent = nullptr)
        : TokenWidget(parent)
        , m_runs(noteRuns(item)) {
        // The accessible name is the runs without their marks: "Press **Enter**" is spoken as
        // "Press Enter".
        QString spoken;
        for (const NoteRun& run : m_runs)
            spoken += run.text;
        setAccessibleName(spoken);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Uses the same layOut() as painting, so the height asked for fits the lines drawn; rounding
    // up keeps the last one from being cut.
    int heightForWidth(int width) const override {
        QTextLayout layout;
        return qCeil(layOut(layout, width));
    }
    QSize sizeHint() const override {
        const int w = qRound(tokens().px(28));
        return {w, heightForWidth(w)};
    }
    // One line high at least: the layout asks heightForWidth for the real height.
    QSize minimumSizeHint() const override {
        return {qRound(tokens().px(6)),
                qCeil(QFontMetricsF(tokens().font(TextStyle::body(TextSize::Small))).height())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tokens& t = tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QTextLayout layout;
        layOut(layout, width());
        const QFont body = t.font(TextStyle::body(TextSize::Small, ColorRole::InkSoft));
        painter.setFont(body);
        painter.setPen(t.color(ColorRole::InkSoft));
        const QFontMetricsF fm(body);
        // drawText() takes a baseline, so the mark is set at the first line's ascent to stand
        // level with its words.
        if (layout.lineCount() > 0)
            painter.drawText(QPointF(0, layout.lineAt(0).y() + layout.lineAt(0).ascent()),
                             QStringLiteral("·"));
        layout.draw(&painter, QPointF(indent(), 0));
    }

private:
    qreal indent() const {
        return QFontMetricsF(tokens().font(TextStyle::body(TextSize::Small)))
            .horizontalAdvance(QStringLiteral("· "));
    }

    qreal layOut(QTextLayout& layout, int width) const {
        const Tokens& t = tokens();
        const QFont body = t.font(TextStyle::body(TextSize::Small, ColorRole::InkSoft));
        QString text;
        QList<QTextLayout::FormatRange> formats;
        for (const NoteRun& run : m_runs) {
            QTextLayout::FormatRange range;
            // A range is placed by its offset in the joined text, so it is taken before the run is
            // appended: "Use " and "Tab" give start 0, length 4 and start 4, length 3.
            range.start = int(text.size());
            range.length = int(run.text.size());
            switch (run.kind) {
            case NoteRun::Kind::Plain:
                range.format.setForeground(t.color(ColorRole::InkSoft));
                break;
            case NoteRun::Kind::Strong:
                range.format.setFontWeight(500);
                range.format.setForeground(t.color(ColorRole::Ink));
                break;
            case NoteRun::Kind::Code: {
                QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                code.setPixelSize(qRound(t.px(TextSize::XSmall)));
                range.format.setFont(code, QTextCharFormat::FontPropertiesAll);
                range.format.setForeground(t.color(ColorRole::InkSoft));
                break;
            }
            }
            text += run.text;
            formats.append(range);
        }
        layout.setText(text);
        layout.setFont(body);
        layout.setFormats(formats);
        QTextOption option;
        // Lets a word or path longer than the line break inside instead of running out of the
        // widget.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        // The text has the width left beside the mark, kept at 1 or more for a very narrow widget.
        const qreal lineWidth = std::max<qreal>(1, width - indent());
        qreal y = 0;
        const qreal leading = QFontMetricsF(body).leading();
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, y));
            // A QTextLine's height leaves out the leading by default, so it is added by hand.
            y += line.height() + leading;
        }
        layout.endLayout();
        return std::max(y, QFontMetricsF(body).height());
    }

    QList<NoteRun> m_runs;
};

// The version is compared after the title is split, and parseChangelog() has taken off a leading
// v, so running must come without one: "v1.4.0 — Autumn" is marked when running is "1.4.0".
QWidget* releaseView(const Release& release, const QString& running) {
    auto* box = new Column(0.3);
    const ReleaseHeading heading = splitReleaseTitle(release.title);
    auto* head = new Row;
    head->row()->addWidget(new Label(heading.version, TextStyle::display(TextSize::Large)));
    if (heading.version == running) {
        head->row()->addSpacing(10);
        head->row()->addWidget(
            new Label(QStringLiteral("this version"), TextStyle::smallCaps(ColorRole::InkMute)));
    }
    head->row()->addStretch();
    box->add(head);
    if (!heading.rest.isEmpty())
        box->add(
            paragraph(heading.rest, TextStyle::display(TextSize::Small, ColorRole::InkMute).withItalic()));
    for (const ReleaseBlock& block : release.blocks) {
        box->addGap(0.35);
        if (!block.label.isEmpty())
            box->add(new Label(block.label, TextStyle::smallCaps(ColorRole::InkMute)));
        for (const QString& item : block.items)
            box->add(new NoteItem(item));
    }
    return box;
}

} // namespace

// Keeps at most one release and one block open, and files each when the next begins or the text
// ends. Items before the first "## " heading have no release to go to and are dropped. A release
// without any blocks is still kept.
QList<Release> parseChangelog(const QString& text) {
    QList<Release> releases;
    std::optional<Release> release;
    std::optional<ReleaseBlock> block;
    const auto closeBlock = [&] {
        // A label with no items under it leaves nothing behind.
        if (block && release && !block->items.isEmpty())
            release->blocks.append(*block);
        block.reset();
    };
    const auto closeRelease = [&] {
        // The block goes first, as it is filed into the release that is about to be closed.
        closeBlock();
        if (release)
            releases.append(*release);
        release.reset();
    };
    for (const QString& raw : text.split(u'\n')) {
        const QString line = trimmedEnd(raw);
        const QString trimmed = line.trimmed();
        if (line.startsWith(QStringLiteral("## "))) {
            closeRelease();
            QString title = line.mid(3).trimmed();
            if (title.startsWith(u'v'))
                title = title.mid(1).trimmed();
            release = Release{title, {}};
            continue;
        }
        if (const auto label = boldLabel(trimmed)) {
            closeBlock();
            block = ReleaseBlock{*label, {}};
            continue;
        }
        if (line.startsWith(QStringLiteral("- "))) {
            // Items that follow a heading directly go into a block without a label.
            if (!block)
                block = ReleaseBlock{};
            block->items.append(line.mid(2).trimmed());
            continue;
        }
        // A wrapped item is joined with one space: "- Faster" and then "  start-up" give "Faster
        // start-up". A blank line does not close the block, so an indented line after one still
        // joins the last item.
        if (line.startsWith(QStringLiteral("  ")) && block && !block->items.isEmpty()) {
            block->items.last() += u' ' + trimmed;
            continue;
        }
        if (trimmed.isEmpty() || line.startsWith(QStringLiteral("# ")))
            continue;
        // A stray line: a block of its own inside a release with no block open, else dropped.
        if (release && !block)
            block = ReleaseBlock{{}, {trimmed}};
    }
    closeRelease();
    return releases;
}

// Splits at the first separator and leaves later ones in the rest: "1.2.0 — Spring — big" gives
// "1.2.0" and "Spring — big". Without a separator the whole title is the version.
ReleaseHeading splitReleaseTitle(const QString& title) {
    const qsizetype at = title.indexOf(EM_SEPARATOR);
    if (at < 0)
        return {title, {}};
    const QStringList rest = title.mid(at + EM_SEPARATOR.size()).split(EM_SEPARATOR);
    return {title.left(at), rest.join(EM_SEPARATOR)};
}

QList<Release> shownReleases(const QList<Release>& releases) {
    QList<Release> shown;
    for (const Release& r : releases)
        if (!r.title.startsWith(QStringLiteral("unreleased"), Qt::CaseInsensitive))
            shown.append(r);
    return shown;
}

// In "Press **Enter** now", the opening mark at 6 finds its close at 13, so "Press " is flushed,
// the 5 letters from 8 become a strong run, and reading goes on at 15. Marks that are unclosed or
// enclose nothing stay as plain text. Marks do not nest: a backtick inside a strong run is kept as
// a character.
QList<NoteRun> noteRuns(const QString& item) {
    QList<NoteRun> runs;
    QString plain;
    const auto flush = [&] {
        if (!plain.isEmpty())
            runs.append({NoteRun::Kind::Plain, plain});
        plain.clear();
    };
    qsizetype i = 0;
    while (i < item.size()) {
        if (item.mid(i, 2) == QStringLiteral("**")) {
            const qsizetype end = item.indexOf(QStringLiteral("**"), i + 2);
            if (end > i + 2) {
                flush();
                runs.append({NoteRun::Kind::Strong, item.mid(i + 2, end - i - 2)});
                i = end + 2;
                continue;
            }
        } else if (item.at(i) == u'`') {
            const qsizetype end = item.indexOf(u'`', i + 1);
            if (end > i + 1) {
                flush();
                runs.append({NoteRun::Kind::Code, item.mid(i + 1, end - i - 1)});
                i = end + 1;
                continue;
            }
        }
        plain += item.at(i);
        ++i;
    }
    flush();
    return runs;
}

// Gives an empty string if the resource cannot be opened, which parses to no releases and so to a
// sheet with an empty body.
QString bundledChangelog() {
    QFile file(QStringLiteral(":/CHANGELOG.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

WhatsNew::WhatsNew(const QString& version, QWidget* host, const QString& notes)
    : Sheet(QStringLiteral("What's new"), host)
    , m_done(new Button(ButtonKind::Primary, QStringLiteral("Done"))) {
    m_done->setObjectName(QStringLiteral("doneButton"));
    auto* body = new Column(1);
    bool first = true;
    for (const Release& release : shownReleases(parseChangelog(notes))) {
        // Rules go between releases, so there is none above the first one shown.
        if (!first)
            body->add(new Rule);
        first = false;
        body->add(releaseView(release, version));
    }
    setBody(body);
    addFooterButton(m_done);
    // "Done" asks to close, as the close mark does.
    connect(m_done, &QAbstractButton::clicked, this, [this] { emit closeRequested(CloseReason::CloseMark); });
}

} // namespace hourglen::ui
