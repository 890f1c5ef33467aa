/*
 * Keeps the views in a map from name to builder, and lays out the bare page they open over. main
 * has the map filled through add() first, then reads it with find() or describe(). plainPage()
 * puts a page in the window, and scrollingContent() then gives that page its layout and scroll
 * area, so it can be called once per page.
 */
#include "SnapshotRegistry.h"

#include "ui/kit/FocusRing.h"
#include "ui/look/Page.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace hourglen::ui::snapshot {

void SnapshotRegistry::add(const QString& name, SnapshotView view) {
    // A name added twice keeps the later view.
    m_views[name] = std::move(view);
}

const SnapshotView* SnapshotRegistry::find(const QString& name) const {
    const auto it = m_views.find(name);
    // The pointer leads into the map, so it is good while the registry lives.
    return it == m_views.end() ? nullptr : &it->second;
}

QStringList SnapshotRegistry::describe() const {
    QStringList lines;
    for (const auto& [name, view] : m_views)
        lines << QStringLiteral("%1  %2").arg(name, -16).arg(view.description);
    return lines;
}

Page* plainPage(QWidget* window) {
    auto* page = new Page(window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    new FocusRing(page);
    return page;
}

Box* scrollingContent(Page* page) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(scroll);
    auto* content = new Box;
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    // Tells the page how far its content has scrolled; the page is the context, so the link ends
    // with it.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, page,
                     [page](int value) { page->setRuleOffset(value); });
    return content;
}

} // namespace hourglen::ui::snapshot
