/*
 * Opens, closes and refreshes what lies over the page, with an `OverlayHost` holding the widgets
 * by kind. An open method builds its sheet from the current document, connects its signals and
 * hands it to the host; the sheet's close request comes back to the matching close method. What a
 * sheet decides is applied through the holder, passed to the transfer or the updater, or emitted
 * as a signal. `follow` and `followSettings` push later changes into sheets already open. The away
 * card and the update banner come and go without emitting `changed`.
 */
#include "SheetRouter.h"

#include "Transfer.h"
#include "ui/look/QtStrings.h"
#include "ui/views/analysis/Analysis.h"
#include "ui/views/away/IdlePrompt.h"
#include "ui/views/editor/EntryEditor.h"
#include "ui/views/guidance/Glossary.h"
#include "ui/views/guidance/Walkthrough.h"
#include "ui/views/guidance/WhatsNew.h"
#include "ui/views/main/DeleteConfirm.h"
#include "ui/views/main/MainView.h"
#include "ui/views/settings/Settings.h"
#include "ui/views/settings/UpdateBanner.h"
#include "ui/views/transfer/ImportReportSheet.h"
#include "ui/views/transfer/StartAgainSheet.h"

#include "domain/catalogue.h"
#include "domain/editing.h"
#include "domain/plans.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <type_traits>

