/*
 * Builds the files that go out, judges the ones that come in, and clears the ledger. The free
 * functions take a document or text and return values, and replace nothing themselves. Transfer
 * runs them on the live document: importFile reads the bytes, importText gets a plan from
 * planImport, and only a plan holding a document reaches the holder's replace. Saving goes the
 * other way, from an export function through save to the bridge, which yields a line to show or
 * none. The two sheets hold no document; they show a report or a summary and emit signals for
 * their owner to act on.
 */
#include "Transfer.h"

#include "Accessibility.h"

#include "Primitives.h"
#include "RichLabel.h"
#include "SheetParts.h"

#include "domain/catalogue.h"
#include "domain/document.h"
#include "domain/exports.h"
#include "domain/json.h"
#include "domain/time.h"

#include <QFile>
#include <QFileDialog>
#include <QScrollArea>
#include <QTimeZone>

#include <boost/json/value.hpp>

namespace hourglen::ui {

namespace {

// English names held here, so dayAndMonthOf does not depend on the system's language. The order
// matters because the month number is the index.
const char* const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Takes both forms because some plurals are not made by adding an s, such as "week's plan" and
// "weeks' plans". Zero takes the plural: 0 gives "0 entries", 1 gives "1 entry".
QString counted(std::size_t n, const char* one, const char* many) {
    return n == 1 ? QStringLiteral("1 %1").arg(QString::fromUtf8(one))
                  : QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(many));
}

// Qt gives an empty id when it cannot tell the zone. That becomes null here, so the backup is
// handed no name instead of a blank one.
Nullable<std::string> systemZoneName() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty())
        return std::nullopt;
    return id.toStdString();
}

} // namespace

// The same `now` dates the file name and measures the content, so the two cannot disagree within
// one export.
FileToSave csvExport(const Database& db, Millis now) {
    return {csvFileName(stamp(now)), toCSV(db, now), std::string(CSV_MEDIA_TYPE)};
}

FileToSave dailySummaryExport(const Database& db, Millis now) {
    return {dailySummaryFileName(stamp(now)), toDailySummaryCSV(db, now), std::string(CSV_MEDIA_TYPE)};
}

FileToSave backupExport(const Db& db, Millis now) {
    return {backupFileName(stamp(now)), serializeBackup(toBackup(db, now, systemZoneName())),
            std::string(BACKUP_MEDIA_TYPE)};
}

// Decides what the text is without changing the live document. The checks run from the most basic
// failure to the most specific kind, and each settles the plan and returns. `db` is non-null only
// for Restore and Migrate, which is what importText relies on.
ImportPlan planImport(const std::optional<std::string>& text, Millis now) {
    ImportPlan plan;
    if (!text) {
        plan.kind = ImportPlan::Kind::Unreadable;
        plan.notice = QStringLiteral("That file couldn't be opened, so there was nothing to read.");
        return plan;
    }
    // A view into the caller's text, so dropping the mark below moves the start along by three
    // bytes without copying the file.
    std::string_view body = *text;
    // A byte-order mark is not part of the JSON, though editors on some systems add one.
    if (body.starts_with("\xEF\xBB\xBF"))
        body.remove_prefix(3);
    const std::optional<boost::json::value> value = parseJson(body);
    if (!value) {
        plan.kind = ImportPlan::Kind::NotJson;
        plan.notice = QStringLiteral("That file isn't valid JSON, so there was nothing to read.");
        return plan;
    }
    // Once the format is recognised, the text is settled here: damaged contents end as BadBackup
    // and are not tried as a first-generation file. The as_object() call below needs an object, so
    // isV2Backup must hold for objects only.
    if (isV2Backup(*value)) {
        const boost::json::value* database = value->as_object().if_contains("database");
        // A missing "database" key and contents that cannot be coerced both come out as null, and
        // so give the same notice.
        plan.db = database ? coerceDatabase(*database, now) : nullptr;
        if (!plan.db) {
            plan.kind = ImportPlan::Kind::BadBackup;
            plan.notice =
                QStringLiteral("That backup is the right format but its contents couldn't be read.");
            return plan;
        }
        plan.kind = ImportPlan::Kind::Restore;
        plan.label = RESTORE_LABEL;
        plan.notice = restoredNotice(plan.db->entries.size());
        return plan;
    }
    if (looksLikeV1Backup(*value)) {
        // The migration builds a separate document and has to run before the emptiness check,
        // because that check reads its report.
        MigrationResult result = migrateV1(*value, now);
        if (importsNothing(result.report)) {
            plan.kind = ImportPlan::Kind::NothingToImport;
            // A string_view need not end in a null character, so its length is passed along.
            plan.notice = QString::fromUtf8(NOTHING_TO_IMPORT.data(), qsizetype(NOTHING_TO_IMPORT.size()));
            return plan;
        }
        // The notice stays empty for this kind, since the report tells the person what came
        // across.
        plan.kind = ImportPlan::Kind::Migrate;
        plan.label = V1_IMPORT_LABEL;
        plan.db = std::move(result.database);
        plan.report = std::move(result.report);
        return plan;
    }
    plan.kind = ImportPlan::Kind::NotOurs;
    plan.notice = QStringLiteral("That file isn't a Hourglen backup.");
    return plan;
}

