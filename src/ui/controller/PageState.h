#pragma once

#include "ui/viewmodels/Derived.h"

#include "domain/types.h"

#include <QString>

#include <map>
#include <optional>

namespace hourglen::ui {

/// What the window shows besides the ledger; held in memory and lost when the program ends.
struct PageState {
    Period view = Period::Today; ///< the totals' period, also named in the masthead
    std::map<Id, bool> expanded; ///< project rows showing their tasks
    std::optional<QString> notice;
};

} // namespace hourglen::ui
