/*
 * Converts a command line and its "NAME=value" entries into what testplatform::RunProgram takes,
 * runs the program there, and copies the exit code, output and errors into this namespace's own
 * ProgramRun.
 */
#include "tests/cli/ProgramRun.h"

#include "tests/support/TestPlatform.h"

namespace clitest {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& scratchDirectory, const std::vector<std::string>& environment) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    testplatform::Environment changes;
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        // The first '=' splits an entry, so "A=b=c" gives A the value "b=c"; without one, the
        // whole entry is the name and the value is empty.
        changes.emplace_back(entry.substr(0, equals), equals == std::string::npos ? "" : entry.substr(equals + 1));
    }
    const testplatform::ProgramRun done = testplatform::RunProgram(argv, scratchDirectory, changes);
    ProgramRun run;
    // Any negative code is folded into -1, the one value callers test for.
    run.exitCode = done.exitCode < 0 ? -1 : done.exitCode;
    run.out = done.output;
    run.err = done.errors;
    return run;
}

}  // namespace clitest
