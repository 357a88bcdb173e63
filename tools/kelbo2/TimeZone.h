// The zone that times are shown in: UTC ("Z"), or a zone of the IANA time
// zone database by name ("Europe/Zurich"), read from its zoneinfo file by
// kelbo2 itself.  The process's own zone (TZ) is never changed, since the
// plug-in converts local times through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelbo2cli {

class ZoneRules;

class TimeZone {
public:
    TimeZone();  // UTC
    ~TimeZone();
    TimeZone(TimeZone&&) noexcept;
    TimeZone& operator=(TimeZone&&) noexcept;

    // The zone `name` from the zoneinfo folder: $TZDIR, else
    // /usr/share/zoneinfo (on Windows only $TZDIR, as the system has none).
    // Throws UsageError naming the option `what` for a name that is no zone.
    static TimeZone Named(const std::string& name, const std::string& what);
    // The folder Named reads from, empty where there is none.
    static std::string ZoneFolder();
    // The zone that a zoneinfo (TZif) file's content describes; throws
    // std::runtime_error for content that is no such file.
    static TimeZone FromZoneFile(const std::string& content);

    // Local time minus UTC at the instant, in seconds.
    std::int64_t OffsetAt(std::int64_t unixSeconds) const;
    // ISO 8601: "2026-11-30T12:00:00Z" in UTC, "2026-11-30T13:00:00+01:00" in
    // a named zone.
    std::string Format(std::int64_t unixSeconds) const;

private:
    std::unique_ptr<ZoneRules> m_pRules;  // null: UTC
};

}  // namespace kelbo2cli
