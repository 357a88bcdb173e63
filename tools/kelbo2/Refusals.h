// What a failed call means when the access library module logged nothing
// during it: the plug-in refused it itself, which it does without a logged
// reason by design.  The reasons given are only those the interface's header
// documents for the function, with its estimate of a read's memory.
#pragma once

#include <cstdint>
#include <string>

namespace kelbo2cli {

// The size of what kelbo2 asked a read for.
struct CallSize {
    std::uint64_t tags = 0;
    std::uint64_t points = 0;  // observations of a history; 0 where the call has none
};

// The lines that explain an ERROR of `function` (its full exported name)
// during which the module wrote nothing to its log.  A read whose estimate
// exceeds `obtainableBytes` (what the process can get, asked right after the
// call: the plug-in runs in kelbo2's own process) was refused for memory,
// and the lines give both figures.
std::string PluginRefusal(const std::string& function, const CallSize& size, std::uint64_t obtainableBytes);

}  // namespace kelbo2cli
