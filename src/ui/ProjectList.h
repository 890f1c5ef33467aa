#pragma once

#include "Controls.h"
#include "Derived.h"
#include "Motion.h"
#include "Page.h"
#include "Paragraph.h"
#include "Primitives.h"
#include "Sheet.h"

#include "domain/catalogue.h"

#include <QPointer>

#include <map>
#include <optional>
#include <set>
#include <vector>

class QVBoxLayout;

namespace hourglen::ui {

class ProjectRow;
class EntryRow;

/// The box a new project or task is typed into: a plus, a frameless field and, for
/// projects, an "Add" link; warmer while hovered or holding the focus. While it asks for
/// the ledger's first project it wears an amber border and breathes until it takes the focus.
class AddBox : public Box, public ShadowCaster {
public:
    /// `dashed`: the task boxes' dashed border.
    explicit AddBox(bool dashed, QWidget* parent = nullptr);

    TextField* field() const { return m_field; }
    /// Adds the "Add" link at the right end (the project box).
    Button* addLink();
    void setEmphasised(bool on);
    bool emphasised() const { return m_emphasised; }
    bool breathing() const;

    void paintCastShadow(QPainter& painter, const QRectF& box) const override;
    int castShadowReach() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void tokensChanged() override;

private:
    bool hot() const;
    void refreshBreath();

    bool m_dashed;
    bool m_hovered = false;
    bool m_emphasised = false;
    TextField* m_field;
    Button* m_add = nullptr;
    LoopingMotion* m_breath;
};

/// Section I: the catalogue of what can be tracked, where projects and their tasks are
/// added, renamed, deleted and started. Keeps the text typed in its boxes and the one name
/// being edited; rows are kept and updated in place, so typing survives every redraw.
class ProjectList : public Box {
    Q_OBJECT
public:
    explicit ProjectList(QWidget* parent = nullptr);
    ~ProjectList() override;

    /// Every project and task (archived ones are hidden) and which projects are open.
    void setCatalogue(const Db& db, const std::map<Id, bool>& expanded);
    /// Today's time per project id; projects not listed show 0m.
    void setTimes(const std::map<Id, Millis>& todayMs);

    TextField* newProjectField() const { return m_newProject->field(); }
    AddBox* newProjectBox() const { return m_newProject; }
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
    std::map<Id, Millis> m_times;
    std::optional<bool> m_hadProjects;
};

/// Section II: today's entries, latest first, each with its times, what it was, its note,
/// its finished pauses and its worked time; edit and delete on each row.
class EntryList : public Box {
    Q_OBJECT
public:
    explicit EntryList(QWidget* parent = nullptr);
    ~EntryList() override;

    /// The entries in the order given, named from `db`, measured at `now`.
    void setEntries(const std::vector<List<Entry>::Ref>& entries, const Db& db, Millis now);
    /// Moves running rows' figures to `now`.
    void setNow(Millis now);

    int rowCount() const { return int(m_order.size()); }
    /// The texts of a row, for tests: times, name, project, figure, note, pauses.
    QStringList rowTexts(int index) const;

signals:
    void edit(const QString& entryId);
    void remove(const QString& entryId);

protected:
    void tokensChanged() override;

private:
    EmptyNote* m_empty;
    Box* m_rowsBox;
    QVBoxLayout* m_rows;
    std::map<Id, EntryRow*> m_rowOf;
    std::vector<Id> m_order;
};

/// Section IV's table: a row per project with its share and time, open to its tasks, and
/// the grand total. Which rows are open is kept by row id across periods.
class Totals : public Box {
    Q_OBJECT
public:
    explicit Totals(QWidget* parent = nullptr);

    void setTable(const TotalsTable& table);
    const TotalsTable& table() const { return m_table; }
    /// The lines shown, for tests: "name|share|time" per row and "  name|time" per child.
    QStringList lines() const;
    QString totalText() const;
    void setOpen(const std::string& rowId, bool open);

protected:
    void tokensChanged() override;

private:
    void rebuild();
    void rebuildRows();

    TotalsTable m_table;
    bool m_built = false;
    std::set<std::string> m_open;
    QVBoxLayout* m_column;
    QStringList m_lines;
    QString m_total;
};

/// What a delete confirmation is about.
struct DeleteTarget {
    enum class Kind { Project, Task };
    Kind kind = Kind::Project;
    Id id;
    std::string name;
    ProjectImpact impact; ///< what goes with a project
};

/// The confirmation before a project or task is deleted: what else goes with it, "Keep it"
/// and "Delete". It only asks; the window closes it.
class DeleteConfirm : public Sheet {
    Q_OBJECT
public:
    DeleteConfirm(const DeleteTarget& target, QWidget* host);

    /// The body's words, for the target.
    static std::vector<TextRun> bodyFor(const DeleteTarget& target);
    QString bodyText() const;
    Button* keepButton() const { return m_keep; }
    Button* deleteButton() const { return m_delete; }

signals:
    void confirmed();
    void kept();

private:
    Paragraph* m_body;
    Button* m_keep;
    Button* m_delete;
};

} // namespace hourglen::ui
