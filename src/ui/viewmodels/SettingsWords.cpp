/*
 * Turns nudge state and stored nudge settings into what the settings sheet shows, and typed text
 * back into values that can be stored. The functions share no state and change none of their
 * arguments, so they can be called in any order. Reading is strict: typed text is trimmed and must
 * then match its form from end to end, or the reader returns nothing. Inside this code,
 * statusWording builds on weekdayName, and the two readers build on digitsAt.
 */
#include "SettingsWords.h"

#include "domain/text.h"
#include "domain/time.h"

#include <charconv>
#include <cmath>
#include <type_traits>
#include <variant>

namespace hourglen {

namespace {

const char* const WEEKDAYS[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number of ASCII digits at the front of `text`.
std::size_t digitsAt(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && isDigit(text[n]))
        ++n;
    return n;
}

// Meant for 0 to 99: 5 gives "05" and 12 stays "12". A negative number would get its zero in front
// of the minus sign.
std::string twoDigits(int n) {
    return std::string(n < 10 ? "0" : "") + std::to_string(n);
}

} // namespace

StatusWording statusWording(const NudgeStatus& status) {
    StatusWording w;
    // The branch is picked at compile time from the type the status holds. A status type without a
    // branch here would compile and give an empty wording.
    std::visit(
        [&w](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, StatusOff>) {
                w.text = "Prompts are switched off.";
            } else if constexpr (std::is_same_v<S, StatusQuiet>) {
                // The bold lead and the text are joined as they stand, so the text brings its own
                // leading space, and a trailing one before the link.
                w.bold = "No prompts right now — you're inside quiet hours.";
                w.text = " They start again at " + s.until + ". ";
                w.attention = true;
                w.quietLink = true;
            } else if constexpr (std::is_same_v<S, StatusInactiveDay>) {
                w.bold = "No prompts today";
                w.text = " — " + weekdayName(s.day) + " isn't ticked below. " +
                         (s.next ? "They start again on " + weekdayName(*s.next) + "."
                                 : std::string("No day is, so nothing will ask until one is ticked."));
                w.attention = true;
            } else if constexpr (std::is_same_v<S, StatusSnoozed>) {
                w.text = "Snoozed until " + fmtTimeOfDay(s.until) + ".";
            } else if constexpr (std::is_same_v<S, StatusDue>) {
                w.text = "A prompt is waiting for you now.";
            } else if constexpr (std::is_same_v<S, StatusWaiting>) {
                w.text = s.minutes == 1 ? std::string("Next prompt in about 1 minute.")
                                        : "Next prompt in about " + std::to_string(s.minutes) + " minutes.";
            }
        },
        status);
    return w;
}

std::string weekdayName(int day) {
    // The remainder of a negative number is negative in C++, so 7 is added before the second
    // remainder: -1 gives 6, Saturday, and 7 gives 0, Sunday.
    return WEEKDAYS[((day % 7) + 7) % 7];
}

std::vector<double> toggledDay(const std::vector<double>& days, int day) {
    std::vector<double> next;
    bool found = false;
    for (const double d : days) {
        // Every copy of the day is dropped, so a list holding it twice loses both in one press.
        if (d == day)
            found = true;
        else
            next.push_back(d);
    }
    if (!found)
        next.push_back(day);
    return next;
}

std::optional<std::string> readClockTime(std::string_view typed) {
    const std::string_view text = trim(typed);
    // H:MM or HH:MM.
    const std::size_t hourDigits = digitsAt(text);
    // The length test comes before the colon is read, which keeps the index in range. "9:05" has
    // one hour digit and four characters, with two digits after the colon; "9:5" and "9:05pm" fail
    // on length.
    if (hourDigits < 1 || hourDigits > 2 || text.size() != hourDigits + 3 || text[hourDigits] != ':' ||
        digitsAt(text.substr(hourDigits + 1)) != 2)
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    // The results need no check, since both stretches are known to be one or two digits.
    std::from_chars(text.data(), text.data() + hourDigits, hour);
    std::from_chars(text.data() + hourDigits + 1, text.data() + text.size(), minute);
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return twoDigits(hour) + ":" + twoDigits(minute);
}

std::optional<Nullable<double>> readTargetHours(std::string_view typed) {
    const std::string_view text = trim(typed);
    if (text.empty())
        return Nullable<double>();
    // An optional minus, then digits with an optional decimal part, or a decimal part alone.
    std::string_view rest = text.substr(text.front() == '-' ? 1 : 0);
    const std::size_t whole = digitsAt(rest);
    rest.remove_prefix(whole);
    std::size_t fraction = 0;
    const bool point = !rest.empty() && (rest.front() == '.' || rest.front() == ',');
    if (point) {
        rest.remove_prefix(1);
        fraction = digitsAt(rest);
        rest.remove_prefix(fraction);
    }
    // Something must stand on at least one side of the point: "5." and ",5" pass, while "-", "."
    // and "1.5h" do not.
    if (!rest.empty() || (whole == 0 && fraction == 0))
        return std::nullopt;
    // Copied from the whole text, so the minus sign is kept. from_chars reads only a full stop,
    // whatever the locale, so "1,5" becomes "1.5" first.
    std::string dotted(text);
    for (char& c : dotted)
        if (c == ',')
            c = '.';
    double value = 0;
    const auto [end, error] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), value);
    // A number too large for a double comes back as an error and counts as unreadable.
    if (error != std::errc() || end != dotted.data() + dotted.size() || !std::isfinite(value))
        return std::nullopt;
    return Nullable<double>(value);
}

ShownNudge shownNudge(const NudgeSettings& nudge) {
    const NudgeSettings defaults;
    ShownNudge shown;
    // The defaults are dereferenced unchecked, so a default-made NudgeSettings must hold a value
    // for each member read this way.
    shown.enabled = nudge.enabled.value_or(*defaults.enabled);
    shown.intervalMin = nudge.intervalMin.value_or(*defaults.intervalMin);
    // Missing quiet hours mean none.
    shown.quietFrom = nudge.quietFrom.value_or(Nullable<std::string>());
    shown.quietTo = nudge.quietTo.value_or(Nullable<std::string>());
    shown.activeDays = nudge.activeDays.value_or(*defaults.activeDays);
    shown.retroactiveFill = nudge.retroactiveFill.value_or(*defaults.retroactiveFill);
    return shown;
}

} // namespace hourglen
