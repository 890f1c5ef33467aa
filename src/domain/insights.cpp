/*
 * Works out the statistics of a time range from the document. computeInsights first selects the
 * entries overlapping the range, with the worked time of each inside it, and that list feeds the
 * totals, days, hours, focus and quality figures. Project totals and day accumulators are built
 * early because the plan, drift, billable, rhythm and coverage figures are derived from them.
 * Ranges include `from` and exclude `to`, and a running entry is taken to end at `now`. The
 * helpers keep pointers and views into the Database, which must stay unchanged during a call; the
 * Insights returned holds its own copies of the texts.
 */
#include "insights.h"

#include "catalogue.h"
#include "text.h"
#include "time.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace hourglen {

namespace {

constexpr std::string_view DELETED_TASK = "(deleted task)";
constexpr std::string_view NO_TASK = "(no task)";
/// The most clock-hour steps taken through one entry (400 days of hours).
constexpr int MAX_HOUR_STEPS = 9600;
constexpr std::array<std::string_view, 12> MONTHS = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};

// ---- Lookups ------------------------------------------------------------------------------

template <class T> std::unordered_map<std::string_view, const T*> indexById(const List<T>& list) {
    std::unordered_map<std::string_view, const T*> index;
    index.reserve(list.size());
    for (const T& item : list)
        index.try_emplace(item.id, &item);
    return index;
}

// Id lookups over one document. The maps point into it, so a Names must not outlive the Database
// it was built from. Where an id is repeated, the first item wins.
struct Names {
    std::unordered_map<std::string_view, const Project*> projects;
    std::unordered_map<std::string_view, const Task*> tasks;
    std::unordered_map<std::string_view, const Client*> clients;

    explicit Names(const Database& db)
        : projects(indexById(db.projects))
        , tasks(indexById(db.tasks))
        , clients(indexById(db.clients)) {}

    const Project* project(std::string_view id) const {
        auto it = projects.find(id);
        return it == projects.end() ? nullptr : it->second;
    }
    std::string_view projectName(std::string_view id) const {
        const Project* p = project(id);
        return p ? std::string_view(p->name) : DELETED_PROJECT_NAME;
    }
    // Null for an unknown id, which lets callers tell a deleted task from an entry that has none.
    const Task* task(std::string_view id) const {
        auto it = tasks.find(id);
        return it == tasks.end() ? nullptr : it->second;
    }
    // Null alike for an unknown project, a project without a client and a client that is gone.
    Nullable<std::string> clientName(std::string_view projectId) const {
        const Project* p = project(projectId);
        if (!p || !p->clientId)
            return std::nullopt;
        auto it = clients.find(*p->clientId);
        if (it == clients.end())
            return std::nullopt;
        return it->second->name;
    }
};

// ---- Small helpers ------------------------------------------------------------------------

double share(double part, double whole) {
    // An empty range would otherwise divide by zero; here it reports 0 instead of NaN.
    return whole == 0 ? 0 : part / whole;
}

// Takes a copy because it sorts. An even count gives the mean of the middle two, so 10, 20, 40, 50
// gives 30; no values give 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Millis entryEnd(const Entry& e, Millis now) {
    return e.end.value_or(now);
}

void sortByStart(std::vector<const Entry*>& entries) {
    // Equal starts keep their document order, so the switch counts built on this order are
    // repeatable.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry* a, const Entry* b) { return a->start < b->start; });
}

int minuteOfDay(Millis ts) {
    LocalTime lt = localTime(ts);
    return lt.hour * 60 + lt.minute;
}

// A day's work that runs up to midnight ends at 24:00 of that day: read as 00:00 it would
// pull the mean end of the days towards their mornings.
int endMinuteOfDay(Millis first, Millis last) {
    LocalTime a = localTime(first);
    LocalTime b = localTime(last);
    bool nextDay = a.year != b.year || a.month != b.month || a.day != b.day;
    return b.hour * 60 + b.minute + (nextDay ? 24 * 60 : 0);
}

// Minutes must not be negative. The remainder by 24 shows an end of 1440, midnight closing a day,
// as 00:00.
std::string clockText(int minutes) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
    return buf;
}

std::string longDate(Millis ts) {
    LocalTime lt = localTime(ts);
    return std::to_string(lt.day) + " " + std::string(MONTHS[static_cast<std::size_t>(lt.month - 1)]) + " " +
           std::to_string(lt.year);
}

