#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <limits>

#include "platform/Platform.h"

namespace platform {

namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

std::uint64_t LimitLeft(std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; }

// The memory that the job's processes have committed together; the job's
// peak where the system cannot say (before Windows 10).
std::uint64_t JobCommitted(const JOBOBJECT_EXTENDED_LIMIT_INFORMATION& limits) {
    struct MemoryUsage {
        ULONG64 JobMemory;
        ULONG64 PeakJobMemoryUsed;
    } usage{};
    constexpr auto kMemoryUsageInformation = static_cast<JOBOBJECTINFOCLASS>(28);  // JobObjectMemoryUsageInformation
    if (QueryInformationJobObject(nullptr, kMemoryUsageInformation, &usage, sizeof usage, nullptr)) {
        return usage.JobMemory;
    }
    return limits.PeakJobMemoryUsed;
}

// What the memory limits of the job object the process runs in leave: its
// limit for each process less what this one has committed, and its limit for
// the whole job less what the job has committed.
std::uint64_t JobLeft() {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr)) {
        return kNoLimit;  // in no job
    }
    const DWORD flags = limits.BasicLimitInformation.LimitFlags;
    std::uint64_t left = kNoLimit;
    if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        const std::uint64_t committed =
            K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PagefileUsage : 0;
        left = std::min(left, LimitLeft(limits.ProcessMemoryLimit, committed));
    }
    if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0) left = std::min(left, LimitLeft(limits.JobMemoryLimit, JobCommitted(limits)));
    return left;
}

}  // namespace

std::uint64_t ObtainableMemoryBytes() noexcept {
    std::uint64_t obtainable = kNoLimit;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) obtainable = std::min(status.ullAvailPhys, status.ullAvailVirtual);
    return std::min(obtainable, JobLeft());
}

// Committed at once: the pages are made on first touch, which is as near as
// the system comes to putting them in place.
void* MapMemory(std::size_t uBytes) noexcept {
    return VirtualAlloc(nullptr, uBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapMemory(void* p, std::size_t) noexcept {
    if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
}

}  // namespace platform
