#include <windows.h>

#include <ctime>

#include "platform/Platform.h"

namespace platform {

namespace {

// FILETIME counts 100-nanosecond intervals since 1601-01-01.
constexpr std::int64_t kUnixEpochAsFileTime = 116'444'736'000'000'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::int64_t FileTimeToTicks(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME TicksToFileTime(std::int64_t ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return ft;
}

}  // namespace

std::int64_t CurrentUnixTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t CurrentUnixTicks() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return FileTimeToTicks(now) - kUnixEpochAsFileTime;
}

ZoneOffset LocalOffsetAt(std::int64_t unixSeconds) {
    // The system converts only from 1601 on; earlier instants take the
    // offset of 1601, which is standard time everywhere.
    std::int64_t fileTicks = kUnixEpochAsFileTime + unixSeconds * kTicksPerSecond;
    if (unixSeconds < -11'644'473'600LL) fileTicks = 0;
    const FILETIME utcFile = TicksToFileTime(fileTicks);
    SYSTEMTIME utc;
    SYSTEMTIME local;
    if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTimeEx(nullptr, &utc, &local)) {
        return ZoneOffset{};
    }
    FILETIME localFile;
    if (!SystemTimeToFileTime(&local, &localFile)) return ZoneOffset{};
    ZoneOffset offset;
    offset.seconds = (FileTimeToTicks(localFile) - fileTicks) / kTicksPerSecond;
    DYNAMIC_TIME_ZONE_INFORMATION dynamic;
    TIME_ZONE_INFORMATION zone;
    if (GetDynamicTimeZoneInformation(&dynamic) != TIME_ZONE_ID_INVALID &&
        GetTimeZoneInformationForYear(utc.wYear, &dynamic, &zone)) {
        offset.daylight = zone.DaylightBias != 0 && offset.seconds == -(zone.Bias + zone.DaylightBias) * 60LL;
    }
    return offset;
}

}  // namespace platform