// The start of the local clock hour containing ts and that hour. A day of exactly 24 hours
// has its hours at whole multiples from midnight, which spares asking the zone rules.
std::pair<Millis, int> clockHour(Millis ts) {
    Millis day = startOfDay(ts);
    // On such a day 10:20 gives h = 10 and the hour starting at 10:00.
    if (startOfNextDay(ts) - day == DAY) {
        Millis h = (ts - day) / HOUR;
        return {day + h * HOUR, static_cast<int>(h)};
    }
    // On a day when the clocks change, hours no longer match the distance from midnight: once
    // 02:00 has jumped to 03:00, two hours after midnight is already hour 3. The local time is
    // asked instead and the minutes, seconds and milliseconds are taken off. An hour that occurs
    // twice returns the same number both times.
    LocalTime lt = localTime(ts);
    Millis into = static_cast<Millis>(lt.minute) * MINUTE + lt.second * 1000 + lt.millisecond;
    return {ts - into, lt.hour};
}

// ---- The parts of the record ------------------------------------------------------------------

struct InRange {
    const Entry* entry;
    Millis ms; ///< worked time inside the range
};

// Adds up time per project, most time first. `ids` must come in empty and leaves with the project
// id of each returned row at the same index, which comparePlan relies on.
std::vector<ProjectTotal> projectTotals(const Names& names, const std::vector<InRange>& entries, Millis total,
                                        std::vector<std::string_view>& ids) {
    std::vector<ProjectTotal> rows;
    std::unordered_map<std::string_view, std::size_t> byId;
    for (const InRange& r : entries) {
        if (r.ms <= 0)
            continue;
        const Entry& e = *r.entry;
        // Rows are keyed by id, so two deleted projects keep separate rows although both show the
        // same placeholder name.
        auto [it, made] = byId.try_emplace(e.projectId, rows.size());
        if (made) {
            ProjectTotal row;
            row.name = std::string(names.projectName(e.projectId));
            row.clientName = names.clientName(e.projectId);
            rows.push_back(std::move(row));
            ids.push_back(e.projectId);
        }
        // Taken after the push above, which may move the rows in memory.
        ProjectTotal& row = rows[it->second];
        row.ms += r.ms;
        row.sessions += 1;
        if (e.billable)
            row.billableMs += r.ms;
        // Tasks are grouped by name, not id: tasks of the same name within a project merge, and so
        // do its deleted ones.
        std::string_view taskName = NO_TASK;
        if (e.taskId) {
            const Task* t = names.task(*e.taskId);
            taskName = t ? std::string_view(t->name) : DELETED_TASK;
        }
        auto task = std::find_if(row.topTasks.begin(), row.topTasks.end(),
                                 [&](const TaskTotal& t) { return t.name == taskName; });
        if (task == row.topTasks.end())
            row.topTasks.push_back(TaskTotal{std::string(taskName), r.ms});
        else
            task->ms += r.ms;
    }
    for (ProjectTotal& row : rows) {
        row.share = share(static_cast<double>(row.ms), static_cast<double>(total));
        std::stable_sort(row.topTasks.begin(), row.topTasks.end(),
                         [](const TaskTotal& a, const TaskTotal& b) { return a.ms > b.ms; });
        // Cut after sorting, so the four largest remain. The row's own total still includes the
        // tasks dropped.
        if (row.topTasks.size() > 4)
            row.topTasks.resize(4);
    }
    // Sort the ids along with the rows.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indexes so that rows and ids can be put in the same order. The rows are moved only
    // afterwards, since the comparison still reads them.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a].ms > rows[b].ms; });
    std::vector<ProjectTotal> sorted;
    std::vector<std::string_view> sortedIds;
    sorted.reserve(rows.size());
    for (std::size_t i : order) {
        sorted.push_back(std::move(rows[i]));
        sortedIds.push_back(ids[i]);
    }
    ids = std::move(sortedIds);
    return sorted;
}

// What one local day gathers while entries are read. `first` and `last` are the earliest start and
// latest end of its slices, clipped to the range, with pauses and gaps between them included.
struct DayAcc {
    std::string key;
    int weekday = 0;
    Millis ms = 0;
    std::vector<const Entry*> entries;
    std::vector<std::pair<std::string_view, Millis>> perProject; // by project id, in order of first time
    Millis first = 0;
    Millis last = 0;
};

