/*
 * Turns written times and durations into seconds, and Unix seconds back into ISO 8601 text.
 * ParseTime tries a form relative to `now` first, then reads date, clock and zone from left to
 * right through one Cursor. The readers report failure by false or by a problem text, which their
 * callers turn into a UsageError that starts with `what`. ParseTime does not limit its result to
 * 32 bits; ToInterfaceTime does that as a separate step.
 */
#include "tools/kelbo2/TimeText.h"

#include <cstdio>
#include <limits>

#include "runtime/CivilDate.h"
#include "tools/kelbo2/Errors.h"

namespace kelbo2cli {

namespace {

using runtime::kSecondsPerDay;

// 2147483647, the upper bound both for a duration and for a time handed to the interface.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int32_t>::max();

class Cursor {
public:
    // Only a reference is kept, so the text must outlive the cursor.
    explicit Cursor(const std::string& text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    // Takes one of the characters in `accepted`, if it is next.
    bool Take(const char* accepted) {
        for (const char* p = accepted; *p != '\0'; ++p) {
            if (Peek() == *p && !AtEnd()) {
                ++m_pos;
                return true;
            }
        }
        return false;
    }
    // Exactly `count` decimal digits.
    bool Digits(int count, int& value) {
        value = 0;
        for (int i = 0; i < count; ++i, ++m_pos) {
            if (AtEnd() || m_text[m_pos] < '0' || m_text[m_pos] > '9') return false;
            value = value * 10 + (m_text[m_pos] - '0');
        }
        return true;
    }
    // False at the end of the text as well, because Peek then gives a zero byte.
    bool IsDigit() const { return Peek() >= '0' && Peek() <= '9'; }

private:
    const std::string& m_text;
    std::size_t m_pos = 0;
};

struct Clock {
    int hour = 0, minute = 0, second = 0;
    bool fraction = false;  // a fraction of a second other than zero
};

// "HH:MM[:SS[.fff]]"; false if malformed or out of range.
bool ReadClock(Cursor& in, Clock& clock) {
    if (!in.Digits(2, clock.hour) || !in.Take(":") || !in.Digits(2, clock.minute)) return false;
    if (in.Take(":")) {
        if (!in.Digits(2, clock.second)) return false;
        if (in.Take(".,")) {
            // A point or comma must be followed by at least one digit.
            if (!in.IsDigit()) return false;
            for (int digit = 0; in.IsDigit();) {
                in.Digits(1, digit);
                // Only whether the fraction is zero matters: "12:00:00.000" passes, while
                // "12:00:00.5" is well formed here and refused later by ParseTime with a message
                // of its own.
                if (digit != 0) clock.fraction = true;
            }
        }
    }
    // Neither 24:00 nor a leap second written as :60 is accepted.
    return clock.hour < 24 && clock.minute < 60 && clock.second < 60;
}

// 'Z' or "+hh:mm", "+hhmm", "+hh" (or '-'): the offset east of UTC, in
// seconds; false if malformed.
bool ReadZone(Cursor& in, std::int64_t& offset) {
    if (in.Take("Zz")) {
        offset = 0;
        return true;
    }
    // Looked at before Take, which does not tell which of the two signs it took.
    const bool west = in.Peek() == '-';
    if (!in.Take("+-")) return false;
    int hours = 0, minutes = 0;
    if (!in.Digits(2, hours)) return false;
    if (in.Take(":")) {
        if (!in.Digits(2, minutes)) return false;
    } else if (in.IsDigit() && !in.Digits(2, minutes)) {
        return false;
    }
    if (hours > 23 || minutes > 59) return false;
    // The sign covers the minutes too: "-05:30" gives -(18000 + 1800) = -19800.
    offset = (west ? -1 : 1) * (hours * 3600LL + minutes * 60LL);
    return true;
}

struct Duration {
    std::int64_t seconds = 0;
    std::string problem;  // why the text is refused, after "'text' "
};

// Zero stands for an unknown unit. A bare number counts as seconds, and the comparison is
// case-sensitive.
std::int64_t UnitSeconds(const std::string& unit) {
    if (unit.empty() || unit == "s") return 1;
    if (unit == "min" || unit == "m") return 60;
    if (unit == "h") return 3600;
    if (unit == "d") return kSecondsPerDay;
    if (unit == "w") return 7 * kSecondsPerDay;
    return 0;
}

bool IsCalendarUnit(const std::string& unit) {
    std::string lower = unit;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The capital M is compared in the text as given, because a small m means minutes. The other
    // spellings are matched in lower case, some by their beginning only, so "Months" is recognized
    // too.
    return unit == "M" || lower.rfind("mo", 0) == 0 || lower == "y" || lower == "yr" || lower == "yrs" ||
           lower.rfind("year", 0) == 0;
}

const char* const kDurationForms = "is not a duration like 90, 90s, 30min, 1.5h, 1d or 2w";

Duration ReadDuration(const std::string& text) {
    Duration result;
    std::size_t pos = 0;
    std::uint64_t whole = 0;
    bool tooLong = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        whole = whole * 10 + static_cast<unsigned>(text[pos] - '0');
        // Past the limit the value is pinned just above it, so a long run of digits cannot wrap
        // round to a small number. The scan still goes on to the unit, so a bad unit is reported
        // before an excessive length.
        if (whole > static_cast<std::uint64_t>(kMaxSeconds)) {
            tooLong = true;
            whole = static_cast<std::uint64_t>(kMaxSeconds) + 1;
        }
    }
    const std::size_t wholeDigits = pos;
    std::string fraction;
    bool point = false;
    if (pos < text.size() && text[pos] == '.') {
        point = true;
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) fraction += text[pos];
    }
    // All that follows the number is taken as the unit, so "1h30min" has the unit "h30min" and is
    // refused.
    const std::string unit = text.substr(pos);
    const std::int64_t unitSeconds = UnitSeconds(unit);
    // Digits are required on both sides of a point: ".5h" and "1.h" fail. A calendar unit gets
    // past this test to receive its more specific message below.
    if (wholeDigits == 0 || (point && fraction.empty()) || (unitSeconds == 0 && !IsCalendarUnit(unit))) {
        result.problem = kDurationForms;
        result.problem += " (units s, min or m, h, d and w)";
        return result;
    }
    if (unitSeconds == 0) {
        result.problem = "counts months or years, which have no fixed length: give days (d) or weeks (w)";
        return result;
    }
    // The fraction is exact: digits beyond the ninth that are not zeros
    // cannot come to whole seconds with any of the units.
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::uint64_t scale = 1, numerator = 0;
    // Nine digits also keep the products below within 64 bits: even with weeks, 999999999 * 604800
    // is about 6 * 10^14.
    if (fraction.size() > 9) {
        result.problem = "is not a whole number of seconds";
        return result;
    }
    for (const char c : fraction) {
        numerator = numerator * 10 + static_cast<unsigned>(c - '0');
        scale *= 10;
    }
    const std::uint64_t unitValue = static_cast<std::uint64_t>(unitSeconds);
    // "1.5h" gives 5 * 3600 = 18000, divisible by the scale of 10, so it adds 1800 to the 3600 of
    // the whole hour. "1.5s" leaves a remainder of 5 and is refused.
    if (numerator * unitValue % scale != 0) {
        result.problem = "is not a whole number of seconds";
        return result;
    }
    const std::uint64_t total = tooLong ? static_cast<std::uint64_t>(kMaxSeconds) + 1
                                        : whole * unitValue + numerator * unitValue / scale;
    if (total > static_cast<std::uint64_t>(kMaxSeconds)) {
        result.problem = "is longer than the limit of " + std::to_string(kMaxSeconds) + " seconds (about 68 years)";
        return result;
    }
    result.seconds = static_cast<std::int64_t>(total);
    return result;
}

std::string RefusedTime(const std::string& what, const std::string& text) {
    return what + ": '" + text + "' is not a time like 2026-11-30T12:00:00Z, 2026-11-30 13:00+01:00, now or now-1d";
}

std::string NoZone(const std::string& what, const std::string& text, const std::string& example) {
    return what + ": '" + text + "' has no zone: add Z for UTC or an offset, as in " + example + "Z or " + example +
           "+01:00 (kelbo2 does not guess a zone)";
}

// "now", "now-1d", "now+2h"; false if the text does not start with "now".
bool ParseRelative(const std::string& text, const std::string& what, std::int64_t now, std::int64_t& result) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (text.rfind("now", 0) != 0) return false;
    if (text.size() == 3) {
        result = now;
        return true;
    }
    const char sign = text[3];
    // From here on the text can only be a relative time, so errors throw instead of returning
    // false, which would send the caller on to read it as a date.
    if (sign != '+' && sign != '-') throw UsageError(RefusedTime(what, text));
    // The sign is cut off first, and ReadDuration accepts none, so "now--1d" is refused, as is
    // "now-" with nothing after it.
    const Duration duration = ReadDuration(text.substr(4));
    if (!duration.problem.empty())
        throw UsageError(what + ": '" + text + "': '" + text.substr(4) + "' " + duration.problem);
    result = sign == '+' ? now + duration.seconds : now - duration.seconds;
    return true;
}

}  // namespace

