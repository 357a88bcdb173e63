// What the Windows build must show of the platform it runs on: times at the
// interface are 32-bit longs, and local date-times convert by the zone the
// system reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <limits>
#include <type_traits>

#include "interface/Conversions.h"
#include "kelbo2.h"
#include "runtime/DateTime.h"

namespace {

using runtime::DateTime;
using runtime::DateTimeKind;

TEST(WindowsInterface, TimesAreThirtyTwoBitLongs) {
    static_assert(std::is_same<kelbo2_long, long>::value, "the header gives time parameters as long");
    static_assert(std::is_same<decltype(&kelbo2_tagGetUpdateTime),
                               kelbo2_status_enum(KELBO2_CALL*)(kelbo2_tag_struct*, long*) noexcept>::value,
                  "a time out-parameter is a long*");
    EXPECT_EQ(sizeof(long), 4u);
    EXPECT_EQ(sizeof(kelbo2_long), 4u);
    EXPECT_EQ(std::numeric_limits<kelbo2_long>::max(), 2147483647L);
    // A time past 2038 keeps its low 32 bits.
    EXPECT_EQ(kelbo::NarrowTime(2147483648LL), std::numeric_limits<long>::min());
}

std::int64_t UnixSeconds(const SYSTEMTIME& utc) {
    FILETIME file;
    EXPECT_TRUE(SystemTimeToFileTime(&utc, &file));
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime);
    return (ticks - 116'444'736'000'000'000LL) / 10'000'000;
}

SYSTEMTIME Noon(WORD year, WORD month, WORD day) {
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = 12;
    return time;
}

// The library's conversions against the system's own, for one winter and
// one summer day, both ways.
TEST(WindowsZone, LocalTimesConvertAsTheSystemConvertsThem) {
    for (const SYSTEMTIME& local : {Noon(2022, 1, 15), Noon(2022, 7, 15), Noon(2031, 12, 1), Noon(2031, 6, 1)}) {
        SCOPED_TRACE(std::to_string(local.wYear) + "-" + std::to_string(local.wMonth));
        SYSTEMTIME utc;
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
        const DateTime managed(local.wYear, local.wMonth, local.wDay, 12, 0, 0, DateTimeKind::Local);
        EXPECT_EQ(kelbo::ManagedTimeToUnixTime(managed), UnixSeconds(utc));

        SYSTEMTIME back;
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &back));
        const DateTime toLocal =
            DateTime(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, 0, DateTimeKind::Utc).ToLocalTime();
        EXPECT_EQ(toLocal.Ticks(), DateTime(back.wYear, back.wMonth, back.wDay, back.wHour, back.wMinute, 0,
                                            DateTimeKind::Local)
                                       .Ticks());
    }
}

TEST(WindowsZone, SummerAndWinterDifferByTheDaylightBias) {
    TIME_ZONE_INFORMATION zone;
    ASSERT_NE(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
    if (zone.DaylightDate.wMonth == 0) GTEST_SKIP() << "the system's zone has no daylight saving";
    // The months of the change dates tell which half of the year is summer.
    const bool northern = zone.DaylightDate.wMonth < zone.StandardDate.wMonth;
    const DateTime winter(2022, northern ? 1 : 7, 15, 12, 0, 0, DateTimeKind::Local);
    const DateTime summer(2022, northern ? 7 : 1, 15, 12, 0, 0, DateTimeKind::Local);
    const std::int64_t winterOffset = (winter.Ticks() - winter.ToUniversalTime().Ticks()) / 600'000'000;
    const std::int64_t summerOffset = (summer.Ticks() - summer.ToUniversalTime().Ticks()) / 600'000'000;
    EXPECT_EQ(winterOffset, -(zone.Bias + zone.StandardBias));
    EXPECT_EQ(summerOffset, -(zone.Bias + zone.DaylightBias));
    EXPECT_NE(summerOffset, winterOffset);
}

}  // namespace
