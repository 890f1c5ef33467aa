/*
 * Keeps the main page's figures up to date in steps, most of which compare the document pointer
 * and clock with those of the last call and return early when they match. The document step picks
 * out the running entry, the day and week steps add up the time of the others, and the moment step
 * and the week's record add the running entry on top. The later steps read members the earlier
 * ones set, so a new document has to go through followDocument first.
 */
#include "PageModel.h"

#include "domain/catalogue.h"
#include "domain/time.h"
#include "domain/timer.h"

#include <algorithm>
#include <limits>

namespace hourglen::ui {

bool PageModel::followDocument(const Db& db) {
    if (db == m_document)
        return false;
    m_document = db;
    // A running entry has not ended, so it lies where the ledger first reaches past every end.
    m_reach.update(db->entries);
    std::size_t at = m_reach.firstReaching(std::numeric_limits<Millis>::max());
    // The index only gives the earliest position worth checking, so the scan tests each entry
    // itself; if it runs off the end, m_running becomes null.
    while (at < db->entries.size() && !isRunning(db->entries[at]))
        ++at;
    m_running = at < db->entries.size() ? db->entries.ref(at) : nullptr;
    m_runningLabel = m_running ? labelOf(*db, *m_running) : std::nullopt;
    m_picks = quickPicks(*db, &m_reach);
    return true;
}

ProjectListInputs PageModel::projectListInputs(const std::map<Id, bool>& expanded) const {
    return ProjectListInputs{Names{m_document->projects, m_document->tasks}, expanded};
}

MainDocumentInputs PageModel::documentInputs(const std::map<Id, bool>& expanded, Millis now) const {
    MainDocumentInputs inputs;
    inputs.hero = heroInputs(*m_document, m_running.get(), now);
    inputs.projects = projectListInputs(expanded);
    inputs.projectsNote = projectsNote(*m_document);
    inputs.anyEntries = !m_document->entries.empty();
    inputs.darkTheme = m_document->settings.theme == ThemeChoice::Dark;
    return inputs;
}

bool PageModel::followDay(const Db& db, Millis coarse, Millis now, Period period) {
    // `now` is left out of this test: when it alone moved, the totals stay as they were and
    // followMoment carries today's figures forward.
    if (db == m_dayFrom && coarse == m_dayAt && period == m_dayPeriod)
        return false;
    m_dayFrom = db;
    m_dayAt = coarse;
    m_dayPeriod = period;
    const Millis midnight = startOfDay(coarse);

    // Only the ledger's end can reach today: the years before it are not looked at.
    m_reach.update(db->entries);
    const std::size_t fromToday = m_reach.firstReaching(midnight);
    std::vector<List<Entry>::Ref> today = todaysEntries(*db, coarse, fromToday);
    // The running entry is left out here because followMoment adds it at each call; counted in
    // both places, its time would double.
    m_todayBase = timePerProject(*db, midnight, coarse, false, fromToday);
    auto touchingToday = std::make_shared<Database>(*db);
    List<Entry>::Refs touching;
    for (std::size_t i = fromToday; i < db->entries.size(); ++i) {
        const Entry& e = db->entries[i];
        if (e.start < midnight + DAY && (!e.end || *e.end > midnight))
            touching.push_back(db->entries.ref(i));
    }
    touchingToday->entries = List<Entry>(std::move(touching));
    m_todayDb = touchingToday;

    const int weekStartsOn = db->settings.weekStartsOn;
    // One slot per period, so working out one period leaves the others' totals in place. A slot is
    // reused only when the document, both clocks and the week's first day all match.
    auto& cached = m_periodTotals[std::size_t(period)];
    if (!cached || cached->from != db || cached->coarse != coarse || cached->now != now ||
        cached->weekStartsOn != weekStartsOn) {
        const Millis from = periodStart(period, coarse, weekStartsOn);
        cached = PeriodTotals{db, coarse, now, weekStartsOn,
                              period == Period::All
                                  ? allTimeTotals(db, coarse, now)
                                  : totalsFor(*db, from, coarse + 1, now, m_reach.firstReaching(from))};
        ++m_totalsWorkedOut;
    }

    // The count has to be taken before `today` is moved from below.
    m_day.entriesNote = std::to_string(today.size());
    m_day.entries = EntryListInputs{std::move(today), Names{db->projects, db->tasks}, now};
    m_day.period = period;
    m_day.totals = cached->table;
    m_day.issue = issueNumber(coarse);
    m_day.periodName = periodName(period);
    m_day.planNote = "w/c " + dayAndMonth(startOfWeek(coarse, weekStartsOn));
    m_day.day = coarse;
    return true;
}

// The totals come in two parts: a stored tally of entries that had ended, and a copy of it
// extended with the rest. With 990 entries stored, 992 settled and 1001 in the ledger, two join
// the stored tally and nine are counted in the copy alone. m_reach must already follow `db`.
TotalsTable PageModel::allTimeTotals(const Db& db, Millis coarse, Millis now) {
    const auto count = [&](TotalsTally& tally, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            tally.add(db->entries[i], msWithin(db->entries[i], MINUS_INFINITY, coarse + 1, now));
    };
    // Every entry before this one had ended by `coarse`: what it counts stays as it is.
    const std::size_t settled = m_reach.firstReaching(coarse);
    const auto keeps = [&](const SettledTotals& s) {
        // Nothing here takes entries out of the stored tally, so it is dropped once it covers more
        // than is settled, for instance after the clock moved back.
        if (s.upTo > settled || s.upTo > db->entries.size() || !db->projects.sameAs(s.from->projects) ||
            !db->tasks.sameAs(s.from->tasks))
            return false;
        if (db->entries.sameAs(s.from->entries))
            return true;
        const auto& mine = db->entries.refs();
        const auto& theirs = s.from->entries.refs();
        return std::equal(mine.begin(), mine.begin() + std::ptrdiff_t(s.upTo), theirs.begin());
    };
    if (!m_settled || !keeps(*m_settled))
        m_settled = SettledTotals{db, 0, TotalsTally(*db)};
    if (m_settled->upTo < settled) {
        count(m_settled->tally, m_settled->upTo, settled);
        m_settled->upTo = settled;
        // The source document moves along with `upTo`, so that it holds every entry the next
        // comparison walks over.
        m_settled->from = db;
    }
    TotalsTally tally = m_settled->tally;
    count(tally, m_settled->upTo, db->entries.size());
    return tally.table();
}

void PageModel::followMoment(Millis coarse, Millis now) {
    const Millis midnight = startOfDay(coarse);
    m_figures.now = now;
    m_figures.todayPerProject = m_todayBase;
    if (m_running) {
        // Only the part inside today counts: an entry begun at 23:00 yesterday and never paused
        // adds 1h30 when `now` is 01:30.
        const Millis ms = msWithin(*m_running, midnight, midnight + DAY, now);
        if (ms > 0)
            m_figures.todayPerProject[m_running->projectId] += ms;
    }
    m_figures.todayTotal = 0;
    for (const auto& [id, ms] : m_figures.todayPerProject)
        m_figures.todayTotal += ms;
    m_figures.coverage = dayCoverage(*m_todayDb, coarse, now);
}

bool PageModel::followWeek(const Db& db, Millis coarse) {
    if (db == m_weekFrom && coarse == m_weekAt)
        return false;
    m_weekFrom = db;
    m_weekAt = coarse;
    m_planWeek = planWeekOf(*db, coarse);
    m_carryWeek.reset();
    // Plans may come in any order: the latest week start before this week wins, and this week's
    // own plan is never a candidate.
    for (const Plan& plan : db->plans)
        if (plan.weekStart < m_planWeek && (!m_carryWeek || plan.weekStart > *m_carryWeek))
            m_carryWeek = plan.weekStart;
    // Seven days of 24 hours from the week's start; the running entry is added as it runs.
    m_weekBase.clear();
    m_reach.update(db->entries);
    for (std::size_t i = m_reach.firstReaching(m_planWeek); i < db->entries.size(); ++i) {
        const Entry& e = db->entries[i];
        if (isRunning(e))
            continue;
        const Millis ms = msWithin(e, m_planWeek, m_planWeek + 7 * DAY, coarse);
        if (ms > 0)
            m_weekBase[e.projectId] += ms;
    }
    return true;
}

// followWeek must have run first, and again after forgetWeek, since m_weekFrom is dereferenced
// here. The running entry is added to a copy of the base, so repeated calls do not pile up its
// time.
WeekPlanInputs PageModel::weekInputs(Millis now) const {
    WeekPlanInputs inputs;
    if (const Plan* plan = planForWeek(*m_weekFrom, m_planWeek))
        inputs.plan = *plan;
    inputs.projects = unarchivedProjects(*m_weekFrom);
    inputs.weekTime = m_weekBase;
    if (m_running) {
        const Millis ms = msWithin(*m_running, m_planWeek, m_planWeek + 7 * DAY, now);
        if (ms > 0)
            inputs.weekTime[m_running->projectId] += ms;
    }
    inputs.weekLabel = "the week of " + dayAndMonth(m_planWeek);
    if (m_carryWeek)
        inputs.carryFrom = dayAndMonth(*m_carryWeek);
    return inputs;
}

} // namespace hourglen::ui