QString restoredNotice(std::size_t entries) {
    return QStringLiteral("Restored %1 from the backup.").arg(counted(entries, "entry", "entries"));
}

// Counts of zero leave their sentence empty, and the report sheet skips empty sentences. Singular
// and plural are written out in full where the verb changes too, as in "was" and "were".
ImportReportText importReportText(const MigrationReport& report) {
    ImportReportText text;
    if (report.closedRunning == 1)
        text.closedRunning = QStringLiteral(
            "1 timer was still running and has been closed at the point the old app had counted to.");
    else if (report.closedRunning > 1)
        text.closedRunning =
            QStringLiteral("%1 timers were still running and have been closed at the point the old "
                           "app had counted to.")
                .arg(report.closedRunning);
    if (report.reconciled > 0)
        text.reconciled =
            QStringLiteral("%1 %2 had paused time — the totals you were seeing are preserved exactly.")
                .arg(report.reconciled)
                .arg(report.reconciled == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
    // Each reason is named once, in the order first met, while the count covers all skipped items.
    // Three items, two of them sharing a reason, read "3 entries could not be read: first reason;
    // second reason."
    if (!report.skipped.empty()) {
        QStringList reasons;
        for (const SkippedItem& item : report.skipped)
            if (!reasons.contains(qs(item.reason)))
                reasons << qs(item.reason);
        const std::size_t n = report.skipped.size();
        // The reasons are filled in last, so a percent sign followed by a digit inside one is not
        // taken for a placeholder by a later arg().
        text.skipped = QStringLiteral("%1 %2 could not be read: %3.")
                           .arg(n)
                           .arg(n == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                           .arg(reasons.join(QStringLiteral("; ")));
    }
    for (const std::string& warning : report.warnings)
        text.warnings << qs(warning);
    return text;
}

// Only the ends are trimmed: " Start Again " matches, but two spaces between the words do not. The
// typed text is lowered and the phrase is not, so START_AGAIN_PHRASE has to stay in lower case.
bool matchesStartAgainPhrase(const QString& typed) {
    return typed.trimmed().toLower() ==
           QString::fromUtf8(START_AGAIN_PHRASE.data(), qsizetype(START_AGAIN_PHRASE.size()));
}

// A ledger with projects or plans but no entries can still be cleared, so zero drops the count
// instead of saying "Cleared 0 entries".
QString startAgainNotice(std::size_t entries) {
    const QString rest = QStringLiteral("Your settings are as they were. Start with a project below.");
    if (entries == 0)
        return QStringLiteral("Cleared. ") + rest;
    return QStringLiteral("Cleared %1. ").arg(counted(entries, "entry", "entries")) + rest;
}

// Months count from 1 and the table from 0, so October, month 10, is MONTHS[9]. The year is not
// shown.
QString dayAndMonthOf(Millis ts) {
    const LocalTime local = localTime(ts);
    return QStringLiteral("%1 %2").arg(local.day).arg(QString::fromLatin1(MONTHS[(local.month - 1) % 12]));
}

bool ledgerIsEmpty(const LedgerSummary& summary) {
    return summary.entries == 0 && summary.projects == 0 && summary.plans == 0;
}

// Spaces and punctuation sit in the plain runs, so the bold ones cover just the figures. With 12
// entries, 2 projects, 1 task and no plans it ends "across 2 projects and 1 task", then the line
// about settings.
QList<TextSpan> startAgainSentence(const LedgerSummary& summary) {
    const auto plain = [](const QString& text) { return TextSpan{text, false, false}; };
    const auto bold = [](const QString& text) { return TextSpan{text, true, false}; };
    QString span;
    // Both ends are needed for a span. Without them it stays empty and the text runs straight on
    // to ", across".
    if (summary.first && summary.last) {
        // Starts on one day read "on"; the same date a year apart still reads "from … to".
        span = dayKey(*summary.first) == dayKey(*summary.last)
                   ? QStringLiteral(" on %1").arg(dayAndMonthOf(*summary.first))
                   : QStringLiteral(" from %1 to %2")
                         .arg(dayAndMonthOf(*summary.first), dayAndMonthOf(*summary.last));
    }
    QList<TextSpan> spans = {plain(QStringLiteral("This deletes ")),
                             bold(counted(summary.entries, "entry", "entries")),
                             plain(QStringLiteral(", ")),
                             bold(qs(fmtHuman(summary.trackedMs))),
                             plain(QStringLiteral(" of tracked time") + span + QStringLiteral(", across ")),
                             bold(counted(summary.projects, "project", "projects")),
                             plain(QStringLiteral(" and ")),
                             bold(counted(summary.tasks, "task", "tasks"))};
    if (summary.plans > 0) {
        spans << plain(QStringLiteral(", and "))
              << bold(counted(summary.plans, "week's plan", "weeks' plans"));
    }
    spans << plain(QStringLiteral(". Your settings, style and quiet hours stay exactly as they are."));
    return spans;
}

// Keeps references, so the holder, the bridge and the clock must outlive this object.
Transfer::Transfer(DatabaseHandle& handle, Bridge& bridge, const Clock& clock)
    : m_handle(handle)
    , m_bridge(bridge)
    , m_clock(clock) {
}

// An empty result is passed on as it is, so the caller can tell a cancelled save from one with
// something to say and leave its notice alone.
std::optional<QString> Transfer::save(const FileToSave& file) {
    const std::optional<std::string> line =
        describeSave(m_bridge.saveTextFile(file.name, file.content, file.mime));
    if (!line)
        return std::nullopt;
    return qs(*line);
}

std::optional<QString> Transfer::saveCsv() {
    return save(csvExport(*m_handle.db(), m_clock.now()));
}

std::optional<QString> Transfer::saveDailySummary() {
    return save(dailySummaryExport(*m_handle.db(), m_clock.now()));
}

std::optional<QString> Transfer::saveBackup() {
    return save(backupExport(m_handle.db(), m_clock.now()));
}

// Blocks until the person chooses or cancels. The filter lists both spellings because some
// choosers match the extension by case.
QString Transfer::chooseFile(QWidget* parent) {
    // A new chooser each time, so choosing the same file again reads it again.
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Import"), {},
                                        QStringLiteral("JSON files (*.json *.JSON)"));
}

// Failing to open and failing while reading both end as "no text" and give the unreadable notice.
// An empty file is still text, so it goes on to the JSON check.
ImportOutcome Transfer::importFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return importText(std::nullopt);
    const QByteArray bytes = file.readAll();
    // readAll() has no error result of its own and may return only part of the file, so the error
    // is checked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        return importText(std::nullopt);
    return importText(bytes.toStdString());
}