// Cuts each entry at midnights and at the range's edges and adds the pieces to their days. An
// entry from 23:00 to 01:00 gives an hour to each of two days if it has no pause and the range
// covers both.
std::vector<DayAcc> dayAccumulators(const std::vector<InRange>& entries, Millis from, Millis to, Millis now) {
    std::vector<DayAcc> days;
    std::unordered_map<std::string, std::size_t> byKey;
    for (const InRange& r : entries) {
        const Entry& e = *r.entry;
        for (const DaySegment& slice : splitByDay(e, now)) {
            if (slice.end <= from || slice.start >= to)
                continue;
            Millis s = std::max(slice.start, from);
            Millis t = std::min(slice.end, to);
            // Measured anew because the slice may have been clipped. A piece without worked time
            // is dropped, so it neither creates a day nor widens one.
            Millis ms = msWithin(e, s, t, now);
            if (ms == 0)
                continue;
            auto [it, made] = byKey.try_emplace(slice.day, days.size());
            if (made) {
                DayAcc day;
                day.key = slice.day;
                day.weekday = localTime(s).weekday;
                day.first = s;
                day.last = t;
                days.push_back(std::move(day));
            }
            DayAcc& day = days[it->second];
            day.ms += ms;
            // An entry's slices are handled one after another, so comparing with the last pointer
            // is enough to list it once per day.
            if (day.entries.empty() || day.entries.back() != &e)
                day.entries.push_back(&e);
            auto p = std::find_if(day.perProject.begin(), day.perProject.end(),
                                  [&](const auto& pp) { return pp.first == e.projectId; });
            if (p == day.perProject.end())
                day.perProject.emplace_back(e.projectId, ms);
            else
                p->second += ms;
            day.first = std::min(day.first, s);
            day.last = std::max(day.last, t);
        }
    }
    // Days were created in the order entries met them; the keys are unique, so no tie can arise.
    std::sort(days.begin(), days.end(), [](const DayAcc& a, const DayAcc& b) { return a.key < b.key; });
    return days;
}

// Spreads worked time over the 24 clock hours by walking each entry from one hour boundary to the
// next. Work from 09:40 to 11:10 without a pause adds 20 minutes to hour 9, 60 to hour 10 and 10
// to hour 11.
std::vector<HourStat> hourProfile(const std::vector<InRange>& entries, Millis from, Millis to, Millis now) {
    std::vector<HourStat> hours(24);
    for (int h = 0; h < 24; ++h)
        hours[static_cast<std::size_t>(h)].hour = h;
    for (const InRange& r : entries) {
        const Entry& e = *r.entry;
        Millis cursor = std::max(e.start, from);
        Millis end = std::min(entryEnd(e, now), to);
        // The step limit bounds the work for an extremely long entry. Time beyond it is missing
        // from the profile but still part of the total.
        for (int step = 0; cursor < end && step < MAX_HOUR_STEPS; ++step) {
            auto [hourStart, hour] = clockHour(cursor);
            Millis next = std::min(hourStart + HOUR, end);
            hours[static_cast<std::size_t>(hour)].ms += msWithin(e, cursor, next, now);
            cursor = next;
        }
    }
    return hours;
}

