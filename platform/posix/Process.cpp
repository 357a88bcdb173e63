#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Platform.h"

extern char** environ;

namespace platform {

bool StartProcess(const std::string& programPath, const std::string& argument, std::string* pError) {
    // The argument goes to the program as one element of its argument vector;
    // no shell ever sees it.
    std::string program = programPath;
    std::string arg = argument;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t child = 0;
    const int rc = posix_spawn(&child, programPath.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        if (pError) *pError = std::strerror(rc);
        return false;
    }
    return true;
}

}  // namespace platform