ImportOutcome Transfer::importText(const std::optional<std::string>& text) {
    ImportPlan plan = planImport(text, m_clock.now());
    ImportOutcome outcome;
    // No document means the plan was refused, whatever its kind; its notice says why and
    // `replaced` stays false.
    if (!plan.db) {
        outcome.notice = plan.notice;
        return outcome;
    }
    // The window stays in the shape it is in: a backup saved in the widget would otherwise
    // have the full, framed window draw the widget, and the next switch would remember the
    // full window's place as the widget's.
    const Db next =
        updateSettings(plan.db, SettingsPatch{.compact = m_handle.db()->settings.compact}, m_clock.now());
    // `next` is the incoming document with the current `compact` value put in. The label goes with
    // the replacement to name its snapshot.
    if (!m_handle.replace(next, plan.label).ok())
        return outcome; // the holder shows why; the document is as it was
    outcome.replaced = true;
    // A migration answers with its report and a restore with its notice, so the window gets one or
    // the other.
    if (plan.report)
        outcome.report = std::move(plan.report);
    else
        outcome.notice = plan.notice;
    return outcome;
}

std::optional<QString> Transfer::startAgain() {
    // Counted before the replacement, because afterwards the holder's document is the cleared one.
    const std::size_t entries = m_handle.db()->entries.size();
    // The namespace is spelled out because a plain startAgain here would find this member function
    // instead.
    if (!m_handle.replace(hourglen::startAgain(m_handle.db(), m_clock.now()), START_AGAIN_LABEL).ok())
        return std::nullopt;
    return startAgainNotice(entries);
}

