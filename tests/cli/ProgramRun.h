// Runs a program as a child process and collects what it wrote and how it
// ended.
#pragma once

#include <string>
#include <vector>

namespace clitest {

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, with the given extra environment entries
// ("NAME=value"), its output captured through files in `scratchDirectory`.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& scratchDirectory, const std::vector<std::string>& environment = {});

}  // namespace clitest
