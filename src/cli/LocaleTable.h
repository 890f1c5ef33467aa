#pragma once

#include "domain/time.h"

#include <string_view>

namespace hourglen::cli {

/// How the window writes a time of day in the locale named `name` (a value of LANG, say
/// "en_AU.UTF-8"), from a table of Qt's locales made at build time: what the window's
/// QLocale reads, without loading Qt. A name Qt does not know reads as the C locale.
[[nodiscard]] TimeOfDayConvention localeTimeOfDay(std::string_view name);

/// The time of day of the locale the environment names for times, as the window takes it:
/// LC_ALL, else LC_TIME, else LANG (empty ones skipped), else C.
[[nodiscard]] TimeOfDayConvention environmentTimeOfDay(const char* lcAll, const char* lcTime,
                                                       const char* lang);

/// environmentTimeOfDay of this process's environment.
[[nodiscard]] TimeOfDayConvention systemTimeOfDay();

} // namespace hourglen::cli