ImportReportSheet::ImportReportSheet(const MigrationReport& report, QWidget* host)
    : Sheet(QStringLiteral("Imported"), host)
    , m_gotIt(new Button(ButtonKind::Primary, QStringLiteral("Got it"))) {
    auto* body = new Column(0.75);
    auto* counts = new Column(0.1);
    const std::pair<const char*, int> rows[] = {
        {"Entries", report.entries}, {"Projects", report.projects}, {"Tasks", report.tasks}};
    for (const auto& [name, count] : rows) {
        auto* row = new Row;
        row->row()->addWidget(
            new Label(QString::fromUtf8(name), TextStyle::body(TextSize::Base, ColorRole::InkSoft)));
        // The stretch of 1 gives the leader the spare width, which pushes the counts to the right
        // edge.
        row->row()->addWidget(new Leader, 1);
        row->row()->addWidget(
            new Label(QString::number(count), TextStyle::display(TextSize::Medium).withTabular()));
        counts->add(row);
    }
    body->add(counts);
    const ImportReportText text = importReportText(report);
    // `m_lines` grows alongside the paragraphs, so lines() matches what is shown, in the same
    // order. Skipped items and warnings follow below in their own colours.
    for (const QString& line : {text.closedRunning, text.reconciled})
        if (!line.isEmpty()) {
            body->add(paragraph(line, TextStyle::body(TextSize::Small, ColorRole::Ink)));
            m_lines << line;
        }
    if (!text.skipped.isEmpty()) {
        body->add(paragraph(text.skipped, TextStyle::body(TextSize::Small, ColorRole::AmberDeep)));
        m_lines << text.skipped;
    }
    for (const QString& warning : text.warnings) {
        body->add(paragraph(warning, TextStyle::body(TextSize::Small, ColorRole::InkSoft)));
        m_lines << warning;
    }
    setBody(body);
    addFooterButton(m_gotIt);
    connect(m_gotIt, &QAbstractButton::clicked, this,
            [this] { emit closeRequested(CloseReason::CloseMark); });
}

QStringList ImportReportSheet::lines() const {
    return m_lines;
}