// Sets the plans whose week overlaps the range against the time tracked in it, or returns nothing
// when none does. `projects` and `projectIds` must be the matching pair from projectTotals.
std::optional<PlanComparison> comparePlan(const Database& db, const Names& names, const Range& range,
                                          const std::vector<ProjectTotal>& projects,
                                          const std::vector<std::string_view>& projectIds, Millis total) {
    std::vector<const Plan*> plans;
    for (const Plan& p : db.plans)
        if (p.weekStart < range.to && p.weekStart + WEEK > range.from)
            plans.push_back(&p);
    if (plans.empty())
        return std::nullopt;
    // The earliest week comes first, so a line repeated in later weeks keeps the text of its first
    // appearance.
    std::stable_sort(plans.begin(), plans.end(),
                     [](const Plan* a, const Plan* b) { return a->weekStart < b->weekStart; });

    // A planned project without tracked time has no row in the totals and counts as 0.
    auto rangeTime = [&](std::string_view projectId) -> Millis {
        for (std::size_t i = 0; i < projectIds.size(); ++i)
            if (projectIds[i] == projectId)
                return projects[i].ms;
        return 0;
    };

    PlanComparison cmp;
    std::vector<Nullable<Id>> rowProject;
    std::unordered_map<std::string, std::size_t> byKey;
    for (const Plan* plan : plans) {
        cmp.weeks.push_back(plan->weekStart);
        for (const PlanLine& line : plan->lines) {
            std::string key = line.projectId ? *line.projectId : "text:" + comparableText(line.text);
            // Project ids and texts live apart: an id is never looked up as a text key.
            key.insert(0, line.projectId ? "id:" : "");
            auto [it, made] = byKey.try_emplace(key, cmp.rows.size());
            if (made) {
                PlanRow row;
                row.text = line.text;
                if (line.projectId)
                    row.projectName = std::string(names.projectName(*line.projectId));
                row.targetMs = line.targetMs;
                cmp.rows.push_back(std::move(row));
                rowProject.push_back(line.projectId);
                // The new row already holds this line's target; going on would add it twice.
                continue;
            }
            PlanRow& row = cmp.rows[it->second];
            // Targets of the same line add up over the weeks: 10 hours and then 12 make 22. A line
            // without a target leaves the sum alone.
            if (line.targetMs)
                row.targetMs = row.targetMs ? *row.targetMs + *line.targetMs : *line.targetMs;
        }
    }

    std::vector<std::string_view> onPlan;
    for (std::size_t i = 0; i < cmp.rows.size(); ++i) {
        PlanRow& row = cmp.rows[i];
        if (row.targetMs)
            cmp.plannedMs += *row.targetMs;
        // A line of free text has no project to measure. It counts towards the planned time, but
        // gets no actual time or difference.
        if (!rowProject[i])
            continue;
        const Id& id = *rowProject[i];
        row.actualMs = rangeTime(id);
        if (row.targetMs)
            row.deltaMs = *row.actualMs - *row.targetMs;
        if (std::find(onPlan.begin(), onPlan.end(), id) == onPlan.end()) {
            onPlan.push_back(id);
            cmp.onPlanMs += *row.actualMs;
        }
    }
    cmp.offPlanMs = std::max<Millis>(0, total - cmp.onPlanMs);

    Millis covered = 0;
    for (const Plan* plan : plans) {
        Millis lo = std::max(plan->weekStart, range.from);
        Millis hi = std::min(plan->weekStart + WEEK, range.to);
        if (hi > lo)
            covered += hi - lo;
        if (plan->weekStart < range.from || plan->weekStart + WEEK > range.to)
            cmp.partialWeeks = true;
    }
    // The part of the planned weeks that lies inside the range: one full week and half of another
    // give 10.5 of 14 days, or 0.75. The divisor is not zero because an empty list of plans
    // returned earlier.
    cmp.elapsedShare = static_cast<double>(covered) / (static_cast<double>(plans.size()) * WEEK);
    return cmp;
}

// Compares each project's time with the stretch of equal length just before the range: for seven
// days starting on the 8th, the 1st up to the 8th. Without such a stretch both its bounds equal
// `from`, and previous times stay 0.
std::vector<Drift> driftRows(const Database& db, const Names& names, const Range& range,
                             const std::vector<ProjectTotal>& projects, Millis now) {
    // A range reaching back indefinitely has nothing before it.
    bool bounded = range.from != MINUS_INFINITY && range.to > range.from;
    Millis prevFrom = bounded ? range.from - (range.to - range.from) : range.from;
    Millis prevTo = range.from;

    std::vector<Drift> rows;
    // The keys view names held by `projects` or the document, never the strings in `rows`, which
    // may move as it grows. Rows go by name, so deleted projects share one here.
    std::unordered_map<std::string_view, std::size_t> byName;
    // The reference returned is good until the next call, which may add a row and move the others.
    auto rowFor = [&](std::string_view name) -> Drift& {
        auto [it, made] = byName.try_emplace(name, rows.size());
        if (made) {
            Drift d;
            d.name = std::string(name);
            rows.push_back(std::move(d));
        }
        return rows[it->second];
    };
    for (const ProjectTotal& p : projects)
        rowFor(p.name).currentMs += p.ms;
    for (const Entry& e : db.entries) {
        if (e.start >= prevTo || entryEnd(e, now) <= prevFrom)
            continue;
        Millis ms = msWithin(e, prevFrom, prevTo, now);
        if (ms > 0)
            rowFor(names.projectName(e.projectId)).previousMs += ms;
    }
    for (Drift& d : rows) {
        d.deltaMs = d.currentMs - d.previousMs;
        // A fraction, not a percentage: 4 hours before and 5 now give 0.25. With nothing before
        // there is no base to divide by, so it is left unset.
        if (d.previousMs != 0)
            d.deltaPct = static_cast<double>(d.deltaMs) / static_cast<double>(d.previousMs);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Drift& a, const Drift& b) {
        // Ranks by the size of the change whatever its sign, so a loss of 3 hours comes before a
        // gain of 2.
        return (a.deltaMs < 0 ? -a.deltaMs : a.deltaMs) > (b.deltaMs < 0 ? -b.deltaMs : b.deltaMs);
    });
    return rows;
}

} // namespace

