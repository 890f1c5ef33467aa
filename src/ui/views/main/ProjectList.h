#pragma once

#include "ui/kit/AddBox.h"
#include "ui/kit/Button.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/TextField.h"
#include "ui/look/Page.h"
#include "ui/viewmodels/MainInputs.h"

#include "domain/types.h"

#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace hourglen::ui {

class ProjectRow;

/// Section I: the catalogue of what can be tracked, where projects and their tasks are
/// added, renamed, deleted and started. Keeps the text typed in its boxes and the one name
/// being edited; rows are kept and updated in place, so typing survives every redraw.
class ProjectList : public Box {
    Q_OBJECT
public:
    explicit ProjectList(QWidget* parent = nullptr);
    ~ProjectList() override;

    /// Every project and task (archived ones are hidden) and which projects are open.
    void setInputs(const ProjectListInputs& inputs);
    /// Today's time per project id; projects not listed show 0m.
    void setTimes(const std::map<Id, Millis>& todayMs);

    TextField* newProjectField() const { return m_newProject->field(); }
    Button* addLink() const { return m_add; }
    /// The rows' project ids in the order shown.
    QStringList rowIds() const;
    /// A project row's figure, for tests.
    QString figureOf(const Id& projectId) const;

signals:
    void toggle(const QString& projectId);
    /// An empty task id starts the project with no task.
    void start(const QString& projectId, const QString& taskId);
    void addProject(const QString& name);
    void addTask(const QString& projectId, const QString& name);
    void renameProject(const QString& projectId, const QString& name);
    void renameTask(const QString& taskId, const QString& name);
    void deleteProject(const QString& projectId);
    void deleteTask(const QString& taskId);

private:
    friend class ProjectRow;
    void submitNewProject();
    void placeTargets();

    AddBox* m_newProject;
    Button* m_add;
    EmptyNote* m_empty;
    Box* m_rowsBox;
    QVBoxLayout* m_rows;
    std::map<Id, ProjectRow*> m_rowOf;
    std::vector<Id> m_order;
    // The projects and tasks the rows show.
    bool m_shown = false;
    Names m_shownCatalogue;
    std::map<Id, bool> m_shownExpanded;
    std::map<Id, Millis> m_times;
    std::optional<bool> m_hadProjects;
};

} // namespace hourglen::ui