std::string FormatIsoTime(std::int64_t unixSeconds) {
    std::string text = FormatIsoTime(unixSeconds, 0);
    // With an offset of zero the text ends in "+00:00", and those six characters are what Z
    // replaces.
    text.replace(text.size() - 6, 6, "Z");
    return text;
}

std::string FormatIsoTime(std::int64_t unixSeconds, std::int64_t offsetSeconds) {
    // The offset is added before the split, so that the date changes along with the clock when
    // local time crosses midnight.
    const auto [days, secondOfDay] = runtime::SplitUnixSeconds(unixSeconds + offsetSeconds);
    const runtime::CivilDate date = runtime::CivilFromDays(days);
    // The sign is printed separately, so hours and minutes are taken from the absolute value.
    const std::int64_t east = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    char buffer[80];
    int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                               static_cast<long long>(date.year), date.month, date.day,
                               static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                               static_cast<int>(secondOfDay % 60), offsetSeconds < 0 ? '-' : '+',
                               static_cast<int>(east / 3600), static_cast<int>(east / 60 % 60));
    // An offset that is not in whole minutes gets its seconds appended: 1172 is written as
    // +00:19:32.
    if (east % 60 != 0 && length > 0)
        std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ":%02d",
                      static_cast<int>(east % 60));
    return buffer;
}

