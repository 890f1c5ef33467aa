/*
 * Makes the decisions and the wording behind exporting, importing and clearing the ledger, apart
 * from any widget. The functions hand back file contents, plans and text for the caller to act on,
 * and the current time comes in as a parameter. planImport sorts a file's text into one outcome
 * and, where a document can come in, carries it along with the snapshot label. The sheets take
 * their sentences from importReportText and startAgainSentence, while matchesStartAgainPhrase and
 * ledgerIsEmpty decide whether clearing may be confirmed.
 */
#include "TransferPlan.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/RichLabel.h"
#include "ui/kit/SheetParts.h"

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

const char* const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

// Only exactly 1 takes the singular, so zero reads "0 entries".
QString counted(std::size_t n, const char* one, const char* many) {
    return n == 1 ? QStringLiteral("1 %1").arg(QString::fromUtf8(one))
                  : QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(many));
}

// An empty id becomes null, so the backup is told that the zone is unknown and not given an empty
// name.
Nullable<std::string> systemZoneName() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty())
        return std::nullopt;
    return id.toStdString();
}

} // namespace

// The same moment names the file and goes into its content, so the two cannot disagree; the other
// two exports do likewise.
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

// The checks run from unreadable text to recognised formats, and the first that fits returns. Only
// Restore and Migrate leave with a document in db. Migrate sets no notice, because its report
// carries what there is to say.
ImportPlan planImport(const std::optional<std::string>& text, Millis now) {
    ImportPlan plan;
    if (!text) {
        plan.kind = ImportPlan::Kind::Unreadable;
        plan.notice = QStringLiteral("That file couldn't be opened, so there was nothing to read.");
        return plan;
    }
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
    if (isV2Backup(*value)) {
        // as_object() needs the value to be an object, so this line relies on isV2Backup accepting
        // nothing else.
        const boost::json::value* database = value->as_object().if_contains("database");
        // A missing member gives the same null as a coercion that yields no document, so both end
        // as BadBackup.
        plan.db = database ? coerceDatabase(*database, now) : nullptr;
        if (!plan.db) {
            plan.kind = ImportPlan::Kind::BadBackup;
            plan.notice =
                QStringLiteral("That backup is the right format but its contents couldn't be read.");
            return plan;
        }
        plan.kind = ImportPlan::Kind::Restore;
        plan.label = BEFORE_IMPORT_LABEL;
        plan.notice = restoredNotice(plan.db->entries.size());
        return plan;
    }
    if (looksLikeV1Backup(*value)) {
        MigrationResult result = migrateV1(*value, now);
        // Checked before the plan takes the migrated database, so that a file with nothing in it
        // cannot replace a ledger that has something.
        if (importsNothing(result.report)) {
            plan.kind = ImportPlan::Kind::NothingToImport;
            plan.notice = QString::fromUtf8(NOTHING_TO_IMPORT.data(), qsizetype(NOTHING_TO_IMPORT.size()));
            return plan;
        }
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
    // The number counts every skipped item, but each reason is named once, in the order first met.
    // Three items with reasons A, B and A give "3 entries could not be read: A; B." The reasons
    // are filled in last, so a percent sign with a digit inside one is not taken for a
    // placeholder.
    if (!report.skipped.empty()) {
        QStringList reasons;
        for (const SkippedItem& item : report.skipped)
            if (!reasons.contains(qs(item.reason)))
                reasons << qs(item.reason);
        const std::size_t n = report.skipped.size();
        text.skipped = QStringLiteral("%1 %2 could not be read: %3.")
                           .arg(n)
                           .arg(n == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                           .arg(reasons.join(QStringLiteral("; ")));
    }
    for (const std::string& warning : report.warnings)
        text.warnings << qs(warning);
    return text;
}

// Only the outer spaces are dropped: " Start AGAIN " matches, while two spaces between the words
// do not.
bool matchesStartAgainPhrase(const QString& typed) {
    return typed.trimmed().toLower() ==
           QString::fromUtf8(START_AGAIN_PHRASE.data(), qsizetype(START_AGAIN_PHRASE.size()));
}

QString startAgainNotice(std::size_t entries) {
    const QString rest = QStringLiteral("Your settings are as they were. Start with a project below.");
    if (entries == 0)
        return QStringLiteral("Cleared. ") + rest;
    return QStringLiteral("Cleared %1. ").arg(counted(entries, "entry", "entries")) + rest;
}

// The year is left out, and the month must run from 1: month 10 gives index 9, "October".
QString dayAndMonthOf(Millis ts) {
    const LocalTime local = localTime(ts);
    return QStringLiteral("%1 %2").arg(local.day).arg(QString::fromLatin1(MONTHS[(local.month - 1) % 12]));
}

// Tasks and tracked time are not looked at. StartAgainSheet uses the answer twice, to choose its
// shape and to keep the confirm button disabled.
bool ledgerIsEmpty(const LedgerSummary& summary) {
    return summary.entries == 0 && summary.projects == 0 && summary.plans == 0;
}

// The runs are joined with nothing between them, so the plain ones carry the spaces and commas.
// The dates appear only when both the first and the last are known; otherwise the text goes
// straight from "of tracked time" to ", across".
QList<TextSpan> startAgainSentence(const LedgerSummary& summary) {
    const auto plain = [](const QString& text) { return TextSpan{text, false, false}; };
    const auto bold = [](const QString& text) { return TextSpan{text, true, false}; };
    QString span;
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
    // Plans are mentioned only when there are some, as in ", and 2 weeks' plans". The clause comes
    // after the tasks, so the full stop has to open the closing run.
    if (summary.plans > 0) {
        spans << plain(QStringLiteral(", and "))
              << bold(counted(summary.plans, "week's plan", "weeks' plans"));
    }
    spans << plain(QStringLiteral(". Your settings, style and quiet hours stay exactly as they are."));
    return spans;
}

} // namespace hourglen::ui
