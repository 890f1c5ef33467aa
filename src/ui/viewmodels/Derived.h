#pragma once

#include "domain/types.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hourglen::ui {

// What the window shows, derived from the document and the two clocks. Plain functions of
// their arguments, so the controller can cache them and tests can check them directly.

/// One of the shortlist of recent work (the time check's answers, the widget, "Switch to").
struct QuickPick {
    Id projectId;
    Nullable<Id> taskId;
    std::string label;              ///< the task's name, else the project's
    std::optional<std::string> sub; ///< the project's name when there is a task

    bool operator==(const QuickPick&) const = default;
};

inline constexpr std::size_t MAX_QUICK_PICKS = 6;
/// How many picks "Switch to" offers.
inline constexpr std::size_t MAX_TRAY_PICKS = 8;
/// How many picks the time-check card offers.
inline constexpr std::size_t CARD_PICKS = 5;

class EntryReach;

/// The recent distinct project and task pairs, most recent first, at most six; skipping
/// projects that are gone or archived. With no history, the first four unarchived projects.
/// `reach`, when it follows the document's entries, spares looking at years of entries
/// (the latest starts are near the ledger's end).
std::vector<QuickPick> quickPicks(const Database& db, const EntryReach* reach = nullptr);
/// An item of the menu bar's "Switch to" list.
struct MenuPick {
    std::string id;    ///< "{project}|{task}"
    std::string label; ///< "{label} · {sub}"
    bool operator==(const MenuPick&) const = default;
};
/// The picks as the menu's "Switch to" list, at most MAX_TRAY_PICKS of them.
std::vector<MenuPick> trayPicks(const std::vector<QuickPick>& picks);
/// A "Switch to" id split at its bar into project and task; none when the project part is empty.
std::optional<std::pair<Id, Nullable<Id>>> parsePickId(std::string_view id);

/// The running entry's project and task, looked up by id (either may be missing).
/// The task's name, else the project's, else none.
std::optional<std::string> labelOf(const Database& db, const Entry& entry);
/// As `labelOf`, "Untitled" when there is neither.
std::string titleOf(const Database& db, const Entry& entry);

/// What the menu-bar clock depends on: the running entry's id, its number of breaks and
/// whether it is paused; empty when nothing runs.
std::string trayKey(const Entry* running);

/// Where the entries that reach a moment begin in the document: before that place every
/// entry ended earlier. Years of entries lie before today, so today's figures are taken from
/// the ledger's end; a change brings the index up to date from the first entry it touched.
class EntryReach {
public:
    void update(const List<Entry>& entries);
    /// The first position from which an entry may end at or after `t` (a running entry has
    /// not ended); every entry before it ended earlier. The list's size when none reaches.
    std::size_t firstReaching(Millis t) const;
    /// The latest start among the entries up to position `i`.
    Millis latestStartUpTo(std::size_t i) const { return (*m_latest)[i].start; }
    /// Whether it was last brought up to date with this very list.
    bool follows(const List<Entry>& entries) const {
        return entries.sameAs(m_entries) && m_latest->size() == entries.size();
    }

private:
    struct Latest {
        Millis end;
        Millis start;
    };
    List<Entry> m_entries;
    /// The latest end and start among the entries up to each position; copies share it until
    /// one of them changes, as the entry editor takes a copy each time it opens.
    std::shared_ptr<std::vector<Latest>> m_latest = std::make_shared<std::vector<Latest>>();
};

/// Today's entries: those ending (a running one: at `coarse`) at or after today's local
/// midnight and starting no later than `coarse`, latest start first. Entries before
/// position `first` are not looked at (they end before midnight: see `EntryReach`).
std::vector<List<Entry>::Ref> todaysEntries(const Database& db, Millis coarse, std::size_t first = 0);

/// Worked time per project id inside the 24 hours from `dayStart`; only positive amounts.
/// A running entry is measured to `now`, or left out when `withRunning` is false.
std::map<Id, Millis> timePerProject(const Database& db, Millis dayStart, Millis now, bool withRunning = true,
                                    std::size_t first = 0);

/// The periods of the totals table.
enum class Period { Today, Week, All };
Millis periodStart(Period period, Millis coarse, int weekStartsOn);

inline constexpr std::string_view GONE_PROJECT_ID = "__gone__";
inline constexpr std::string_view NO_TASK_ID = "__none__";
inline constexpr std::string_view NO_TASK_NAME = "(no task)";

struct TotalChild {
    std::string id;
    std::string name;
    Millis ms = 0;
    bool operator==(const TotalChild&) const = default;
};

/// One line of the totals table: a project (or the time of projects that are gone) with
/// one child per task.
struct TotalRow {
    std::string id;
    std::string name;
    Millis ms = 0;
    std::vector<TotalChild> children;
    bool operator==(const TotalRow&) const = default;
};

struct TotalsTable {
    std::vector<TotalRow> rows;
    Millis total = 0;
    bool operator==(const TotalsTable&) const = default;
};

/// The worked time of every entry inside [from, to) by project and task, largest first,
/// ties in the order first seen.
TotalsTable totalsFor(const Database& db, Millis from, Millis to, Millis now, std::size_t first = 0);

/// A totals table counted entry by entry and kept open for more: the all-time totals after
/// a change count only the entries from the first it touched, on top of the years before.
/// Projects and tasks are named as in the document it was made for, which must outlive it.
class TotalsTally {
public:
    explicit TotalsTally(const Database& db);
    /// Counts `ms` of the entry's worked time; nothing when it is not positive.
    void add(const Entry& e, Millis ms);
    /// The table so far, largest first, ties in the order first seen.
    TotalsTable table() const;

private:
    std::unordered_map<std::string_view, const Project*> m_projects;
    std::unordered_map<std::string_view, const Task*> m_tasks;
    TotalsTable m_table; ///< in the order first seen
    // Keyed by views of the document's ids; runs of entries on one project and task (the
    // usual day) skip the lookups.
    std::unordered_map<std::string_view, std::size_t> m_rowAt;
    std::vector<std::unordered_map<std::string_view, std::size_t>> m_childAt;
    std::optional<std::string_view> m_lastProject;
    std::size_t m_lastRow = 0;
    std::optional<Nullable<std::string_view>> m_lastTask;
    std::size_t m_lastChild = 0;
};

/// The masthead's issue number: the local date as "2026.10.08".
std::string issueNumber(Millis ts);

} // namespace hourglen::ui
