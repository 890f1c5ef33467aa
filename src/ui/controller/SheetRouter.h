#pragma once

#include "Overlays.h"
#include "ui/viewmodels/AwayAnswer.h"
#include "ui/viewmodels/Derived.h"

#include "core/Clock.h"
#include "core/DatabaseHandle.h"
#include "core/NudgeWatch.h"
#include "core/Updater.h"
#include "domain/away.h"
#include "domain/migrate.h"
#include "domain/plans.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace hourglen {
class Bridge;
}

namespace hourglen::ui {

class MainView;
class Transfer;
struct DeleteTarget;

/// Starting the program when the person logs in, as the desktop keeps it.
struct LoginStart {
    std::function<bool()> enabled;        ///< whether it does now
    std::function<bool(bool)> setEnabled; ///< turns it on or off; false when that failed
};

/// The Add time sheet's state: closed, open, or open on a range ("Fill this gap").
struct AddTimeState {
    bool open = false;
    std::optional<CoverageGap> range;
};

/// Builds, opens and closes the sheets over the page, and carries out what they ask through
/// the holder. Which sheets are open, and on what, the overlay host and the sheets themselves
/// say; nothing here keeps it a second time.
class SheetRouter : public QObject {
    Q_OBJECT
public:
    struct Services {
        MainView* page = nullptr;
        DatabaseHandle* holder = nullptr;
        Clock* clock = nullptr;
        Timers* timers = nullptr;
        Bridge* bridge = nullptr;
        Transfer* transfer = nullptr;
        Updater* updater = nullptr; ///< none: the settings offer no updates
        LoginStart loginStart = {};
        std::string version = {};
        std::function<Millis()> now;         ///< the moment durations are measured at
        std::function<EntryReach()> reach;   ///< how far the entries reach, as last measured
        std::function<NudgeStatus()> checks; ///< the time checks' status, for the settings
    };

    explicit SheetRouter(Services services, QObject* parent = nullptr);
    ~SheetRouter() override;

    OverlayHost& host() { return *m_host; }
    const OverlayHost& host() const { return *m_host; }
    bool isOpen(Overlay kind) const { return m_host->isOpen(kind); }

    void openEntryEditor(const Entry& entry);
    void closeEntryEditor();
    void openAddTime(std::optional<CoverageGap> range = std::nullopt);
    void closeAddTime();
    void openDeleteProject(const Id& projectId);
    void openDeleteTask(const Id& taskId);
    void confirmDelete();
    void closeDeleteConfirm();
    /// Opens the settings; settings already open stay as they are.
    void openSettings();
    /// Opens the settings, or keeps them, at the updates group.
    void openSettingsAtUpdates();
    void closeSettings();
    void openAnalysis();
    void closeAnalysis();
    void openImportReport(const MigrationReport& report);
    void closeImportReport();
    /// Also scrolls the page to the top, as "Show the walkthrough" does.
    void openWalkthrough();
    /// Closing by any route marks the walkthrough seen.
    void closeWalkthrough();
    void openGlossary();
    void closeGlossary();
    void openWhatsNew();
    void closeWhatsNew();
    void openStartAgain();
    void closeStartAgain();
    /// Escape: the editor, Add time, the settings, the analysis and the delete confirmation
    /// close; the rest close by their own buttons.
    void closeOnEscape();

    /// The entry the editor edits, as it was when the editor opened; none while it is closed.
    std::optional<Entry> editingEntry() const;
    AddTimeState addingTime() const;
    /// The project or task the delete confirmation asks about.
    std::variant<std::monostate, Project, Task> deleteTarget() const;
    std::optional<MigrationReport> importReport() const;

    /// Keeps the open editor and analysis on the latest document and moment.
    void follow(bool documentToo);
    /// The settings sheet and the walkthrough follow the document, the checks and updates.
    void followSettings();
    /// The away card asks about `absence` (none: it closes), naming the running work as
    /// `label`; the same absence asked about already is left as it is.
    void showAway(const std::optional<AwayPeriod>& absence, const std::optional<std::string>& label);
    /// The update banner follows the updater's state and whether an entry runs; the
    /// settings follow as `followSettings` has them.
    void followUpdates(bool running);

signals:
    /// A sheet opened or closed.
    void changed();
    /// A line for under the masthead, from what a sheet did.
    void noticeRaised(const QString& notice);
    /// The editor's Delete.
    void deleteEntryRequested(const hourglen::Id& entryId);
    /// The settings' "try a time check now".
    void testCheckRequested();
    /// The ledger was emptied by "Start again".
    void startedAgain();
    /// The away card's answer.
    void awayResolved(const hourglen::ui::IdleResolutionChoice& choice);

private:
    const Db& db() const { return m_services.holder->db(); }
    void apply(const DatabaseHandle::Operation& op) { m_services.holder->apply(op); }
    UpdateState updateState() const;
    void showUpdate(bool running);
    void openDeleteConfirm(const DeleteTarget& target, bool escapeCloses);
    void show(Overlay kind, QWidget* sheet);
    void close(Overlay kind);

    Services m_services;
    std::unique_ptr<OverlayHost> m_host;
    std::optional<std::string> m_awayShownFor;
};

} // namespace hourglen::ui
