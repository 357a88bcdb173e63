// The identity text: "Orvid Access Kelbo (Mmm dd yyyy hh:mm:ss)", the product
// text followed by the build's date and time in UTC.  It is made at compile
// time from the build instant, so it never changes while the library runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelbo {

constexpr std::size_t kIdentityLength = 41;

// The text with its terminating zero, so it can be used as a C text.
struct IdentityText {
    char text[kIdentityLength + 1];
};

namespace identity_detail {

struct CivilTime {
    std::int64_t year;
    unsigned month;  // 1..12
    unsigned day;    // 1..31
    unsigned secondOfDay;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// civil_from_days), exact for every representable day.
constexpr CivilTime ToCivilTime(std::int64_t unixSeconds) {
    std::int64_t days = unixSeconds / 86400;
    std::int64_t second = unixSeconds % 86400;
    if (second < 0) {
        second += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return CivilTime{year, month, day, static_cast<unsigned>(second)};
}

constexpr char Digit(std::int64_t value) { return static_cast<char>('0' + value % 10); }

}  // namespace identity_detail

// The identity text for a build at this instant (seconds since the Unix
// epoch, UTC).  The year must have four digits (0000 to 9999).  The day of the
// month is right-aligned in two characters with a leading blank, as in
// "Sep  2 2022".
constexpr IdentityText FormatIdentity(std::int64_t unixSeconds) {
    constexpr char kProduct[] = "Orvid Access Kelbo (";
    constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const identity_detail::CivilTime t = identity_detail::ToCivilTime(unixSeconds);
    IdentityText result{};
    std::size_t at = 0;
    for (std::size_t i = 0; kProduct[i] != '\0'; ++i) result.text[at++] = kProduct[i];
    for (std::size_t i = 0; i < 3; ++i) result.text[at++] = kMonths[(t.month - 1) * 3 + i];
    result.text[at++] = ' ';
    result.text[at++] = t.day < 10 ? ' ' : identity_detail::Digit(t.day / 10);
    result.text[at++] = identity_detail::Digit(t.day);
    result.text[at++] = ' ';
    for (std::int64_t scale = 1000; scale > 0; scale /= 10) result.text[at++] = identity_detail::Digit(t.year / scale);
    result.text[at++] = ' ';
    const unsigned fields[] = {t.secondOfDay / 3600, t.secondOfDay / 60 % 60, t.secondOfDay % 60};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) result.text[at++] = ':';
        result.text[at++] = identity_detail::Digit(fields[i] / 10);
        result.text[at++] = identity_detail::Digit(fields[i]);
    }
    result.text[at++] = ')';
    result.text[at] = '\0';
    return result;
}

}  // namespace kelbo
