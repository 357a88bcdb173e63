// Where a POSIX system tells how much memory a process can still get, for
// platform::ObtainableMemoryBytes.  The files are Linux's; elsewhere they are
// missing and only the limits count.  Tests point the paths at files of their
// own.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace platform {

struct MemoryFiles {
    std::string meminfo = "/proc/meminfo";            // MemAvailable
    std::string ownCgroups = "/proc/self/cgroup";     // the process's control groups
    std::string mountinfo = "/proc/self/mountinfo";   // where their hierarchies are mounted
    std::string statm = "/proc/self/statm";           // what the process maps
};

constexpr std::uint64_t kNoMemoryLimit = std::numeric_limits<std::uint64_t>::max();

// The process's own limits: RLIMIT_AS and RLIMIT_DATA, kNoMemoryLimit for
// none.
struct MemoryLimits {
    std::uint64_t addressSpace = kNoMemoryLimit;
    std::uint64_t data = kNoMemoryLimit;
};

// The least of: the memory available now (MemAvailable), what each control
// group of the process's memory hierarchy, from its own up to the
// hierarchy's root, still allows (its limit less what it holds, of which
// inactive file pages count as free since the kernel drops them first), and
// what the process's limits leave beside what it maps already.
// kNoMemoryLimit when nothing bounds it.  Never fails: a file that is missing
// or unreadable bounds nothing.
std::uint64_t ObtainableMemoryBytes(const MemoryFiles& files, const MemoryLimits& limits,
                                    std::uint64_t pageSize) noexcept;

}  // namespace platform
