#include "AnalysisFigures.h"

#include "domain/time.h"

namespace hourglen {

namespace {

/// "1 block", "2 blocks": a count with its noun, singular for one.
std::string counted(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::array<HeadlineFigure, 4> headlineFigures(const Insights& insights) {
    return {{
        {"Tracked", fmtHuman(insights.totalMs),
         "across " + std::to_string(insights.quality.daysWithData) + " of " +
             counted(insights.quality.daysInRange, "day", "days")},
        {"Unbroken focus", fmtShare(insights.focus.deepShare),
         counted(insights.focus.deepBlocks, "block", "blocks") + " of an hour or more"},
        {"Switches per day", fmtOneDecimal(insights.fragmentation.meanSwitchesPerDay),
         "median session " + fmtDuration(insights.fragmentation.medianSessionMs)},
        {"Measured live", fmtShare(insights.quality.loggedShare), "the rest was reconstructed"},
    }};
}

AnalysisModel::AnalysisModel(Db db, Millis now)
    : m_db(std::move(db))
    , m_now(now) {
    computeInsights();
}

void AnalysisModel::setDb(Db db) {
    if (db == m_db)
        return;
    m_db = std::move(db);
    computeInsights();
}

void AnalysisModel::setNow(Millis now) {
    m_now = now;
    // Every period ends with the day of `now`, so a new day moves the range; otherwise only a
    // running entry's growth is missing, and that can wait for the next measurement.
    if (startOfDay(now) != startOfDay(m_measuredAt) || now - m_measuredAt >= ANALYSIS_REFRESH_MS ||
        now < m_measuredAt)
        computeInsights();
}

void AnalysisModel::setPeriod(std::string_view period) {
    if (period == m_period)
        return;
    m_period = std::string(period);
    computeInsights();
}

void AnalysisModel::setOptions(PackOptions options) {
    if (options.includeDailyDetail == m_options.includeDailyDetail &&
        options.includeNotes == m_options.includeNotes)
        return;
    m_options = options;
    buildPack();
}

void AnalysisModel::computeInsights() {
    m_range = rangeFor(m_period, *m_db, m_now);
    m_insights = hourglen::computeInsights(*m_db, m_range, m_now);
    m_measuredAt = m_now;
    ++m_computations;
    buildPack();
}

void AnalysisModel::buildPack() {
    m_pack = buildAnalysisPack(*m_db, m_insights, m_measuredAt, m_options);
    m_tokens = estimateTokens(m_pack);
}

} // namespace hourglen
