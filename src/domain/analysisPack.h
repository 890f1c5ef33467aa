#pragma once

#include "insights.h"
#include "types.h"

#include <string>
#include <string_view>

namespace hourglen {

// The analysis pack: one Markdown document, written in the first person, that turns the
// insights of a range into a brief for a language model — what it is asked to do, the
// figures, how far they can be trusted, and the questions worth asking.

struct PackOptions {
    bool includeDailyDetail = true; ///< the day-by-day table (left out past 62 days whatever this says)
    bool includeNotes = true;       ///< the notes of the longest sessions
};

inline constexpr PackOptions DEFAULT_PACK_OPTIONS{};

/// The pack for the insights. `db` supplies only the day target; `now` dates the ranges
/// that run on past today.
[[nodiscard]] std::string buildAnalysisPack(const Database& db, const Insights& insights, Millis now,
                                            PackOptions options = DEFAULT_PACK_OPTIONS);

/// A rough count of tokens: UTF-16 code units / 4, rounded.
[[nodiscard]] long long estimateTokens(std::string_view text);

// The value formats of the pack, shared with the sheet that shows its headline figures.

/// A duration as fmtHuman writes it, for a figure that may be a mean.
[[nodiscard]] std::string fmtDuration(double ms);
/// A share as a whole percentage, a half going up: 0.125 gives "13%".
[[nodiscard]] std::string fmtShare(double share);
/// "+1h 30m", "−1h 30m" (a true minus sign), or "0m".
[[nodiscard]] std::string fmtSigned(Millis ms);
/// A figure with exactly one decimal, an exact half going up.
[[nodiscard]] std::string fmtOneDecimal(double value);
/// round(value / max × width) full blocks then dots to the width; empty when max ≤ 0.
[[nodiscard]] std::string bar(double value, double max, int width);
/// The local date as day number and month name: "6 October".
[[nodiscard]] std::string fmtWeekDate(Millis ts);

} // namespace hourglen
