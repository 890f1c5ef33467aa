#pragma once

#include "ui/kit/Button.h"
#include "ui/look/Icons.h"

#include "domain/types.h"

#include <algorithm>
#include <map>
#include <vector>

namespace hourglen::ui {

// What the project list and the entry list share: the rows' fading controls, and where
// the focus goes when a row leaves.

inline Button* fadeControl(Icon icon, const QString& spoken) {
    auto* b = new Button(ButtonKind::Fade);
    b->setGlyph(icon);
    b->setAccessibleName(spoken);
    b->setToolTip(spoken);
    return b;
}

/// The row that takes the place of `gone` in `before` once only `after` is left: the next
/// one that stays, else the one before it; none when nothing stays.
template <class Row>
const Row* rowInPlaceOf(const Id& gone, const std::vector<Id>& before, const std::vector<Id>& after,
                        const std::map<Id, Row>& rows) {
    const auto stays = [&](const Id& id) { return std::find(after.begin(), after.end(), id) != after.end(); };
    const auto at = std::find(before.begin(), before.end(), gone);
    for (auto it = at == before.end() ? at : std::next(at); it != before.end(); ++it)
        if (stays(*it) && rows.count(*it))
            return &rows.at(*it);
    for (auto it = at; it != before.begin();)
        if (--it; stays(*it) && rows.count(*it))
            return &rows.at(*it);
    return nullptr;
}

} // namespace hourglen::ui
