#pragma once

#include "ui/kit/DropDown.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/RichLabel.h"
#include "ui/kit/Sheet.h"
#include "ui/kit/TextField.h"
#include "ui/viewmodels/AwayAnswer.h"
#include "ui/viewmodels/AwayWords.h"

#include "domain/away.h"

#include <QMetaType>

#include <optional>
#include <vector>

namespace hourglen::ui {

/// The away card, "You were away": asks what a stretch without activity was, in up to four
/// steps, and reports one choice. Escape does not close it; its close mark and the backdrop
/// report "stop" after a long absence and "keep" otherwise. It reports once.
class IdlePrompt : public Sheet {
    Q_OBJECT
public:
    /// `projects` the unarchived ones, in catalogue order; `tasks` all of them.
    IdlePrompt(const AwayPeriod& absence, std::optional<std::string> runningLabel,
               std::vector<Project> projects, List<Task> tasks, QWidget* host);

    const AwayPeriod& absence() const { return m_absence; }
    AwayStep step() const { return m_step; }
    const AwayFacts& facts() const { return m_facts; }
    std::optional<Id> chosenProject() const { return m_projectId; }
    std::optional<Id> chosenTask() const { return m_taskId; }

    /// The answers explained on the first step, each term and its explanation.
    const QList<RichLabel*>& askAnswers() const { return m_askAnswers; }
    const QList<RichLabel*>& carryAnswers() const { return m_carryAnswers; }

    /// Moves to a step (as the card's own buttons do).
    void showStep(AwayStep step);

signals:
    void resolved(const hourglen::ui::IdleResolutionChoice& choice);

private:
    void report(const IdleResolutionChoice& choice);
    void fillTasks();
    void refreshCarry();
    void reassign(CarryOn carryOn);
    const Project* project() const;
    const Task* task() const;

    AwayPeriod m_absence;
    AwayFacts m_facts;
    std::vector<Project> m_projects;
    List<Task> m_tasks;
    AwayStep m_step = AwayStep::Ask;
    std::optional<Id> m_projectId;
    std::optional<Id> m_taskId;
    bool m_reported = false;

    RichLabel* m_intro;
    Label* m_long;
    Box* m_askBody;
    QList<RichLabel*> m_askAnswers;
    Box* m_breakBody;
    TextField* m_breakLabel;
    RichLabel* m_breakHint;
    Box* m_reassignBody;
    DropDown* m_project;
    DropDown* m_task;
    Field* m_taskBox;
    TextField* m_note;
    Box* m_carryBody;
    RichLabel* m_carryQuestion;
    QList<RichLabel*> m_carryAnswers;

    Button* m_elsewhere;
    Button* m_takeBreak;
    Button* m_working;
    Button* m_finished;
    Button* m_back;
    Button* m_recordPause;
    Button* m_recordStop;
    Button* m_next;
    Button* m_movedTo;
    Button* m_original;
};

} // namespace hourglen::ui

Q_DECLARE_METATYPE(hourglen::ui::IdleResolutionChoice)
