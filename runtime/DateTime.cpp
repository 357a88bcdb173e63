/*
 * Builds and converts tick-based date-times: calendar fields into ticks, UTC to local and back,
 * and sums with durations. Calendar arithmetic runs on day counts from 1970, shifted by a
 * compile-time constant to start at year 1. Zone conversions ask the platform for an offset at a
 * whole Unix second, then apply it to the full tick count, so the fraction of a second survives.
 * They clamp at the ends of the range, while construction and addition throw.
 */
#include "runtime/DateTime.h"

#include <limits>

#include "platform/Platform.h"
#include "runtime/CivilDate.h"
#include "runtime/Exception.h"

namespace runtime {

namespace {

constexpr std::int64_t kTicksPerSecond = TimeSpan::TicksPerSecond;

// Days from 0001-01-01, where the runtime's ticks begin, to 1970-01-01.
constexpr std::int64_t kDaysBeforeUnixEpoch = DateTime::UnixEpochTicks / kTicksPerSecond / kSecondsPerDay;
static_assert(DaysFromCivil(1, 1, 1) == -kDaysBeforeUnixEpoch, "the calendar and the tick count disagree");

std::int64_t Clamp(std::int64_t ticks) {
    if (ticks < DateTime::MinTicks) return DateTime::MinTicks;
    if (ticks > DateTime::MaxTicks) return DateTime::MaxTicks;
    return ticks;
}

// The offset that turns a local wall-clock time into UTC.  A wall-clock time
// can have two readings (when clocks go back) or none (when they jump
// forward); then standard time is taken, as the runtime does.
std::int64_t LocalToUtcOffsetSeconds(std::int64_t localSeconds) {
    // The local count is probed as if it were UTC. Zone offsets are shorter than a day, so the two
    // probes give the offsets on either side of a nearby clock change.
    const platform::ZoneOffset before = platform::LocalOffsetAt(localSeconds - 86'400);
    const platform::ZoneOffset after = platform::LocalOffsetAt(localSeconds + 86'400);
    const platform::ZoneOffset candidates[] = {before, after};
    bool found[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        // A candidate holds only if the UTC instant it yields really has that offset. With +1 h
        // standard and +2 h daylight, going back at 01:00 UTC, local 02:30 gives 00:30 and 01:30
        // UTC; both hold, and standard +1 h is chosen.
        const platform::ZoneOffset at = platform::LocalOffsetAt(localSeconds - candidates[i].seconds);
        found[i] = at.seconds == candidates[i].seconds;
    }
    if (found[0] && found[1] && before.seconds != after.seconds) {
        return before.daylight ? after.seconds : before.seconds;  // ambiguous: standard time
    }
    if (found[0]) return before.seconds;
    if (found[1]) return after.seconds;
    return before.daylight ? after.seconds : before.seconds;  // in the gap: standard time
}

}  // namespace

TimeSpan TimeSpan::FromSeconds(std::int64_t seconds) {
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / TicksPerSecond;
    // Tested before multiplying, because signed overflow is undefined; the limit is
    // 922,337,203,685 seconds either way.
    if (seconds > kLimit || seconds < -kLimit) throw OverflowException(String(u"TimeSpan overflowed."));
    return TimeSpan(seconds * TicksPerSecond);
}

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : m_ticks(ticks), m_kind(kind) {
    if (ticks < MinTicks || ticks > MaxTicks) {
        throw ArgumentOutOfRangeException(String(u"Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks."));
    }
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind,
                   int millisecond)
    : m_kind(kind) {
    // The month is tested before DaysInMonth, which uses it as a table index. Years 1 to 9999 also
    // keep the ticks in range, so they are not tested again.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
        throw ArgumentOutOfRangeException(String(u"Year, Month, and Day parameters describe an un-representable DateTime."));
    }
    const std::int64_t days = DaysFromCivil(year, month, day) + kDaysBeforeUnixEpoch;
    const std::int64_t seconds = days * kSecondsPerDay + hour * 3'600 + minute * 60 + second;
    m_ticks = seconds * kTicksPerSecond + millisecond * TimeSpan::TicksPerMillisecond;
}

DateTime DateTime::MaxValue() noexcept {
    DateTime max;
    // Set directly, since the checking constructor can throw and this method is noexcept; the kind
    // stays unspecified.
    max.m_ticks = MaxTicks;
    return max;
}

DateTime DateTime::UtcNow() { return DateTime(UnixEpochTicks + platform::CurrentUnixTicks(), DateTimeKind::Utc); }

DateTime DateTime::ToUniversalTime() const {
    if (m_kind == DateTimeKind::Utc) return *this;
    // Plain division would round toward zero: one tick before 1970 belongs to second -1, not 0.
    const std::int64_t localSeconds = FloorDivide(m_ticks - UnixEpochTicks, kTicksPerSecond);
    const std::int64_t offset = LocalToUtcOffsetSeconds(localSeconds);
    // Near either end the offset can push the ticks out of range, where the constructor would
    // throw without the clamp.
    return DateTime(Clamp(m_ticks - offset * kTicksPerSecond), DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
    if (m_kind == DateTimeKind::Local) return *this;
    const std::int64_t utcSeconds = FloorDivide(m_ticks - UnixEpochTicks, kTicksPerSecond);
    const std::int64_t offset = platform::LocalOffsetAt(utcSeconds).seconds;
    return DateTime(Clamp(m_ticks + offset * kTicksPerSecond), DateTimeKind::Local);
}

DateTime DateTime::Add(TimeSpan span) const {
    const bool spanInRange = span.Ticks() <= MaxTicks && span.Ticks() >= -MaxTicks;
    // Bounding the span first keeps the sum within 64 bits; -1 stands for a span too long and
    // fails the test below.
    const std::int64_t ticks = spanInRange ? m_ticks + span.Ticks() : -1;
    if (ticks < MinTicks || ticks > MaxTicks) {
        throw ArgumentOutOfRangeException(String(u"The added or subtracted value results in an un-representable DateTime."));
    }
    return DateTime(ticks, m_kind);
}

}  // namespace runtime
