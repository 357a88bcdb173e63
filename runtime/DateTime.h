// The runtime's points in time and durations: 100-nanosecond ticks since
// 0001-01-01 00:00:00, with a kind that says how to read them.
#pragma once

#include <cstdint>

#include "runtime/RuntimeApi.h"

namespace runtime {

enum class DateTimeKind : std::uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

class RUNTIME_API TimeSpan {
public:
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;

    constexpr TimeSpan() noexcept = default;
    constexpr explicit TimeSpan(std::int64_t ticks) noexcept : m_ticks(ticks) {}
    // Throws OverflowException when the seconds do not fit 64-bit ticks.
    static TimeSpan FromSeconds(std::int64_t seconds);

    constexpr std::int64_t Ticks() const noexcept { return m_ticks; }
    friend constexpr bool operator==(TimeSpan a, TimeSpan b) noexcept { return a.m_ticks == b.m_ticks; }
    friend constexpr bool operator!=(TimeSpan a, TimeSpan b) noexcept { return a.m_ticks != b.m_ticks; }

private:
    std::int64_t m_ticks = 0;
};

class RUNTIME_API DateTime {
public:
    static constexpr std::int64_t MinTicks = 0;
    // 9999-12-31 23:59:59.9999999
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;
    // 1970-01-01 00:00:00
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

    // The minimum value (zero ticks), kind unspecified.
    constexpr DateTime() noexcept = default;
    // Throws ArgumentOutOfRangeException outside [MinTicks, MaxTicks].
    DateTime(std::int64_t ticks, DateTimeKind kind);
    // A calendar date and time; throws ArgumentOutOfRangeException when it is
    // not a valid one.
    DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind,
             int millisecond = 0);

    static constexpr DateTime MinValue() noexcept { return DateTime(); }
    static DateTime MaxValue() noexcept;
    // The machine's clock, kind UTC.
    static DateTime UtcNow();

    constexpr std::int64_t Ticks() const noexcept { return m_ticks; }
    constexpr DateTimeKind Kind() const noexcept { return m_kind; }

    // Kind UTC unchanged; local and unspecified are read as local times of the
    // machine and converted by its time-zone rules (TZ is honoured).  The
    // result is kept within the range of date-times.
    DateTime ToUniversalTime() const;
    // Kind local unchanged; UTC and unspecified are read as UTC.
    DateTime ToLocalTime() const;

    // Throws ArgumentOutOfRangeException when the result leaves the range.
    DateTime Add(TimeSpan span) const;

    // Equality compares tick counts only, whatever the kinds.
    friend constexpr bool operator==(DateTime a, DateTime b) noexcept { return a.m_ticks == b.m_ticks; }
    friend constexpr bool operator!=(DateTime a, DateTime b) noexcept { return a.m_ticks != b.m_ticks; }
    friend constexpr bool operator<(DateTime a, DateTime b) noexcept { return a.m_ticks < b.m_ticks; }
    friend constexpr bool operator<=(DateTime a, DateTime b) noexcept { return a.m_ticks <= b.m_ticks; }
    friend constexpr bool operator>(DateTime a, DateTime b) noexcept { return a.m_ticks > b.m_ticks; }
    friend constexpr bool operator>=(DateTime a, DateTime b) noexcept { return a.m_ticks >= b.m_ticks; }

private:
    std::int64_t m_ticks = 0;
    DateTimeKind m_kind = DateTimeKind::Unspecified;
};

}  // namespace runtime
