// Severity of a message given to the access library's logger.  The bridge
// logs only failures while it builds the node tree, always with Error (1).
#pragma once

#include <cstdint>

namespace orvid {

enum class LogLevel : std::int32_t { Error = 1, Warning = 2, Information = 3, Verbose = 4 };

}  // namespace orvid
