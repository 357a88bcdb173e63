// The whole of one run of kelbo2, apart from the process's own streams.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kelbo2cli {

// Runs the command line `words` (without the program name), writing results
// to `out` and messages to `err`; returns the exit code.  Never throws.
int RunProgram(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace kelbo2cli
