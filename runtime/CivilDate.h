// The proleptic Gregorian calendar, counted in days since 1970-01-01, after
// H. Hinnant's days_from_civil and civil_from_days: exact for every date a
// 64-bit day count holds, with no table and no time zone.  Header-only and
// constexpr, so that code that does not link the runtime (the command-line
// host) and compile-time texts (the identity) use the same arithmetic as the
// runtime's date-times and the historian's times.
#pragma once

#include <cstdint>

namespace runtime {

struct CivilDate {
    std::int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

// A day count and the second within that day, for a count of seconds since
// 1970-01-01 00:00:00; the second is always 0..86399, before the epoch too.
struct CivilDayAndSecond {
    std::int64_t days;
    std::int64_t secondOfDay;
};

constexpr std::int64_t kSecondsPerDay = 86'400;

// Rounds toward negative infinity, as counts before the epoch need.
constexpr std::int64_t FloorDivide(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t quotient = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --quotient;
    return quotient;
}

constexpr bool IsLeapYear(std::int64_t year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The number of days of a month (1..12) of a year.
constexpr int DaysInMonth(std::int64_t year, int month) noexcept {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a valid date.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) noexcept {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The date of a day count since 1970-01-01.
constexpr CivilDate CivilFromDays(std::int64_t days) noexcept {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return CivilDate{yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr CivilDayAndSecond SplitUnixSeconds(std::int64_t unixSeconds) noexcept {
    const std::int64_t days = FloorDivide(unixSeconds, kSecondsPerDay);
    return CivilDayAndSecond{days, unixSeconds - days * kSecondsPerDay};
}

}  // namespace runtime
