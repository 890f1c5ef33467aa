#pragma once

#include "domain/types.h"
#include "ui/look/Appearance.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QWidget;

namespace hourglen::ui {
class Box;
class Page;
} // namespace hourglen::ui

namespace hourglen::ui::snapshot {

/// Everything a renderable view is given.
struct SnapshotContext {
    Db db;                 ///< the ledger: the file given, else the built-in fixture
    Millis now = 0;        ///< the fixed current moment
    AppearanceChoice look; ///< style, theme and density asked for
    bool dark = false;     ///< whether the dark tokens apply
    Tokens tokens;         ///< the tokens already applied to the window
    QSize size;            ///< the window's size (height may be grown by `fitHeight`)
    QStringList arguments; ///< what followed the view's name (a sheet's name, ...)
};

/// A renderable view: fills `window` (already sized, with the tokens applied) and returns
/// the scrolled content, whose full height (at the window's width) the window takes when
/// the height is "auto", or null to keep the window's height. Setting `error` refuses to
/// render.
struct SnapshotView {
    QString description;
    std::function<QWidget*(QWidget* window, const SnapshotContext& context, QString* error)> build;
};

/// The views `hourglen-snapshot --view NAME` can render.
class SnapshotRegistry {
public:
    void add(const QString& name, SnapshotView view);
    const SnapshotView* find(const QString& name) const;
    /// "name  description" lines, for --list.
    QStringList describe() const;

private:
    std::map<QString, SnapshotView> m_views;
};

/// The primitives' gallery: "gallery" and "gallery-sheet [delete|tall]".
void registerGalleryViews(SnapshotRegistry& registry);

/// The real window: "main [check|gap] [notice] [expand]" and "sheet NAME".
void registerMainViews(SnapshotRegistry& registry);

/// A plain page filling `window`, with the focus ring, for a view or a sheet to open over.
Page* plainPage(QWidget* window);
/// The content of a page that scrolls over a background that stays put.
Box* scrollingContent(Page* page);

/// A small ledger to render when no file is given: three projects, tasks and today's entries.
Db fixtureLedger(Millis now);

} // namespace hourglen::ui::snapshot
