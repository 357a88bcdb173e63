// Stands in for the configuration tool.  It writes the arguments it received,
// each with its length, to the file that KELBO_TEST_TOOL_OUT names
// ("argc N" then one "LENGTH:BYTES" line per argument), atomically, so a
// reader never sees half of it.  Given the one argument "-", as the plug-in
// passes a configuration that holds a password, it reads its standard input
// to the end first and records it too ("stdin LENGTH:BYTES").  Before that it
// writes its process id to the output file name plus ".pid" and, on Linux,
// the descriptors it holds beyond the standard three to ".fds".
//
// When KELBO_TEST_TOOL_RELEASE names a file, it keeps running until that file
// appears (at most 20 s) and records how it ended in the output file name
// plus ".finished"; with KELBO_TEST_TOOL_HOLD_INPUT set it waits so before it
// reads its input, else after it wrote its record.
//
// On Windows a program receives one command line and splits it itself: the
// tool takes the C runtime's wide argv, as UTF-8, and checks that
// CommandLineToArgvW splits the line the same way; if not, it records both.
#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProgramArguments.h"
#include "tests/support/TestPlatform.h"

namespace {

bool WriteWhole(const std::string& path, const std::string& content) {
    const std::string partial = path + ".partial";
    try {
        testplatform::WriteWholeFile(partial, content, 0644);
    } catch (...) {
        return false;
    }
#if defined(_WIN32)
    return MoveFileExW(testplatform::Widen(partial).c_str(), testplatform::Widen(path).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(partial.c_str(), path.c_str()) == 0;
#endif
}

std::string Record(const std::vector<std::string>& arguments) {
    std::string record = "argc " + std::to_string(arguments.size()) + "\n";
    for (const std::string& argument : arguments) record += std::to_string(argument.size()) + ":" + argument + "\n";
    return record;
}

std::string Variable(const char* name) {
#if defined(_WIN32)
    const wchar_t* value = _wgetenv(testplatform::Widen(name).c_str());
    return value == nullptr ? std::string() : testplatform::Narrow(value);
#else
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
#endif
}

// The descriptors beyond 0, 1 and 2, as "fds N N ..." ("fds" alone for none).
std::string OtherDescriptors() {
    std::string list = "fds";
#if defined(__linux__)
    DIR* pDir = opendir("/proc/self/fd");
    if (pDir == nullptr) return "fds unknown";
    while (const dirent* pEntry = readdir(pDir)) {
        const int fd = std::atoi(pEntry->d_name);
        if (pEntry->d_name[0] != '.' && fd > 2 && fd != dirfd(pDir)) list += " " + std::to_string(fd);
    }
    closedir(pDir);
#endif
    return list;
}

unsigned long ProcessId() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

std::string StandardInput() {
    const std::string bytes = platform::ReadStandardInput();
    return "stdin " + std::to_string(bytes.size()) + ":" + bytes + "\n";
}

// Until the release file appears: true, or false after 20 s.
bool AwaitRelease(const std::string& release) {
    for (int waited = 0; waited < 2000; ++waited) {
        if (testplatform::PathExists(release)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int Run(const std::vector<std::string>& arguments, const std::string& disagreement) {
    const std::string out = Variable("KELBO_TEST_TOOL_OUT");
    if (out.empty()) return 2;
    if (!WriteWhole(out + ".pid", std::to_string(ProcessId())) || !WriteWhole(out + ".fds", OtherDescriptors())) return 1;
    const std::string release = Variable("KELBO_TEST_TOOL_RELEASE");
    const bool holdInput = !release.empty() && !Variable("KELBO_TEST_TOOL_HOLD_INPUT").empty();
    bool released = holdInput && AwaitRelease(release);
    const bool fromInput = arguments.size() == 1 && arguments[0] == "-";
    if (!WriteWhole(out, Record(arguments) + (fromInput ? StandardInput() : std::string()) + disagreement)) return 1;

    if (release.empty()) return 0;
    if (!holdInput) released = AwaitRelease(release);
    return WriteWhole(out + ".finished", released ? "released" : "timed out") ? 0 : 1;
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(testplatform::Narrow(argv[i]));
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> shell;
    for (int i = 1; split != nullptr && i < count; ++i) shell.push_back(testplatform::Narrow(split[i]));
    LocalFree(split);
    const std::string disagreement =
        shell == arguments ? std::string() : "CommandLineToArgvW differs:\n" + Record(shell);
    return Run(arguments, disagreement);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc), std::string()); }
#endif