// Counts neighbours in start order whose projects differ, so A, B, A gives 2. The list is taken by
// value because it is sorted here.
int countSwitches(std::vector<const Entry*> entries) {
    sortByStart(entries);
    int n = 0;
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i]->projectId != entries[i - 1]->projectId)
            ++n;
    return n;
}

int countTaskSwitches(std::vector<const Entry*> entries) {
    sortByStart(entries);
    // Entries without a task share this one id, so two of them in a row within a project are no
    // switch. A change of project counts too, which is why the result is never below that of
    // countSwitches.
    static const Id none;
    int n = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const Entry& a = *entries[i - 1];
        const Entry& b = *entries[i];
        if (a.projectId != b.projectId || (a.taskId ? *a.taskId : none) != (b.taskId ? *b.taskId : none))
            ++n;
    }
    return n;
}

// Joins entries of the same project that follow each other within FOCUS_GAP_TOLERANCE into blocks.
// A block's time is the sum of worked time in the range, without the gaps bridged. Its start is
// that of its first entry and may lie before the range.
std::vector<FocusBlock> computeFocusBlocks(const Database& db, std::vector<const Entry*> entries,
                                           const Range& range, Millis now) {
    Names names(db);
    sortByStart(entries);
    std::vector<FocusBlock> blocks;
    const Entry* open = nullptr; // the entry that opened the current block
    Millis openEnd = 0;
    for (const Entry* e : entries) {
        // An entry with no worked time in the range is passed over, so it does not end a block
        // even if it belongs to another project.
        Millis ms = msWithin(*e, range.from, range.to, now);
        if (ms == 0)
            continue;
        Millis end = entryEnd(*e, now);
        if (open && open->projectId == e->projectId && e->start <= openEnd + FOCUS_GAP_TOLERANCE) {
            // A short entry lying inside a longer one must not pull the block's end back, or the
            // next gap would be measured too long.
            openEnd = std::max(openEnd, end);
            blocks.back().ms += ms;
            continue;
        }
        blocks.push_back(FocusBlock{std::string(names.projectName(e->projectId)), e->start, ms});
        open = e;
        openEnd = end;
    }
    return blocks;
}

