/*
 * Converts between date-times, milliseconds since the Unix epoch and ISO text. Conversions to
 * milliseconds round down, so instants before the epoch land in the millisecond that holds them.
 * The parser moves one position through the text and succeeds only when every character has been
 * used.
 */
#include "adapter/core/HistorianTime.h"

#include <cstdio>

#include "runtime/CivilDate.h"

namespace historian {

namespace {

// Needs exactly `count` digits. The position moves only on success, but rValue may hold a partial
// number after a failure.
bool ReadDigits(std::string_view text, std::size_t& rPos, std::size_t count, int& rValue) {
    if (rPos + count > text.size()) return false;
    rValue = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[rPos + i];
        if (c < '0' || c > '9') return false;
        rValue = rValue * 10 + (c - '0');
    }
    rPos += count;
    return true;
}

bool Expect(std::string_view text, std::size_t& rPos, char c) {
    if (rPos >= text.size() || text[rPos] != c) return false;
    ++rPos;
    return true;
}

}  // namespace

std::string FormatIsoMilliseconds(std::int64_t unixMilliseconds) {
    // Rounding down keeps the remainder from 0 to 86399999 for negative times too: -1 gives day -1
    // and 86399999, printed as 1969-12-31T23:59:59.999Z.
    const std::int64_t days = FloorDivide(unixMilliseconds, 86'400'000);
    const std::int64_t inDay = unixMilliseconds - days * 86'400'000;
    const runtime::CivilDate date = runtime::CivilFromDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<long long>(date.year),
                  date.month, date.day,
                  static_cast<int>(inDay / 3'600'000), static_cast<int>(inDay / 60'000 % 60),
                  static_cast<int>(inDay / 1'000 % 60), static_cast<int>(inDay % 1'000));
    return text;
}

bool ParseIsoMilliseconds(std::string_view text, std::int64_t& rUnixMilliseconds) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, day) || !Expect(text, pos, 'T') ||
        !ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, minute) ||
        !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, second)) {
        return false;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int scale = 100;
        std::size_t digits = 0;
        // The first digit counts hundreds, so ".5" is 500 and ".05" is 50. A fourth digit ends the
        // loop and then fails the end-of-text test.
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3; ++pos, ++digits) {
            millisecond += (text[pos] - '0') * scale;
            scale /= 10;
        }
        if (digits == 0) return false;
    }
    if (pos < text.size() && text[pos] == 'Z') ++pos;
    if (pos != text.size()) return false;
    // The runtime's own calendar check refuses impossible dates such as 02-30.
    try {
        // The object is built only for the exception its constructor raises on values out of
        // range.
        static_cast<void>(
            runtime::DateTime(year, month, day, hour, minute, second, runtime::DateTimeKind::Utc, millisecond));
    } catch (const std::exception&) {
        return false;
    }
    // 1970-01-02T00:00:01 is day 1: 24 hours, 1440 minutes, 86400000 plus 1000 milliseconds.
    rUnixMilliseconds = ((runtime::DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60'000 + second * 1'000 +
                        millisecond;
    return true;
}

std::int64_t ToUnixTicks(runtime::DateTime time) {
    return time.ToUniversalTime().Ticks() - runtime::DateTime::UnixEpochTicks;
}

std::int64_t ToUnixMilliseconds(runtime::DateTime time) { return FloorDivide(ToUnixTicks(time), kTicksPerMillisecond); }

runtime::DateTime FromUnixMilliseconds(std::int64_t milliseconds) {
    // Both limits are tested before the multiplication, which could otherwise overflow for extreme
    // times.
    if (milliseconds <= kMinUnixMilliseconds) return MinUtc();
    if (milliseconds > kMaxUnixMilliseconds) return MaxUtc();
    return runtime::DateTime(runtime::DateTime::UnixEpochTicks + milliseconds * kTicksPerMillisecond,
                             runtime::DateTimeKind::Utc);
}

runtime::DateTime MinUtc() {
    return runtime::DateTime(runtime::DateTime::MinTicks, runtime::DateTimeKind::Utc);
}

runtime::DateTime MaxUtc() {
    return runtime::DateTime(runtime::DateTime::MaxTicks, runtime::DateTimeKind::Utc);
}

}  // namespace historian
