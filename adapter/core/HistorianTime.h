// Times in the historian file are milliseconds since 1970-01-01 00:00:00 UTC;
// at the access interface they are runtime date-times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/CivilDate.h"
#include "runtime/DateTime.h"

namespace historian {

constexpr std::int64_t kTicksPerMillisecond = runtime::TimeSpan::TicksPerMillisecond;

// The millisecond that holds the instant, after converting it to UTC by its
// kind; rounded down, so "at or before t" keeps its meaning for instants
// between two milliseconds.
std::int64_t ToUnixMilliseconds(runtime::DateTime time);

// Ticks since the Unix epoch of a UTC date-time of any kind.
std::int64_t ToUnixTicks(runtime::DateTime time);

// The range of date-times in milliseconds since the epoch.
constexpr std::int64_t kMinUnixMilliseconds = -runtime::DateTime::UnixEpochTicks / kTicksPerMillisecond;
constexpr std::int64_t kMaxUnixMilliseconds =
    (runtime::DateTime::MaxTicks - runtime::DateTime::UnixEpochTicks) / kTicksPerMillisecond;

// Holds a time of the file within the range of date-times, so that it can be
// turned into ticks without overflow.  Inline: every sample a read takes
// passes here.
inline std::int64_t ClampUnixMilliseconds(std::int64_t milliseconds) noexcept {
    if (milliseconds < kMinUnixMilliseconds) return kMinUnixMilliseconds;
    if (milliseconds > kMaxUnixMilliseconds) return kMaxUnixMilliseconds;
    return milliseconds;
}

// Rounds toward negative infinity, as times before the epoch need.
using runtime::FloorDivide;

// A UTC date-time; times beyond the range of date-times are held at its ends.
runtime::DateTime FromUnixMilliseconds(std::int64_t milliseconds);

// The minimum and maximum date-times as kind UTC: the update time of a tag
// that never had a value and the end of a running batch.
runtime::DateTime MinUtc();
runtime::DateTime MaxUtc();

// "YYYY-MM-DDThh:mm:ss.mmmZ"
std::string FormatIsoMilliseconds(std::int64_t unixMilliseconds);

// Reads "YYYY-MM-DDThh:mm:ss" with optional ".fff" (up to milliseconds) and an
// optional "Z"; false when the text is not such a time.
bool ParseIsoMilliseconds(std::string_view text, std::int64_t& rUnixMilliseconds);

}  // namespace historian