Insights computeInsights(const Database& db, const Range& range, Millis now) {
    Insights out;
    out.range = range;
    const Millis from = range.from;
    const Millis to = range.to;
    Names names(db);

    std::vector<InRange> entries;
    // Entries that overlap the range but have no worked time in it stay in the list. They count in
    // entryCount, while the totals, days and median session leave them out.
    for (const Entry& e : db.entries)
        if (e.start < to && entryEnd(e, now) > from)
            entries.push_back(InRange{&e, msWithin(e, from, to, now)});
    for (const InRange& r : entries)
        out.totalMs += r.ms;
    out.entryCount = static_cast<int>(entries.size());
    const double total = static_cast<double>(out.totalMs);

    std::vector<std::string_view> projectIds;
    out.projects = projectTotals(names, entries, out.totalMs, projectIds);

    // Days.
    std::vector<DayAcc> days = dayAccumulators(entries, from, to, now);
    int switchSum = 0;
    int taskSwitchSum = 0;
    double spanSum = 0;
    long long firstMinutes = 0;
    long long lastMinutes = 0;
    for (const DayAcc& acc : days) {
        DayStat d;
        d.day = acc.key;
        d.weekday = std::string(WEEKDAYS[static_cast<std::size_t>(acc.weekday)]);
        d.ms = acc.ms;
        d.sessions = static_cast<int>(acc.entries.size());
        // Counted within one day at a time, so a change of project from one evening to the next
        // morning is no switch.
        d.switches = countSwitches(acc.entries);
        d.taskSwitches = countTaskSwitches(acc.entries);
        d.firstStart = acc.first;
        d.lastEnd = acc.last;
        d.spanMs = std::max<Millis>(0, acc.last - acc.first);
        // The strict comparison leaves a tie with the project the day met first.
        const std::pair<std::string_view, Millis>* top = nullptr;
        for (const auto& pp : acc.perProject)
            if (!top || pp.second > top->second)
                top = &pp;
        if (top)
            d.topProject = std::string(names.projectName(top->first));
        switchSum += d.switches;
        taskSwitchSum += d.taskSwitches;
        spanSum += static_cast<double>(d.spanMs);
        firstMinutes += minuteOfDay(acc.first);
        lastMinutes += endMinuteOfDay(acc.first, acc.last);
        out.days.push_back(std::move(d));
    }
    const double n = static_cast<double>(out.days.size());

    for (std::size_t w = 0; w < WEEKDAYS.size(); ++w) {
        Millis sum = 0;
        int count = 0;
        for (const DayAcc& acc : days)
            if (static_cast<std::size_t>(acc.weekday) == w) {
                sum += acc.ms;
                ++count;
            }
        // The mean is over days with tracked time, not over calendar days. A weekday without any
        // gets no row, which also avoids dividing by zero.
        if (count > 0)
            out.weekdayProfile.push_back(
                WeekdayStat{std::string(WEEKDAYS[w]), static_cast<double>(sum) / count, count});
    }

    out.hourProfile = hourProfile(entries, from, to, now);

    // Focus.
    std::vector<const Entry*> entryPtrs;
    entryPtrs.reserve(entries.size());
    for (const InRange& r : entries)
        entryPtrs.push_back(r.entry);
    std::vector<FocusBlock> blocks = computeFocusBlocks(db, entryPtrs, range, now);
    std::vector<double> blockTimes;
    for (const FocusBlock& b : blocks) {
        blockTimes.push_back(static_cast<double>(b.ms));
        if (b.ms >= DEEP_WORK_THRESHOLD) {
            out.focus.deepBlocks += 1;
            out.focus.deepMs += b.ms;
        }
        // Of several blocks of equal length the earliest is kept. Nothing is set when there are no
        // blocks.
        if (!out.focus.longest || b.ms > out.focus.longest->ms)
            out.focus.longest = b;
    }
    out.focus.blocks = static_cast<int>(blocks.size());
    out.focus.medianBlockMs = median(std::move(blockTimes));
    out.focus.deepShare = share(static_cast<double>(out.focus.deepMs), total);

    // Fragmentation.
    std::vector<double> sessionTimes;
    for (const InRange& r : entries)
        if (r.ms > 0)
            sessionTimes.push_back(static_cast<double>(r.ms));
    out.fragmentation.meanSessionsPerDay = share(out.entryCount, n);
    out.fragmentation.medianSessionMs = median(std::move(sessionTimes));
    out.fragmentation.meanSwitchesPerDay = share(switchSum, n);
    // Six switches over four tracked hours give 1.5.
    out.fragmentation.switchesPerTrackedHour = share(switchSum, total / static_cast<double>(HOUR));
    out.fragmentation.meanTaskSwitchesPerDay = share(taskSwitchSum, n);

    // Rhythm.
    out.rhythm.daysCounted = static_cast<int>(days.size());
    // The guard keeps the division by n away from zero. First starts at 09:00 and 09:31 average
    // 555.5 minutes, rounded to 556 and shown as 09:16.
    if (!days.empty()) {
        out.rhythm.meanFirstStart =
            clockText(static_cast<int>(roundHalfUp(static_cast<double>(firstMinutes) / n)));
        out.rhythm.meanLastEnd =
            clockText(static_cast<int>(roundHalfUp(static_cast<double>(lastMinutes) / n)));
    }
    out.rhythm.meanSpanMs = share(spanSum, n);
    // Worked time over the time between each day's first start and last end. It can exceed 1 when
    // entries overlap.
    out.rhythm.density = share(total, spanSum);

    // Billable.
    for (const ProjectTotal& p : out.projects)
        out.billable.billableMs += p.billableMs;
    out.billable.share = share(static_cast<double>(out.billable.billableMs), total);

    out.plan = comparePlan(db, names, range, out.projects, projectIds, out.totalMs);
    out.drift = driftRows(db, names, range, out.projects, now);

    // Data quality.
    Millis logged = 0, recalled = 0, prompted = 0;
    for (const InRange& r : entries) {
        if (r.ms <= 0)
            continue;
        (r.entry->confidence == Confidence::Logged ? logged : recalled) += r.ms;
        if (r.entry->source == EntrySource::Nudge)
            prompted += r.ms;
    }
    out.quality.loggedShare = share(static_cast<double>(logged), total);
    out.quality.recalledShare = share(static_cast<double>(recalled), total);
    out.quality.nudgeShare = share(static_cast<double>(prompted), total);
    out.quality.daysWithData = static_cast<int>(days.size());
    // Counted to the range's last day, or to today while the range runs on.
    Millis lastDay = startOfDay(std::min(to - 1, now));
    // Midnights are not always whole multiples of 24 hours apart: six days and an hour divide to
    // about 6.04, which rounds to 6 and makes 7 days with the first one counted. The lower bound
    // of 1 covers a range that starts after today.
    double spanDays = roundHalfUp(static_cast<double>(lastDay - startOfDay(from)) / static_cast<double>(DAY));
    out.quality.daysInRange = std::max(1, static_cast<int>(spanDays) + 1);
    double targetMs = db.settings.dayTargetHours.value_or(8.0) * static_cast<double>(HOUR);
    if (!days.empty() && targetMs > 0) {
        double coverage = 0;
        for (const DayAcc& acc : days)
            coverage += std::min(1.0, static_cast<double>(acc.ms) / targetMs);
        out.quality.meanCoverage = coverage / n;
    }

    // Notable entries: ranked first, so that only the twelve kept are copied.
    std::vector<const InRange*> noted;
    for (const InRange& r : entries)
        if (!trim(r.entry->note).empty())
            noted.push_back(&r);
    // Entries of equal length keep document order, which also decides who stays at the cut of
    // twelve.
    std::stable_sort(noted.begin(), noted.end(),
                     [](const InRange* a, const InRange* b) { return a->ms > b->ms; });
    if (noted.size() > 12)
        noted.resize(12);
    for (const InRange* r : noted) {
        const Entry& e = *r->entry;
        NotableEntry note;
        note.start = e.start;
        note.projectName = std::string(names.projectName(e.projectId));
        // A task that no longer exists leaves the name unset, the same as having no task.
        if (e.taskId)
            if (const Task* t = names.task(*e.taskId))
                note.taskName = t->name;
        note.note = e.note;
        note.ms = r->ms;
        out.notable.push_back(std::move(note));
    }
    return out;
}

