// Times as exports write them: ISO 8601 with a zone, "2026-03-29T01:30:00Z",
// "2026-03-29 03:30:00.250+02:00", "...+0200", "...+02".  A time without a
// zone names no instant (the same wall-clock time happens twice when
// daylight-saving time ends), so it is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace import {

// Milliseconds since 1970-01-01 00:00:00 UTC, for the years 1 to 9999.
// Seconds and their fraction are optional; digits beyond the millisecond must
// be zeros.  False with the reason in rReason.
bool ParseZonedTime(std::string_view text, std::int64_t& rUnixMilliseconds, std::string& rReason);

}  // namespace import
