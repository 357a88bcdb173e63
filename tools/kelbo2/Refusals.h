// What a failed call means when the access library module logged nothing
// during it: the plug-in refused it itself, which it does without a logged
// reason by design.  The reasons given are only those the interface's header
// documents for the function.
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
// during which the module wrote nothing to its log.
std::string PluginRefusal(const std::string& function, const CallSize& size);

}  // namespace kelbo2cli
