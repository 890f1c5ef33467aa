#pragma once

#include "Derived.h"
#include "MainInputs.h"
#include "PlanFigures.h"

#include "domain/plans.h"
#include "domain/types.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hourglen::ui {

/// The week's plan as the page shows it.
struct WeekPlanInputs {
    std::optional<Plan> plan;             ///< this week's, if any
    std::vector<Project> projects;        ///< the unarchived ones
    WeekTime weekTime;                    ///< this week's time per project, the running entry's included
    std::string weekLabel;                ///< "the week of 6 October"
    std::optional<std::string> carryFrom; ///< the earlier plan's week, "29 September"
};

/// The main page worked out from the document and the two clocks, in three steps that each
/// follow less: the document (what runs, the catalogue), the day (today's entries, the
/// period's totals, the words naming the day) and the moment (today's figures while an entry
/// runs). A step that follows nothing new does no work, and each period's totals are kept,
/// so that going back to a period just seen takes no pass over the ledger.
class PageModel {
public:
    /// Follows a new document; false when it is the one followed already.
    bool followDocument(const Db& db);
    /// Follows the day at the coarse clock, with running entries measured at `now`; false
    /// when nothing it follows changed.
    bool followDay(const Db& db, Millis coarse, Millis now, Period period);
    /// Moves today's figures to `now`.
    void followMoment(Millis coarse, Millis now);
    /// The day is worked out again at the next `followDay` (the time zone changed: the same
    /// moment falls on another day).
    void forgetDay() { m_dayFrom = nullptr; }

    /// Follows the plan's week at the coarse clock: the week, the earlier plan to carry over
    /// and the week's time without the running entry; false when nothing it follows changed.
    bool followWeek(const Db& db, Millis coarse);
    /// The week is worked out again at the next `followWeek`.
    void forgetWeek() { m_weekFrom = nullptr; }
    /// The week's plan with the running entry measured to `now`.
    WeekPlanInputs weekInputs(Millis now) const;
    /// The start of the plan's week.
    Millis planWeek() const { return m_planWeek; }
    /// The latest earlier week with a plan, to carry over from.
    const std::optional<Millis>& carryWeek() const { return m_carryWeek; }

    /// The entry that runs or is paused, or none.
    const List<Entry>::Ref& running() const { return m_running; }
    /// The running task's name, else its project's, else none.
    const std::optional<std::string>& runningLabel() const { return m_runningLabel; }
    const std::vector<QuickPick>& picks() const { return m_picks; }

    /// What the page shows of the document, with the projects open as `expanded`.
    MainDocumentInputs documentInputs(const std::map<Id, bool>& expanded, Millis now) const;
    ProjectListInputs projectListInputs(const std::map<Id, bool>& expanded) const;
    const MainDayInputs& dayInputs() const { return m_day; }
    const MainFigures& figures() const { return m_figures; }
    const TotalsTable& totals() const { return m_day.totals; }

    /// Where in the ledger today and this week begin; shared with the week's plan.
    EntryReach& reach() { return m_reach; }
    /// How many times a period's totals were worked out from the ledger.
    int totalsWorkedOut() const { return m_totalsWorkedOut; }

private:
    // Followed from the document.
    Db m_document;
    List<Entry>::Ref m_running;
    std::optional<std::string> m_runningLabel;
    std::vector<QuickPick> m_picks;

    // Followed from the document and the day.
    Db m_dayFrom;
    Millis m_dayAt = 0;
    Period m_dayPeriod = Period::Today;
    MainDayInputs m_day;
    std::map<Id, Millis> m_todayBase; // every entry but the running one
    Db m_todayDb;                     // the entries that touch today, for its coverage
    struct PeriodTotals {
        Db from;
        Millis coarse = 0;
        Millis now = 0;
        int weekStartsOn = 0;
        TotalsTable table;
    };
    std::array<std::optional<PeriodTotals>, 3> m_periodTotals;
    int m_totalsWorkedOut = 0;
    // The all-time totals of the entries before `upTo`, each of which had ended when they
    // were counted: a later document that keeps those very entries, projects and tasks
    // counts only the entries after them.
    struct SettledTotals {
        Db from;
        std::size_t upTo = 0;
        TotalsTally tally;
    };
    std::optional<SettledTotals> m_settled;
    TotalsTable allTimeTotals(const Db& db, Millis coarse, Millis now);
    EntryReach m_reach;

    // The week's plan: its week, the earlier plan to carry over, the week's time on each
    // project without the running entry (which is added as it runs).
    Db m_weekFrom;
    Millis m_weekAt = 0;
    Millis m_planWeek = 0;
    std::optional<Millis> m_carryWeek;
    WeekTime m_weekBase;

    // Moving with the moment.
    MainFigures m_figures;
};

} // namespace hourglen::ui
