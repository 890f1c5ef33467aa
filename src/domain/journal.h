#pragma once

#include "types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// A change to the ledger as one small row, so that a save writes what changed rather than
// the whole document. Each list that differs is one run of records replaced: where the run
// ends, counted from the end of the list (so a row written over the newest part of a list
// applies to the whole list too), the ids it held and the records that replace it. The
// document's other members (settings, times, members this version does not know) come
// whole when any of them changed, or else only the time of the change.

/// The most records one row removes and inserts; a bigger change writes the whole document.
inline constexpr std::size_t JOURNAL_ROW_MAX_RECORDS = 1000;

/// The change from `before` to `after` as one row of compact JSON, or nothing when it is
/// better stored as a whole document: too many records changed, or list elements that
/// could not be read came or went.
[[nodiscard]] std::optional<std::string> journalRow(const Database& before, const Database& after);

/// Applies a row to `db` and says whether it could. A row that cannot be read, was written
/// by a newer journal, or does not fit the document leaves `db` as it was. A record in the
/// row that cannot be read joins the list's unreadable elements, as it would in the document.
[[nodiscard]] bool applyJournalRow(Database& db, std::string_view row, Millis now);

/// Applies rows in order as applyJournalRow does, in a time that grows with what they
/// change rather than with the ledger; the places of the rows that could not be applied.
[[nodiscard]] std::vector<std::size_t>
applyJournalRows(Database& db, const std::vector<std::string_view>& rows, Millis now);

/// The part of the ledger that the timer's commands and its status read, as a stored
/// document: the catalogue, the settings and the newest entries, from the first (in list
/// order) that is running or ends at or after `since` — or nothing when those are more
/// than `maxEntries`. The plans are left out. A change made to it yields the same row as
/// the change made to the whole ledger, since rows count their places from the end.
[[nodiscard]] std::optional<std::string> recentLedger(const Database& db, Millis since,
                                                      std::size_t maxEntries = 2000);

} // namespace hourglen