std::int64_t ParseTime(const std::string& text, const std::string& what, std::int64_t now) {
    std::int64_t relative = 0;
    if (ParseRelative(text, what, now, relative)) return relative;
    Cursor in(text);
    int year = 0, month = 0, day = 0;
    // The order of the tests matters: the month is known to be 1 to 12 before DaysInMonth is asked
    // about it. That call refuses a day such as 2026-02-29.
    if (!in.Digits(4, year) || !in.Take("-") || !in.Digits(2, month) || !in.Take("-") || !in.Digits(2, day) ||
        month < 1 || month > 12 || day < 1 || day > runtime::DaysInMonth(year, month))
        throw UsageError(RefusedTime(what, text));
    // A date alone is reported as lacking a zone, and the suggested text adds midnight to make it
    // complete.
    if (in.AtEnd()) throw UsageError(NoZone(what, text, text + "T00:00:00"));
    Clock clock;
    if (!in.Take("Tt ") || !ReadClock(in, clock)) throw UsageError(RefusedTime(what, text));
    if (in.AtEnd()) throw UsageError(NoZone(what, text, text));
    std::int64_t offset = 0;
    // Text left over after the zone makes the whole time malformed.
    if (!ReadZone(in, offset) || !in.AtEnd()) throw UsageError(RefusedTime(what, text));
    if (clock.fraction)
        throw UsageError(what + ": '" + text + "' is not a whole second: the plug-in's interface carries whole seconds");
    // An offset east of UTC is subtracted, since local clocks there are ahead:
    // 1970-01-02T01:00:00+01:00 gives 86400 + 3600 - 3600 = 86400.
    return runtime::DaysFromCivil(year, month, day) * kSecondsPerDay + clock.hour * 3600 + clock.minute * 60 +
           clock.second - offset;
}

std::int64_t ParseDuration(const std::string& text, const std::string& what) {
    const Duration duration = ReadDuration(text);
    if (!duration.problem.empty()) throw UsageError(what + ": '" + text + "' " + duration.problem);
    return duration.seconds;
}

kelbo2_long ToInterfaceTime(std::int64_t unixSeconds, const std::string& what) {
    // Checked before the cast, so the narrowing cannot change the value. Times before 1970 are
    // refused too.
    if (unixSeconds < 0 || unixSeconds > kMaxSeconds)
        throw UsageError(what + ": " + FormatIsoTime(unixSeconds) +
                         " lies outside the interface's 32-bit seconds, 1970-01-01T00:00:00Z to 2038-01-19T03:14:07Z");
    return static_cast<kelbo2_long>(unixSeconds);
}

}  // namespace kelbo2cli
