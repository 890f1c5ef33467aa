// Every text a person types or a file carries that is read outside the JSON reader: the
// typed durations and times of day, the entry editor's and Add time's fields, quiet hours,
// the schedule keys of the store, release numbers and a signature's trusted comment. None
// may fail or throw; each answers a value or nothing, and what it answers keeps its rule.
#include "core/ReleaseManifest.h"
#include "core/StoredMillis.h"
#include "domain/text.h"
#include "domain/time.h"
#include "ui/viewmodels/EntryForm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace hourglen;

namespace {

constexpr Millis NOW = 1'765'800'000'000;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The input cut at newlines, as several fields typed at once.
std::vector<std::string> fieldsOf(std::string_view text, std::size_t count) {
    std::vector<std::string> fields;
    while (fields.size() + 1 < count) {
        const auto cut = text.find('\n');
        if (cut == std::string_view::npos)
            break;
        fields.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut + 1);
    }
    fields.emplace_back(text);
    fields.resize(count);
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with daylight saving, so the day's boundaries move.
    setenv("TZ", "Europe/London", 1);
    reloadTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto ms = parseHours(text))
        check(*ms > 0 && *ms <= 9'000'000'000'000'000, "a duration out of range");

    const auto clock = clockMinutes(text);
    if (clock)
        check(*clock >= 0 && *clock <= 99 * 60 + 99, "a clock time out of its digits");
    if (const auto at = parseTimeOfDay(text, NOW)) {
        const auto typed = clockMinutes(trim(text));
        check(typed && *typed / 60 <= 23 && *typed % 60 <= 59, "a time of day that does not read as one");
        const LocalTime local = localTime(*at);
        check(dayKey(*at) == dayKey(NOW) && local.hour * 60 + local.minute == *typed,
              "a time of day read as another moment");
    }
    (void)inQuietHours(NOW, std::string(text), std::string("07:00"));

    if (const auto day = readDate(text, NOW))
        check(dayKey(*day) == text, "a date read as another day");

    const auto fields = fieldsOf(text, 3);
    Entry stored;
    stored.id = "e";
    stored.projectId = "p";
    stored.start = NOW - HOUR;
    stored.end = NOW;
    EditorForm editor = editorFormFor(stored);
    editor.date = fields[0];
    editor.start = fields[1];
    editor.end = fields[2];
    const EditorReading reading = readEditorForm(editor, stored);
    // An end before the start moves a day on (a day of 25 hours may leave it an hour short).
    check(reading.problem || !reading.draft.end || *reading.draft.end >= reading.draft.start - HOUR,
          "an editor's end before its start");
    (void)draftDuration(reading.draft, stored, NOW);
    (void)splitPoint(reading.draft);

    AddTimeForm add = addTimeFormFor({}, std::nullopt, NOW);
    add.projectId = "p";
    add.date = fields[0];
    add.start = fields[1];
    add.end = fields[2];
    const AddTimeReading added = readAddTimeForm(add);
    check(added.draft.has_value() == (added.start && added.end), "Add time's draft without both times");
    (void)addTimeDurationText(added);

    if (const auto stamp = parseStoredMillis(text))
        check(*stamp >= -MAX_INSTANT_MS && *stamp <= MAX_INSTANT_MS, "a stored moment beyond any calendar");

    if (const auto version = parseVersion(text))
        check(compareVersions(*version, *version) == std::strong_ordering::equal, "a version unlike itself");
    if (checkSignedRelease(text, "2.4.0", "linux-x86_64", "2.3.10").isOk())
        check(text.find("version:") != std::string_view::npos &&
                  text.find("platform:linux-x86_64") != std::string_view::npos,
              "a release vouched for by a comment that names none");
    (void)readReleaseManifest(text, "linux-x86_64", "2.3.10");
    return 0;
}
