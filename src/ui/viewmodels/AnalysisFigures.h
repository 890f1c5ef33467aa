#pragma once

#include "domain/analysisPack.h"
#include "domain/insights.h"
#include "domain/types.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace hourglen {

// What the analysis sheet shows and copies: the period's figures and the pack, kept
// between the moments the sheet is drawn so a running timer does not rebuild the pack of
// the whole ledger every second.

struct PeriodChoice {
    std::string_view key;
    std::string_view label;
};
/// The periods offered, in order.
inline constexpr std::array<PeriodChoice, 4> PERIODS = {
    {{"week", "This week"}, {"month", "This month"}, {"last30", "Last 30 days"}, {"all", "All time"}}};
inline constexpr std::string_view DEFAULT_PERIOD = "last30";
/// How long a pack stands while only the moment moves on (a timer running): the figures
/// catch up at most this late, as the page's own totals do.
inline constexpr Millis ANALYSIS_REFRESH_MS = 30'000;
/// How long "Copied" or the failed copy's line stays.
inline constexpr Millis COPY_NOTE_MS = 2'500;

/// One of the headline figures: a label, its value and a hint under it.
struct HeadlineFigure {
    std::string label;
    std::string value;
    std::string hint;

    bool operator==(const HeadlineFigure&) const = default;
};
std::array<HeadlineFigure, 4> headlineFigures(const Insights& insights);

/// The insights and the pack of a period, recomputed when the document, the period or the
/// options change, and when the moment has moved on by ANALYSIS_REFRESH_MS or into another
/// range.
class AnalysisModel {
public:
    AnalysisModel(Db db, Millis now);

    void setDb(Db db);
    void setNow(Millis now);
    void setPeriod(std::string_view period);
    void setOptions(PackOptions options);

    const std::string& period() const { return m_period; }
    const PackOptions& options() const { return m_options; }
    const Range& range() const { return m_range; }
    const Insights& insights() const { return m_insights; }
    const std::string& pack() const { return m_pack; }
    long long tokens() const { return m_tokens; }
    bool empty() const { return m_insights.totalMs == 0; }
    /// The moment the figures were measured at.
    Millis measuredAt() const { return m_measuredAt; }
    /// How many times the insights were computed (for tests of the caching).
    int computations() const { return m_computations; }

private:
    void computeInsights();
    void buildPack();

    Db m_db;
    Millis m_now;
    std::string m_period{DEFAULT_PERIOD};
    PackOptions m_options = DEFAULT_PACK_OPTIONS;
    Range m_range;
    Insights m_insights;
    std::string m_pack;
    long long m_tokens = 0;
    Millis m_measuredAt = 0;
    int m_computations = 0;
};

} // namespace hourglen