// An empty ledger gets one sentence and no phrase field, backup button or status line. Those
// pointers then stay null, so phraseField(), backupButton() and backupLine() can return null, and
// the other methods check before using them.
StartAgainSheet::StartAgainSheet(const LedgerSummary& summary, QWidget* host)
    : Sheet(QStringLiteral("Start again?"), host)
    , m_summary(summary)
    , m_confirm(new Button(ButtonKind::Danger, QStringLiteral("Clear all data")))
    , m_keep(new Button(ButtonKind::Quiet, QStringLiteral("Keep everything"))) {
    installViewRoles();
    auto* body = new Column(0.9);
    if (ledgerIsEmpty(summary)) {
        body->add(paragraph(QStringLiteral("There is nothing to clear. The ledger is already empty."),
                            TextStyle::body(TextSize::Small, ColorRole::Ink)));
    } else {
        m_sentence = new RichLabel(TextStyle::body(TextSize::Small, ColorRole::Ink));
        m_sentence->setSpans(startAgainSentence(summary));
        body->add(m_sentence);
        body->add(paragraph(
            QStringLiteral("There is no undo. If any of it might matter later, save a backup first; it "
                           "can be imported again any time."),
            TextStyle::body(TextSize::Small, ColorRole::InkMute)));
        m_backup = new Button(ButtonKind::Quiet, QStringLiteral("Save a backup first"));
        m_backupLine = new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute));
        m_backupLine->setWordWrap(true);
        m_backupLine->setProperty(ROLE_PROPERTY, QStringLiteral("status"));
        m_backupLine->hide();
        auto* backup = new Line(0.75);
        backup->add(m_backup);
        backup->add(m_backupLine, 1);
        backup->addStretch(); // the button keeps to the left while there is no line
        body->add(backup);

        auto* prompt = new Row;
        prompt->row()->addWidget(new Label(QStringLiteral("Type"), TextStyle::smallCaps(ColorRole::InkMute)));
        prompt->row()->addSpacing(4);
        // The words shown here, in the placeholder and in the accessible name are written out
        // separately from START_AGAIN_PHRASE. If the phrase changes, they must change with it, or
        // the sheet would ask for words it does not accept.
        prompt->row()->addWidget(
            new Label(QStringLiteral("start again"), TextStyle::body(TextSize::Small).withWeight(600)));
        prompt->row()->addSpacing(4);
        prompt->row()->addWidget(
            new Label(QStringLiteral("to confirm"), TextStyle::smallCaps(ColorRole::InkMute)));
        prompt->row()->addStretch();
        m_phrase = new TextField;
        m_phrase->setPlaceholderText(QStringLiteral("start again"));
        m_phrase->setAccessibleName(QStringLiteral("Type start again to confirm"));
        m_phrase->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        auto* confirm = new Column(0.35);
        confirm->add(prompt);
        confirm->add(m_phrase);
        body->add(confirm);
        setInitialFocus(m_phrase);
        connect(m_phrase, &QLineEdit::textChanged, this, [this] { refresh(); });
        // The field reports Return whatever state the button is in, so the button's state is
        // checked here. Otherwise Return would confirm before the phrase was complete.
        connect(m_phrase, &QLineEdit::returnPressed, this, [this] {
            if (m_confirm->isEnabled())
                emit confirmed();
        });
        connect(m_backup, &QAbstractButton::clicked, this, &StartAgainSheet::backupRequested);
    }
    setBody(body);
    // A one-line body must not squeeze the title: the body's scroll area may be as short as
    // its content.
    if (auto* scroll = findChild<QScrollArea*>())
        scroll->setMinimumHeight(1);
    addFooterButton(m_keep);
    addFooterButton(m_confirm);
    connect(m_keep, &QAbstractButton::clicked, this, [this] { emit closeRequested(CloseReason::CloseMark); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        if (m_confirm->isEnabled())
            emit confirmed();
    });
    // A new button starts enabled, so the first refresh is what disables the confirmation before
    // anything is typed.
    refresh();
}

// No line and an empty line are treated alike: the label is blanked and hidden, and nothing is
// announced. Text and accessible name are set before the announcement so that it carries the new
// words.
void StartAgainSheet::showBackupLine(const std::optional<QString>& line) {
    if (!m_backupLine)
        return;
    const QString text = line.value_or(QString());
    m_backupLine->setText(text);
    m_backupLine->setAccessibleName(text);
    m_backupLine->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        announce(m_backupLine);
}

// Kept as a flag, not set on the button directly, because typing calls refresh() and would
// otherwise enable the button again midway. Passing false enables it again if the phrase is still
// in place.
void StartAgainSheet::setClearing(bool clearing) {
    m_clearing = clearing;
    refresh();
}

QString StartAgainSheet::sentence() const {
    return m_sentence ? m_sentence->text() : QString();
}

// The one place that decides whether confirming is possible; both the button and Return follow its
// result. The phrase must match, no clearing may be under way and the ledger must hold something.
// With no phrase field, `typed` is false.
void StartAgainSheet::refresh() {
    const bool typed = m_phrase && matchesStartAgainPhrase(m_phrase->text());
    m_confirm->setEnabled(typed && !m_clearing && !ledgerIsEmpty(m_summary));
}

} // namespace hourglen::ui