namespace hourglen::ui {

namespace {

/// Every field of the draft, the times included: an edited entry is a claim about the past.
EntryPatch patchOf(const EntryDraft& draft) {
    return EntryPatch{.projectId = draft.projectId,
                      .taskId = draft.taskId,
                      .note = draft.note,
                      .billable = draft.billable,
                      .start = draft.start,
                      .end = draft.end};
}

// Turns the notices of an edit into Qt strings in their order; an edit without notices gives an
// empty list.
QStringList noticesOf(const EditResult& result) {
    QStringList notices;
    for (const std::string& n : result.notices)
        notices << qs(n);
    return notices;
}

} // namespace

// The host takes the page from `m_services`, so that member has to be initialised before `m_host`.
SheetRouter::SheetRouter(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_host(std::make_unique<OverlayHost>(m_services.page)) {
}

SheetRouter::~SheetRouter() = default;

// The signal follows the placing, so a listener that asks which sheet is open gets the new one.
void SheetRouter::show(Overlay kind, QWidget* sheet) {
    m_host->show(kind, sheet);
    emit changed();
}

// By the time `changed` is heard the slot is empty, even though the widget itself is deleted
// later. The signal goes out even if nothing of this kind was open.
void SheetRouter::close(Overlay kind) {
    m_host->close(kind);
    emit changed();
}

// ---- The entries ------------------------------------------------------------------------

void SheetRouter::openEntryEditor(const Entry& entry) {
    // Copied, because the handlers below run long after the reference to the entry may have ended.
    const Id id = entry.id;
    // The editor is offered unarchived projects alone, but gets the full lists of tasks and
    // entries.
    auto* sheet = new EntryEditor(entry, unarchivedProjects(*db()), db()->tasks, db()->entries,
                                  m_services.now(), m_services.page, m_services.reach());
    connect(sheet, &EntryEditor::saveRequested, this, [this, id](const EntryDraft& draft) {
        const EntryPatch patch = patchOf(draft);
        // `applyWith` hands back the edit's result, whose notices are joined into one line for the
        // page.
        const EditResult result = m_services.holder->applyWith(
            [&](const Db& db, Millis now) { return editEntry(db, id, patch, now); });
        if (const QStringList notices = noticesOf(result); !notices.isEmpty())
            emit noticeRaised(notices.join(u' '));
        closeEntryEditor();
    });
    // The deletion is not done here: the id is sent out as a signal and the editor closes.
    connect(sheet, &EntryEditor::deleteRequested, this, [this, id] {
        emit deleteEntryRequested(id);
        closeEntryEditor();
    });
    connect(sheet, &EntryEditor::splitRequested, this, [this, id](const EntryDraft& draft, Millis at) {
        // The entry as the sheet shows it is cut: its edits are written first, in the same
        // change, so nothing typed is thrown away. A form nobody changed cuts the stored
        // entry as it is, so its confidence stays.
        const EntryPatch patch = patchOf(draft);
        // Set from inside the operation, since the result that comes back has no place to say
        // whether a cut was made.
        bool cut = false;
        const EditResult result = m_services.holder->applyWith([&](const Db& db, Millis now) {
            const Entry* entry = entryById(*db, id);
            // Starts as the document unchanged. If the entry is gone or the form matches it, this
            // is what goes on to the split.
            EditResult edited{db, {}};
            if (entry && changesEntry(draft, *entry))
                edited = editEntry(db, id, patch, now);
            // Cuts the document the edit produced and not the stored one, so that both steps land
            // as one change.
            const Db split = splitEntry(edited.db, id, at, now);
            // An equal document means no cut was made. The edits are still kept then, but the line
            // saying the entry was split is left out.
            cut = split != edited.db;
            edited.db = split;
            return edited;
        });
        QStringList notices = noticesOf(result);
        if (cut)
            notices << QStringLiteral("Entry split in two.");
        closeEntryEditor();
        if (!notices.isEmpty())
            emit noticeRaised(notices.join(u' '));
    });
    connect(sheet, &Sheet::closeRequested, this, &SheetRouter::closeEntryEditor);
    show(Overlay::EntryEditor, sheet);
}

void SheetRouter::closeEntryEditor() {
    close(Overlay::EntryEditor);
}

// A given range fills the form in beforehand; without one the sheet gets no preset.
void SheetRouter::openAddTime(std::optional<CoverageGap> range) {
    std::optional<PresetRange> preset;
    if (range)
        preset = PresetRange{range->from, range->to};
    auto* sheet = new AddTimeSheet(unarchivedProjects(*db()), db()->tasks, preset, m_services.clock->now(),
                                   m_services.page);
    connect(sheet, &AddTimeSheet::addRequested, this, [this](const EntryDraft& draft) {
        // A draft without an end takes its start as the end, so one starting at 5000 is passed on
        // as 5000 to 5000.
        const ManualEntryArgs args{
            draft.projectId, draft.taskId, draft.note, draft.start, draft.end.value_or(draft.start),
            std::nullopt};
        apply([args](const Db& db, Millis now) { return addManualEntry(db, args, now); });
        closeAddTime();
    });
    connect(sheet, &Sheet::closeRequested, this, &SheetRouter::closeAddTime);
    show(Overlay::AddTime, sheet);
}

void SheetRouter::closeAddTime() {
    close(Overlay::AddTime);
}

// ---- Deleting a project or task ---------------------------------------------------------

void SheetRouter::openDeleteProject(const Id& projectId) {
    // Points into the document, so the id and name are copied into the target. A project no longer
    // there opens nothing.
    const Project* project = projectById(*db(), projectId);
    if (!project)
        return;
    // The page's Escape rule closes it.
    openDeleteConfirm(DeleteTarget{DeleteTarget::Kind::Project, project->id, project->name,
                                   projectImpact(*db(), project->id, m_services.clock->now())},
                      false);
}

void SheetRouter::openDeleteTask(const Id& taskId) {
    const Task* task = taskById(*db(), taskId);
    if (!task)
        return;
    // A task carries no impact figures, unlike a project, and its sheet handles Escape by itself.
    openDeleteConfirm(DeleteTarget{DeleteTarget::Kind::Task, task->id, task->name, {}}, true);
}

void SheetRouter::openDeleteConfirm(const DeleteTarget& target, bool escapeCloses) {
    auto* sheet = new DeleteConfirm(target, m_services.page);
    // With the sheet's own Escape turned off, `closeOnEscape` is what closes it.
    if (!escapeCloses)
        sheet->setEscapeCloses(false);
    connect(sheet, &DeleteConfirm::confirmed, this, &SheetRouter::confirmDelete);
    connect(sheet, &DeleteConfirm::kept, this, &SheetRouter::closeDeleteConfirm);
    connect(sheet, &Sheet::closeRequested, this, &SheetRouter::closeDeleteConfirm);
    show(Overlay::DeleteConfirm, sheet);
}

// Takes the target from the open sheet, since the signal carries none. If no such sheet is open,
// nothing is deleted.
void SheetRouter::confirmDelete() {
    if (const auto* sheet = m_host->as<DeleteConfirm>(Overlay::DeleteConfirm)) {
        // Named as it was when the question was asked.
        const DeleteTarget target = sheet->target();
        // Captured by value below, so the operations do not depend on the sheet, which is about to
        // close.
        const Id id = target.id;
        const std::string label = "\u201c" + target.name + "\u201d deleted.";
        if (target.kind == DeleteTarget::Kind::Project)
            m_services.holder->applyUndoable(
                label, [id](const Db& db, Millis now) { return deleteProject(db, id, now); });
        else
            m_services.holder->applyUndoable(
                label, [id](const Db& db, Millis now) { return deleteTask(db, id, now); });
    }
    // Comes after the deletion, which still needs the sheet's target.
    closeDeleteConfirm();
}

void SheetRouter::closeDeleteConfirm() {
    close(Overlay::DeleteConfirm);
}

// ---- The settings and what opens from them ----------------------------------------------

UpdateState SheetRouter::updateState() const {
    // Without an updater the state reads as idle, so callers can use it without testing for one.
    return m_services.updater ? m_services.updater->state() : UpdateState(UpdateIdle{});
}

void SheetRouter::openSettings() {
    // Built again, the sheet would rise anew, lose its scroll and move the focus.
    if (m_host->isOpen(Overlay::Settings))
        return;
    const LoginStart& login = m_services.loginStart;
    auto* sheet = new SettingsSheet(m_services.page);
    // Becomes null once the sheet is destroyed. The handlers that save a file or change the login
    // setting test it before writing their outcome back.
    QPointer<SettingsSheet> shown(sheet);
    sheet->setUpdatesOffered(m_services.updater != nullptr);
    sheet->setVersion(QString::fromStdString(m_services.version));
    // `enabled` may be an empty function, and calling one would throw; the switch then shows off.
    sheet->setLaunchAtLogin(login.enabled && login.enabled());
    // The sheet is filled before it is shown. `followSettings` repeats this line and the two for
    // the checks and the updates while the sheet stays open.
    sheet->setDatabase(db());
    sheet->setNudgeStatus(m_services.checks());
    sheet->setUpdateState(updateState());
    connect(sheet, &Sheet::closeRequested, this, &SheetRouter::closeSettings);
    connect(sheet, &SettingsSheet::settingsChanged, this, [this](const SettingsPatch& patch) {
        // The patch is captured by value and applied at once, so settings take effect as they are
        // changed, with no separate save.
        apply([patch](const Db& db, Millis now) { return updateSettings(db, patch, now); });
    });
    connect(sheet, &SettingsSheet::testPromptRequested, this, [this] {
        emit testCheckRequested();
        closeSettings();
    });
    // The buttons that open another sheet open it in the settings' place.
    const auto inPlace = [this](void (SheetRouter::*open)()) {
        // The inner lambda holds copies of `this` and of the method pointer, so it outlives
        // `inPlace`, which ends with this function. Closing comes first, so the settings are gone
        // before the next sheet opens.
        return [this, open] {
            closeSettings();
            (this->*open)();
        };
    };
    connect(sheet, &SettingsSheet::walkthroughRequested, this, inPlace(&SheetRouter::openWalkthrough));
    connect(sheet, &SettingsSheet::glossaryRequested, this, inPlace(&SheetRouter::openGlossary));
    connect(sheet, &SettingsSheet::whatsNewRequested, this, inPlace(&SheetRouter::openWhatsNew));
    connect(sheet, &SettingsSheet::startAgainRequested, this, inPlace(&SheetRouter::openStartAgain));
    connect(sheet, &SettingsSheet::backupRequested, this, [this, shown] {
        // The line is what the transfer has to say about the save; it is passed on as it comes,
        // empty or not.
        const std::optional<QString> line = m_services.transfer->saveBackup();
        if (shown)
            shown->showSaveLine(line);
    });
    connect(sheet, &SettingsSheet::dailySummaryRequested, this, [this, shown] {
        const std::optional<QString> line = m_services.transfer->saveDailySummary();
        if (shown)
            shown->showSaveLine(line);
    });
    connect(sheet, &SettingsSheet::checkForUpdatesRequested, this, [this] {
        if (m_services.updater)
            m_services.updater->check(true);
    });
    connect(sheet, &SettingsSheet::installUpdateRequested, this, [this] {
        if (m_services.updater)
            m_services.updater->install();
    });
    connect(sheet, &SettingsSheet::launchAtLoginChanged, this, [this, shown](bool on) {
        const LoginStart& login = m_services.loginStart;
        if (login.setEnabled)
            login.setEnabled(on);
        // The switch shows what the desktop has, whether or not the change took.
        if (shown)
            shown->setLaunchAtLogin(login.enabled && login.enabled());
    });
    show(Overlay::Settings, sheet);
}

void SheetRouter::openSettingsAtUpdates() {
    // Read before `openSettings`, after which the sheet is open in either case.
    const bool wasOpen = m_host->isOpen(Overlay::Settings);
    openSettings();
    // Looked up through the host, because `openSettings` returns nothing and may have kept the
    // sheet already there.
    auto* sheet = m_host->as<SettingsSheet>(Overlay::Settings);
    if (!sheet)
        return;
    if (wasOpen)
        sheet->showUpdates();
    else // a sheet just built is laid out on the loop's next turn
        QTimer::singleShot(0, sheet, &SettingsSheet::showUpdates);
}

void SheetRouter::closeSettings() {
    close(Overlay::Settings);
}

void SheetRouter::openAnalysis() {
    // Built from the whole document and the present moment; `follow` keeps both up to date while
    // the sheet is open.
    auto* sheet = new AnalysisSheet(db(), m_services.now(), *m_services.timers, m_services.page);
    connect(sheet, &Sheet::closeRequested, this, &SheetRouter::closeAnalysis);
    // Saved as the exports are, through the transfer's save dialog.
    QPointer<AnalysisSheet> shown(sheet);
    // The sheet may be closed before the save returns, so the outcome is written back if it still
    // exists.
    connect(sheet, &AnalysisSheet::saveRequested, this,
            [this, shown](const std::string& filename, const std::string& content, const std::string& mime) {
                const std::optional<QString> line =
                    m_services.transfer->save(FileToSave{filename, content, mime});
                if (shown)
                    shown->showSaveLine(line);
            });
    show(Overlay::Analysis, sheet);
}

void SheetRouter::closeAnalysis() {
    close(Overlay::Analysis);
}

// The report is handed to the sheet, from which `importReport` reads it back while the sheet is
// open.
void SheetRouter::openImportReport(const MigrationReport& report) {
    auto* sheet = new ImportReportSheet(report, m_services.page);
    connect(sheet, &Sheet::closeRequested, this, &SheetRouter::closeImportReport);
    show(Overlay::ImportReport, sheet);
}

void SheetRouter::closeImportReport() {
    close(Overlay::ImportReport);
}

void SheetRouter::openWalkthrough() {
    // The page goes to its top before the tour is built over it.
    m_services.page->scrollToTop();
    auto* tour = new Walkthrough(m_services.page, *m_services.timers);
    connect(tour, &Walkthrough::closed, this, &SheetRouter::closeWalkthrough);
    // Uses the host directly and not `show`, so that `changed` is emitted after the tour has
    // started and not between the two steps.
    m_host->show(Overlay::Walkthrough, tour);
    tour->start(snapshotOf(*db()));
    emit changed();
}

// However the tour was closed, it is recorded as seen. `changed` comes last, when the slot is
// empty and the setting has been handed over.
void SheetRouter::closeWalkthrough() {
    m_host->close(Overlay::Walkthrough);
    apply([](const Db& db, Millis now) {
        return updateSettings(db, SettingsPatch{.walkthroughSeen = true}, now);
    });
    emit changed();
}

void SheetRouter::openGlossary() {
    auto* sheet = new Glossary(m_services.page);
    connect(sheet, &Sheet::closeRequested, this, &SheetRouter::closeGlossary);
    show(Overlay::Glossary, sheet);
}

void SheetRouter::closeGlossary() {
    close(Overlay::Glossary);
}

void SheetRouter::openWhatsNew() {
    auto* sheet = new WhatsNew(QString::fromStdString(m_services.version), m_services.page);
    connect(sheet, &Sheet::closeRequested, this, &SheetRouter::closeWhatsNew);
    show(Overlay::WhatsNew, sheet);
}

void SheetRouter::closeWhatsNew() {
    close(Overlay::WhatsNew);
}

void SheetRouter::openStartAgain() {
    // The summary is taken when the sheet opens and is not refreshed by `follow` or
    // `followSettings`.
    auto* sheet = new StartAgainSheet(ledgerSummary(*db(), m_services.now()), m_services.page);
    QPointer<StartAgainSheet> shown(sheet);
    connect(sheet, &Sheet::closeRequested, this, &SheetRouter::closeStartAgain);
    connect(sheet, &StartAgainSheet::backupRequested, this, [this, shown] {
        const std::optional<QString> line = m_services.transfer->saveBackup();
        if (shown)
            shown->showBackupLine(line);
    });
    connect(sheet, &StartAgainSheet::confirmed, this, [this, shown] {
        if (!shown)
            return;
        // Marks the sheet as busy for as long as the replacement runs; the mark is taken off below
        // if the sheet still exists.
        shown->setClearing(true);
        // A replacement that fails shows the storage banner and leaves the sheet open.
        if (const std::optional<QString> notice = m_services.transfer->startAgain()) {
            // The order counts: the restart is announced, the sheet closes and hands its focus
            // back, the notice is raised, and the caret is then moved to the project box.
            emit startedAgain();
            closeStartAgain();
            emit noticeRaised(*notice);
            // The list emptied while the sheet held the focus; the caret still belongs in the
            // new-project box, not on the control the sheet hands the focus back to.
            m_services.page->focusNewProject();
        }
        // Closing only schedules the deletion, so the pointer can still be set here after a
        // success as well as after a failure.
        if (shown)
            shown->setClearing(false);
    });
    show(Overlay::StartAgain, sheet);
}

void SheetRouter::closeStartAgain() {
    close(Overlay::StartAgain);
}

// Closes those of the listed kinds that are open, not just the topmost. Kinds left out, such as
// the glossary and the away card, are untouched.
void SheetRouter::closeOnEscape() {
    for (const Overlay kind : {Overlay::EntryEditor, Overlay::AddTime, Overlay::Settings, Overlay::Analysis,
                               Overlay::DeleteConfirm})
        if (m_host->isOpen(kind))
            close(kind);
}

// ---- What the open sheets are about -----------------------------------------------------

std::optional<Entry> SheetRouter::editingEntry() const {
    // The entry comes from the editor and is not looked up in the ledger again.
    if (const auto* editor = m_host->as<EntryEditor>(Overlay::EntryEditor))
        return editor->entry();
    return std::nullopt;
}

// A closed sheet gives the default state. An open one gives true, with the range it was opened for
// if it had one.
AddTimeState SheetRouter::addingTime() const {
    const auto* sheet = m_host->as<AddTimeSheet>(Overlay::AddTime);
    if (!sheet)
        return {};
    AddTimeState state{true, std::nullopt};
    if (const std::optional<PresetRange>& range = sheet->presetRange())
        state.range = CoverageGap{range->from, range->to};
    return state;
}

std::variant<std::monostate, Project, Task> SheetRouter::deleteTarget() const {
    const auto* sheet = m_host->as<DeleteConfirm>(Overlay::DeleteConfirm);
    // The empty alternative stands for no delete question being open.
    if (!sheet)
        return std::monostate{};
    const DeleteTarget& target = sheet->target();
    // A record gone meanwhile is still named as the sheet names it.
    const auto recordOr = [&](const auto* found) {
        // The record type follows from the pointer passed in, so one lambda serves projects and
        // tasks. When the pointer is null, the id and name are filled in and the other fields keep
        // their defaults.
        std::remove_cvref_t<decltype(*found)> record;
        if (found)
            return *found;
        record.id = target.id;
        record.name = target.name;
        return record;
    };
    if (target.kind == DeleteTarget::Kind::Project)
        return recordOr(projectById(*db(), target.id));
    return recordOr(taskById(*db(), target.id));
}

std::optional<MigrationReport> SheetRouter::importReport() const {
    if (const auto* sheet = m_host->as<ImportReportSheet>(Overlay::ImportReport))
        return sheet->report();
    return std::nullopt;
}

// ---- Following the document -------------------------------------------------------------

void SheetRouter::follow(bool documentToo) {
    if (auto* editor = m_host->as<EntryEditor>(Overlay::EntryEditor)) {
        // The entries are handed over when the document has changed; otherwise just the time moves
        // on.
        if (documentToo)
            editor->setEntries(db()->entries);
        editor->setNow(m_services.now());
    }
    if (auto* analysis = m_host->as<AnalysisSheet>(Overlay::Analysis)) {
        // The same split as for the editor: the document if it changed, the moment in either case.
        if (documentToo)
            analysis->setDb(db());
        analysis->setNow(m_services.now());
    }
}

// Refreshes the settings sheet and the tour if they are open, and does nothing for one that is
// not.
void SheetRouter::followSettings() {
    if (auto* settings = m_host->as<SettingsSheet>(Overlay::Settings)) {
        settings->setDatabase(db());
        settings->setNudgeStatus(m_services.checks());
        settings->setUpdateState(updateState());
    }
    if (auto* tour = m_host->as<Walkthrough>(Overlay::Walkthrough))
        tour->setSnapshot(snapshotOf(*db()));
}

// ---- What the page raises of itself ------------------------------------------------------

void SheetRouter::showAway(const std::optional<AwayPeriod>& absence,
                           const std::optional<std::string>& label) {
    // With no absence left, the card is closed if one had been raised; `m_awayShownFor` remembers
    // that.
    if (!absence) {
        if (m_awayShownFor) {
            m_awayShownFor.reset();
            m_host->close(Overlay::AwayCard);
        }
        return;
    }
    // Names one absence by entry, start and end, for instance `e1|1000|5000`. The same absence
    // reported again keeps its card, so an answer half given is not lost; an end moved to 6000
    // makes a new key and a new card.
    const std::string key =
        absence->entryId + "|" + std::to_string(absence->from) + "|" + std::to_string(absence->to);
    if (m_awayShownFor == key)
        return;
    m_awayShownFor = key;
    auto* card = new IdlePrompt(*absence, label, unarchivedProjects(*db()), db()->tasks, m_services.page);
    connect(card, &IdlePrompt::resolved, this, &SheetRouter::awayResolved);
    // Replaces a card still open for an earlier absence, as the host keeps one widget of a kind.
    m_host->show(Overlay::AwayCard, card);
}

// The same update state feeds the banner and the settings sheet, so both are brought up to date
// together.
void SheetRouter::followUpdates(bool running) {
    showUpdate(running);
    followSettings();
}

void SheetRouter::showUpdate(bool running) {
    const UpdateState state = updateState();
    auto* banner = m_host->as<UpdateBanner>(Overlay::UpdateBanner);
    // With nothing to say, a banner that is open is closed and none is built.
    if (bannerContent(state, running).kind == BannerContent::Kind::None) {
        if (banner)
            m_host->close(Overlay::UpdateBanner);
        return;
    }
    // Remembered because `banner` is set just below. The connections are made for a new banner
    // alone; made again on later calls, one press would install or dismiss repeatedly.
    const bool fresh = banner == nullptr;
    if (fresh) {
        banner = new UpdateBanner(m_services.page);
        connect(banner, &UpdateBanner::installRequested, this, [this] {
            if (m_services.updater)
                m_services.updater->install();
        });
        connect(banner, &UpdateBanner::dismissRequested, this, [this] {
            if (m_services.updater)
                m_services.updater->dismiss();
        });
    }
    // The compact shape draws no banner; it waits for the full window.
    banner->setAllowed(!m_host->suspended());
    // Set before the showing, so a new banner appears with its content in place.
    banner->setState(state, running);
    // An existing banner must not be passed again: `OverlayHost::show` first closes what the slot
    // holds and would delete this very widget.
    if (fresh)
        m_host->show(Overlay::UpdateBanner, banner);
}

} // namespace hourglen::ui
