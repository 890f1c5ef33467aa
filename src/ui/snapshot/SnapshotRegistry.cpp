#include "SnapshotRegistry.h"

namespace hourglen::ui::snapshot {

void SnapshotRegistry::add(const QString& name, SnapshotView view) {
    m_views[name] = std::move(view);
}

const SnapshotView* SnapshotRegistry::find(const QString& name) const {
    const auto it = m_views.find(name);
    return it == m_views.end() ? nullptr : &it->second;
}

QStringList SnapshotRegistry::describe() const {
    QStringList lines;
    for (const auto& [name, view] : m_views)
        lines << QStringLiteral("%1  %2").arg(name, -16).arg(view.description);
    return lines;
}

} // namespace hourglen::ui::snapshot