// Turns a period's key into a range ending at the next local midnight. A key other than "week",
// "month" or "all" is treated as the last 30 days.
Range rangeFor(std::string_view kind, const Database& db, Millis now) {
    Millis today = startOfDay(now);
    Range r;
    // The end of today: the next midnight, which on the day the clocks go back is 25 hours on.
    r.to = startOfNextDay(now);
    if (kind == "week") {
        r.from = startOfWeek(now, db.settings.weekStartsOn);
        r.label = "This week";
    } else if (kind == "month") {
        LocalTime lt = localTime(now);
        r.from = fromLocal(lt.year, lt.month, 1);
        r.label = "This month";
    } else if (kind == "all") {
        // Used when there are no entries, so the range covers today. Otherwise it begins at the
        // earliest start itself, not at that day's midnight.
        r.from = today;
        bool any = false;
        for (const Entry& e : db.entries) {
            if (!any || e.start < r.from)
                r.from = e.start;
            any = true;
        }
        r.label = "All time";
    } else {
        // Twenty-nine days back and today itself make thirty.
        r.from = addDays(now, -29);
        r.label = "Last 30 days";
    }
    return r;
}

std::string formatRange(const Range& range, Millis now) {
    // Shows the last day included, not the excluded end: a range ending at midnight on 9 October
    // reads up to 8 October. Taking the earlier of that and `now` keeps future days out of the
    // text.
    return longDate(range.from) + " \u2013 " + longDate(std::min(range.to - 1, now));
}

} // namespace hourglen
