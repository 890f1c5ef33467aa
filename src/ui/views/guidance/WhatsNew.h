#pragma once

#include "ui/kit/Sheet.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace hourglen::ui {

/// A block of a release: its label ("New", "Fixed"; empty for none) and its items.
struct ReleaseBlock {
    QString label;
    QStringList items;

    bool operator==(const ReleaseBlock&) const = default;
};

/// One release of the notes: its heading's title and its blocks.
struct Release {
    QString title;
    QList<ReleaseBlock> blocks;

    bool operator==(const Release&) const = default;
};

/// Reads the release notes: "## " releases, "**Label**" blocks, "- " items continued on
/// lines indented by two spaces, and a stray line as an unlabelled one-item block when no
/// block is open. The "# " title and blank lines are skipped.
QList<Release> parseChangelog(const QString& text);

/// A release title split at its first " — ": the version, and the rest ("1 November · Something").
struct ReleaseHeading {
    QString version;
    QString rest;
};
ReleaseHeading splitReleaseTitle(const QString& title);

/// The releases shown: all but those whose title begins "unreleased", in any case.
QList<Release> shownReleases(const QList<Release>& releases);

/// A run of an item's text: plain, **strong** or `code`.
struct NoteRun {
    enum class Kind { Plain, Strong, Code };
    Kind kind = Kind::Plain;
    QString text;

    bool operator==(const NoteRun&) const = default;
};
/// An item's runs; nothing but double asterisks and backquotes is interpreted.
QList<NoteRun> noteRuns(const QString& item);

/// The release notes that come with the program.
QString bundledChangelog();

/// "What's new": every release of the notes, newest first, the running version marked.
class WhatsNew : public Sheet {
    Q_OBJECT
public:
    /// `notes` defaults to the bundled release notes.
    WhatsNew(const QString& version, QWidget* host, const QString& notes = bundledChangelog());

private:
    Button* m_done;
};

} // namespace hourglen::ui
