// The ways a run of kelbo2 ends early.  Each kind maps to its own exit code so
// that scripts can tell a typing mistake from a missing tag or a failed call.
#pragma once

#include <stdexcept>
#include <string>

namespace kelbo2cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,   // a call into the plug-in failed, or the plug-in could not be loaded
    kExitNotFound = 2,  // a path names no node or tag
    kExitUsage = 64,    // the command line is malformed
};

// A malformed command line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A path that names nothing in the connection's tree.
class NotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kelbo2cli
