// Points in time and durations as the command line gives and shows them:
// ISO 8601 with a zone ("2026-11-30T12:00:00Z", "2026-11-30 13:00+01:00"),
// or relative to the machine's clock ("now", "now-1d"); durations in seconds
// or with one unit ("90s", "30min", "1.5h", "2w").
#pragma once

#include <cstdint>
#include <string>

#include "kelbo2.h"

namespace kelbo2cli {

// Unix seconds as "YYYY-MM-DDTHH:MM:SSZ".
std::string FormatIsoTime(std::int64_t unixSeconds);
// The local time `offsetSeconds` east of UTC, with its offset:
// "2026-11-30T13:00:00+01:00" ("+hh:mm:ss" for an offset of odd seconds).
std::string FormatIsoTime(std::int64_t unixSeconds, std::int64_t offsetSeconds);

// Parses a point in time into Unix seconds: "now", "now-1d", "now+2h", or a
// date and a time joined by 'T' or a blank, "YYYY-MM-DDTHH:MM[:SS[.fff]]",
// followed by 'Z' or an offset "+hh:mm", "+hhmm" or "+hh".  A time without a
// zone, a date alone and a fraction of a second other than zeros are
// refused, each with its own reason; `now` is the machine's clock in Unix
// seconds, and `what` names the option in the UsageError thrown.
std::int64_t ParseTime(const std::string& text, const std::string& what, std::int64_t now);

// Parses a duration: whole seconds ("90"), or a number with one unit of s,
// min or m, h, d or w ("90s", "30min", "1.5h"), which must come to whole
// seconds and stay within the interface's 32 bits.  Months and years are
// refused: they have no fixed length.
std::int64_t ParseDuration(const std::string& text, const std::string& what);

// The interface carries times as signed 32-bit seconds and refuses negative
// ones, so only 1970-01-01T00:00:00Z to 2038-01-19T03:14:07Z can be asked for.
kelbo2_long ToInterfaceTime(std::int64_t unixSeconds, const std::string& what);

}  // namespace kelbo2cli
