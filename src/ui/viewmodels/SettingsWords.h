#pragma once

#include "domain/nudge.h"
#include "domain/types.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// The settings sheet's words for the time checks, and its reading of what is typed into it.

/// What the status line says: a bold lead (or none), the rest, and whether it is an
/// attention box with the "Turn quiet hours off" link.
struct StatusWording {
    std::string bold;
    std::string text;
    bool attention = false;
    bool quietLink = false;

    bool operator==(const StatusWording&) const = default;
};
StatusWording statusWording(const NudgeStatus& status);

/// "Sunday" to "Saturday", for 0 to 6 (and on round the week past them).
std::string weekdayName(int day);
/// A pressed day taken out, or another day added at the end (the order they were ticked).
std::vector<double> toggledDay(const std::vector<double>& days, int day);

/// The intervals offered, in minutes.
inline constexpr std::array<int, 6> INTERVAL_CHOICES = {5, 10, 15, 20, 30, 60};

/// A typed clock time as stored ("9:05" gives "09:05"); none when it does not read.
std::optional<std::string> readClockTime(std::string_view typed);
/// A typed number of hours (a full stop or a comma for the decimals), stored as typed;
/// null for an empty field; none when it does not read.
std::optional<Nullable<double>> readTargetHours(std::string_view typed);

/// The settings shown with the defaults of a new ledger laid under missing members.
struct ShownNudge {
    bool enabled = true;
    double intervalMin = 15;
    Nullable<std::string> quietFrom;
    Nullable<std::string> quietTo;
    std::vector<double> activeDays;
    bool retroactiveFill = true;
};
ShownNudge shownNudge(const NudgeSettings& nudge);

} // namespace hourglen
