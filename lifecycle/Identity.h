// The identity text: "Orvid Access Kelbo (Mmm dd yyyy hh:mm:ss)", the product
// text followed by the build's date and time in UTC.  It is made at compile
// time from the build instant, so it never changes while the library runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/CivilDate.h"

namespace kelbo {

constexpr std::size_t kIdentityLength = 41;

// The text with its terminating zero, so it can be used as a C text.
struct IdentityText {
    char text[kIdentityLength + 1];
};

namespace identity_detail {

constexpr char Digit(std::int64_t value) { return static_cast<char>('0' + value % 10); }

}  // namespace identity_detail

// The identity text for a build at this instant (seconds since the Unix
// epoch, UTC).  The year must have four digits (0000 to 9999).  The day of the
// month is right-aligned in two characters with a leading blank, as in
// "Sep  2 2022".
constexpr IdentityText FormatIdentity(std::int64_t unixSeconds) {
    constexpr char kProduct[] = "Orvid Access Kelbo (";
    constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const runtime::CivilDayAndSecond instant = runtime::SplitUnixSeconds(unixSeconds);
    const runtime::CivilDate t = runtime::CivilFromDays(instant.days);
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
    const std::int64_t fields[] = {instant.secondOfDay / 3600, instant.secondOfDay / 60 % 60,
                                   instant.secondOfDay % 60};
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
