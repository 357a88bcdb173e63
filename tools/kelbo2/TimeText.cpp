/*
 * Converts between Unix seconds and the UTC text of the command line, and reads durations. The
 * parsers move one position through the text and accept it only when that position ends up at the
 * end, so trailing characters are refused. Malformed input ends in a UsageError that begins with
 * the caller's `what`. ParseTime does not hold a time to the interface's range; ToInterfaceTime
 * does that as a separate step, before its narrowing cast.
 */
#include "tools/kelbo2/TimeText.h"

#include <cstdio>
#include <limits>

#include "runtime/CivilDate.h"
#include "tools/kelbo2/Errors.h"

namespace kelbo2cli {

namespace {

using runtime::CivilDate;
using runtime::kSecondsPerDay;

// Reads exactly `count` decimal digits at `pos`, advancing it.
bool ReadDigits(const std::string& text, std::size_t& pos, int count, int& value) {
    // On failure `pos` and `value` keep what was read so far; the callers give up at once and use
    // neither.
    value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

// Consumes one character if it is among `accepted`. Otherwise `pos` stays put, which lets
// ReadClock try for an optional ':'.
bool ReadChar(const std::string& text, std::size_t& pos, const char* accepted) {
    if (pos >= text.size()) return false;
    for (const char* p = accepted; *p != '\0'; ++p) {
        if (text[pos] == *p) {
            ++pos;
            return true;
        }
    }
    return false;
}

// The clock part after the date: "THH:MMZ" or "THH:MM:SSZ"; false if malformed.
bool ReadClock(const std::string& text, std::size_t& pos, int& hour, int& minute, int& second) {
    second = 0;
    if (!ReadChar(text, pos, "Tt ") || !ReadDigits(text, pos, 2, hour) || !ReadChar(text, pos, ":") ||
        !ReadDigits(text, pos, 2, minute))
        return false;
    // Seconds may be left out, but after a second ':' two digits must follow. Without it `second`
    // keeps the 0 set above.
    if (ReadChar(text, pos, ":") && !ReadDigits(text, pos, 2, second)) return false;
    return ReadChar(text, pos, "Zz") && hour < 24 && minute < 60 && second < 60;
}

}  // namespace

std::string FormatTime(std::int64_t unixSeconds) {
    return unixSeconds == -1 ? "-" : FormatIsoTime(unixSeconds);
}

std::string FormatIsoTime(std::int64_t unixSeconds) {
    const auto [days, secondOfDay] = runtime::SplitUnixSeconds(unixSeconds);
    const CivilDate date = runtime::CivilFromDays(days);
    char buffer[64];
    // For secondOfDay 45296 the divisions give 12, 34 and 56.
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    return buffer;
}

std::int64_t ParseTime(const std::string& text, const std::string& what) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool valid = ReadDigits(text, pos, 4, year) && ReadChar(text, pos, "-") && ReadDigits(text, pos, 2, month) &&
                 ReadChar(text, pos, "-") && ReadDigits(text, pos, 2, day);
    // A text that ends after the day means midnight, from the zeros set above.
    if (valid && pos < text.size()) valid = ReadClock(text, pos, hour, minute, second);
    // The month is checked first, so DaysInMonth is asked only about months 1 to 12.
    valid = valid && pos == text.size() && month >= 1 && month <= 12 && day >= 1 && day <= runtime::DaysInMonth(year, month);
    if (!valid)
        throw UsageError(what + ": '" + text + "' is not a UTC time like 2026-11-30T12:00:00Z or 2026-11-30");
    // 1970-01-02T01:00:00Z gives 1 * 86400 + 3600 = 90000.
    return runtime::DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

std::int64_t ParseDuration(const std::string& text, const std::string& what) {
    std::int64_t value = 0;
    std::size_t pos = 0;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    // The interface's durations are 32-bit seconds.
    const std::string tooLong = what + ": '" + text + "' is longer than the limit of " + std::to_string(kLimit) +
                                " seconds (about 68 years)";
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Checked after each digit, so `value` is at most 2147483647 before the next
        // multiplication and can't overflow, however many digits follow.
        if (value > kLimit) throw UsageError(tooLong);
    }
    // Taken before the suffix moves `pos`; otherwise a bare "h" would count as having digits.
    const bool hasDigits = pos > 0;
    std::int64_t unit = 1;
    // Only a single character may follow the digits. For "15mm" the switch is skipped and the end
    // check below refuses the text.
    if (pos + 1 == text.size()) {
        switch (text[pos]) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = kSecondsPerDay; break;
        default: unit = 0; break;
        }
        ++pos;
    }
    if (!hasDigits || pos != text.size() || unit == 0)
        throw UsageError(what + ": '" + text + "' is not a duration like 60, 90s, 15m, 1h or 1d");
    // The limit holds after the unit is applied too: 24855d is 2147472000 and passes, 25000d is
    // 2160000000 and is refused.
    if (value * unit > kLimit) throw UsageError(tooLong);
    return value * unit;
}

kelbo2_long ToInterfaceTime(std::int64_t unixSeconds, const std::string& what) {
    // The message uses FormatIsoTime because FormatTime would show -1 as "-".
    if (unixSeconds < 0 || unixSeconds > std::numeric_limits<std::int32_t>::max())
        throw UsageError(what + ": " + FormatIsoTime(unixSeconds) +
                         " lies outside 1970-01-01T00:00:00Z to 2038-01-19T03:14:07Z");
    return static_cast<kelbo2_long>(unixSeconds);
}

}  // namespace kelbo2cli
