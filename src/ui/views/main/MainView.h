#pragma once

#include "CoverageBar.h"
#include "EntryList.h"
#include "Hero.h"
#include "NudgeCard.h"
#include "ProjectList.h"
#include "Totals.h"
#include "ui/kit/Button.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Messages.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/RisingSlot.h"
#include "ui/look/Page.h"

#include <array>

class QScrollArea;
class QSpacerItem;
class QStackedLayout;
class QVBoxLayout;

namespace hourglen::ui {

/// The window's content: "Loading…" until the document is in, then the full page (the
/// masthead, the control row, the banner and notice, the time-check card, the running
/// timer, the coverage bar, the four sections and the footer) or, in the compact shape,
/// the compact widget's slot. The page is also the host of every sheet and the undo toast.
/// It draws; the controller (App) fills it and handles what it raises.
class MainView : public Page {
    Q_OBJECT
public:
    explicit MainView(Timers& timers, QWidget* parent = nullptr);
    ~MainView() override;

    enum class Shows { Loading, Full, Compact };
    void setShows(Shows shows);
    /// Holds the page's layout while a change is drawn: laid out once, when it goes.
    LayoutOnce layOutOnce();
    Shows shows() const { return m_shows; }

    /// What follows the document: the running timer, the catalogue, the masthead's switches.
    void setDocument(const MainDocumentInputs& inputs);
    /// What follows the document and the day: today's entries, the period's totals, the words
    /// naming the day.
    void setDay(const MainDayInputs& inputs);
    /// What moves while an entry runs.
    void setFigures(const MainFigures& figures);
    /// The catalogue alone, after a project was opened or closed.
    void setProjects(const ProjectListInputs& inputs);
    /// Checks a period's button again after a press on the period already shown.
    void checkPeriod(Period period);
    /// The time check due (none hides the card), with the running label and the picks.
    void setCheck(const NudgeMode& mode, const std::optional<std::string>& runningLabel,
                  const std::vector<QuickPick>& picks);
    /// The storage banner's message; none hides it.
    void showError(const std::optional<QString>& message);
    /// The line under the masthead; none hides it.
    void showNotice(const std::optional<QString>& notice);
    /// The undo toast's offer; none withdraws it.
    void showUndo(const std::optional<QString>& label);
    /// Whether the undo toast may show (not in the compact shape).
    void setUndoAllowed(bool allowed);
    /// Hands over the note being typed for the running entry now (see `Hero::commitNote`).
    void commitNote();
    /// The time zone changed: every time of day shown is written again in the new one (today's
    /// rows at the next `setDay`).
    void redrawTimesOfDay();
    /// Puts the caret in the new-project box.
    void focusNewProject();

    /// The period buttons: Today, Week, All.
    const std::array<Button*, 3>& periodButtons() const { return m_periods; }

    /// Places the week's plan in its section and the compact widget in its shape.
    void setPlanAndCompact(QWidget* plan, QWidget* compact);
    /// Scrolls the page to its top ("Show the walkthrough").
    void scrollToTop();

signals:
    void addTimeRequested();
    void analyseRequested();
    void exportRequested();
    void importRequested();
    void compactRequested();
    void themeRequested();
    void settingsRequested();
    void periodChosen(Period period);
    // The intents of the page's parts, passed on as they come.
    void pauseRequested();
    void resumeRequested();
    void stopRequested();
    void editRunningRequested();
    void noteChanged(const QString& entryId, const QString& text);
    void keepGoingRequested();
    void pickRequested(const hourglen::ui::QuickPick& pick);
    void nothingRequested();
    void snoozeRequested(int minutes);
    void checkDismissed();
    void fillGapRequested(Millis from, Millis to);
    void toggleProjectRequested(const QString& projectId);
    /// An empty task id starts the project with no task.
    void startRequested(const QString& projectId, const QString& taskId);
    void addProjectRequested(const QString& name);
    void addTaskRequested(const QString& projectId, const QString& name);
    void renameProjectRequested(const QString& projectId, const QString& name);
    void renameTaskRequested(const QString& taskId, const QString& name);
    void deleteProjectRequested(const QString& projectId);
    void deleteTaskRequested(const QString& taskId);
    void editEntryRequested(const QString& entryId);
    void deleteEntryRequested(const QString& entryId);
    void errorDismissed();
    void noticeDismissed();
    void undoRequested();
    void undoDismissed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void tokensChanged() override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* buildMasthead();
    void settle();
    Button* control(Icon icon, const QString& text, const QString& hover);
    void sizeToWindow();
    void passOnIntents();
    void setIssue(const QString& issue, const QString& period);
    /// The light-or-dark toggle for a theme that is dark (offers light) or not.
    void setThemeIsDark(bool dark);

    Shows m_shows = Shows::Loading;
    QStackedLayout* m_stack;
    Label* m_loading;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QHBoxLayout* m_outer;
    Box* m_column;
    QVBoxLayout* m_items;
    Box* m_compactSlot;

    Label* m_issue;
    IconView* m_mark;
    Label* m_wordmark;
    Label* m_tagline;
    Label* m_todayLabel;
    Label* m_total;
    Box* m_controls;
    FlowLayout* m_controlFlow;
    Button* m_addTime;
    Button* m_analyse;
    Button* m_export;
    Button* m_import;
    Button* m_compact;
    Button* m_theme;
    Button* m_settings;
    QVBoxLayout* m_mastheadColumn;

    ErrorBanner* m_banner;
    NoticeLine* m_notice;
    NudgeCard* m_nudge;
    Hero* m_hero;
    CoverageBar* m_coverage;
    QSpacerItem* m_beforeSections;
    Section* m_projectsSection;
    ProjectList* m_projects;
    Section* m_entriesSection;
    EntryList* m_entries;
    Section* m_planSection;
    Box* m_planSlot;
    Section* m_totalsSection;
    Totals* m_totals;
    std::array<Button*, 3> m_periods{};
    Box* m_footerBox;
    Label* m_footer;
    UndoToast* m_toast;
};

} // namespace hourglen::ui
