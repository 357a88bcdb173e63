// Points in time and durations as the command line gives and shows them:
// ISO 8601 in UTC, "2026-11-30T12:00:00Z".
#pragma once

#include <cstdint>
#include <string>

#include "kelbo2.h"

namespace kelbo2cli {

// Unix seconds as "YYYY-MM-DDTHH:MM:SSZ"; -1, the interface's "no time", as "-".
std::string FormatTime(std::int64_t unixSeconds);
// The same without the special case: every value as a date and time.
std::string FormatIsoTime(std::int64_t unixSeconds);

// Parses "YYYY-MM-DD", "YYYY-MM-DDTHH:MMZ" or "YYYY-MM-DDTHH:MM:SSZ" (UTC;
// 'T' may be a blank) into Unix seconds.  `what` names the option in the
// UsageError thrown for anything else.
std::int64_t ParseTime(const std::string& text, const std::string& what);

// Parses a duration in seconds, optionally with one unit suffix s, m, h or d
// ("90", "15m", "1h").
std::int64_t ParseDuration(const std::string& text, const std::string& what);

// The interface carries times as signed 32-bit seconds and refuses negative
// ones, so only 1970-01-01T00:00:00Z to 2038-01-19T03:14:07Z can be asked for.
kelbo2_long ToInterfaceTime(std::int64_t unixSeconds, const std::string& what);

}  // namespace kelbo2cli
