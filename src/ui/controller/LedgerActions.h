#pragma once

#include "PageState.h"
#include "ui/viewmodels/AwayAnswer.h"
#include "ui/viewmodels/PageModel.h"
#include "ui/viewmodels/PlanFigures.h"

#include "core/Commands.h"
#include "core/DatabaseHandle.h"
#include "domain/nudge.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace hourglen {
class IdleWatch;
class NudgeWatch;
} // namespace hourglen

namespace hourglen::ui {

class Compact;
class MainView;
class PlanList;

/// What the page's presses ask of the ledger: the timer, the catalogue, the week's plan and
/// the answers to a time check or the away card, each a domain operation applied through the
/// holder. The views' signals arrive here; the holder's listeners redraw what changed.
class LedgerActions : public QObject {
public:
    struct Services {
        DatabaseHandle* holder = nullptr;
        const Clock* clock = nullptr;
        MainView* page = nullptr;
        const PageModel* model = nullptr;
        PageState* state = nullptr;
        IdleWatch* idle = nullptr;
        std::function<NudgeWatch*()> checks;        ///< none before the ledger has loaded
        std::function<NudgeMode()> asking;          ///< the check as the shape in use shows it
        std::function<void(const QString&)> notice; ///< says something on the notice line
    };

    explicit LedgerActions(Services services, QObject* parent = nullptr);
    ~LedgerActions() override;

    /// Hears what the page, the week's plan and the compact widget ask of the ledger.
    void listen(PlanList* plan, Compact* compact);

    // The running timer.
    void pause();
    void resume();
    /// Pauses a running entry, or resumes a paused one; nothing when nothing runs.
    void pauseOrResume();
    void stop();
    /// Starts a project (and task), stopping whatever ran, and opens the project's row.
    void startWork(const Id& projectId, const Nullable<Id>& taskId);
    /// The menu bar's "Switch to" item named by `pickId` ("project|task").
    void startPicked(const std::string& pickId);
    /// Carries out a command from hourglen-cli through the live document, so that the
    /// menu bar's clock, the checks and saving follow it as they follow a click.
    CommandReply carryOut(const Command& command);
    /// The note typed for an entry; its notices are not shown.
    void setNote(const Id& entryId, const std::string& note);

    // The catalogue and the lists.
    void toggleExpanded(const Id& projectId);
    void addProject(const std::string& name);
    void addTask(const Id& projectId, const std::string& name);
    void renameProject(const Id& id, const std::string& name);
    void renameTask(const Id& id, const std::string& name);
    void deleteEntry(const Id& id);
    void toggleTheme();

    // The week's plan.
    void addPlanLine(const PlanLineDraftUI& line);
    void editPlanLine(const QString& id, const PlanLineDraftUI& line);
    void deletePlanLine(const QString& id);
    void carryPlanOver();

    // The time check and the away card.
    void keepGoing();
    void answerPick(const QuickPick& pick);
    /// The compact widget's pick, by its place among the picks.
    void answerPickAt(int index);
    void answerNothing();
    void snooze(double minutes);
    void dismissCheck();
    /// The away card's answer.
    void resolveAway(const IdleResolutionChoice& choice);

private:
    const Db& db() const { return m_services.holder->db(); }
    bool loaded() const { return m_services.holder->ready(); }
    void apply(const DatabaseHandle::Operation& op) { m_services.holder->apply(op); }
    void acknowledgeCheck();
    void showProjects();

    Services m_services;
};

} // namespace hourglen::ui
