/*
 * Carries out the file and process work of the lifecycle tests, mostly by handing it to the
 * testplatform helpers. A test usually makes a TempDir, installs the plug-in there, puts a module
 * beside it and calls RunHost, which turns the host's output into lines to compare. The TempDir
 * must outlive the run, since its destructor deletes the whole tree.
 */
#include "tests/lifecycle/Sandbox.h"

#include <sstream>
#include <thread>

#include "tests/support/TestPlatform.h"

namespace lifecycle_test {

namespace {

// Without a separator, npos + 1 wraps to 0 and the whole path is returned.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

}  // namespace

TempDir::TempDir() : m_strPath(testplatform::MakeTempDirectory("kelbo-lifecycle")) {}

TempDir::~TempDir() { testplatform::RemoveTree(m_strPath); }

std::string TempDir::operator/(const std::string& name) const { return testplatform::JoinPath(m_strPath, name); }

bool MakeDirectory(const std::string& path) { return testplatform::MakeDirectory(path); }

// Reads the whole source into memory and writes it anew, so the copy gets the mode given here, not
// that of the source.
void CopyFile(const std::string& from, const std::string& to, unsigned mode) {
    WriteFile(to, ReadFile(from), mode);
}

void WriteFile(const std::string& path, const std::string& content, unsigned mode) {
    testplatform::WriteWholeFile(path, content, mode);
}

std::string ReadFile(const std::string& path) { return testplatform::ReadWholeFile(path); }

bool FileExists(const std::string& path) { return testplatform::PathExists(path); }

void RemoveFile(const std::string& path) { testplatform::RemovePath(path); }

bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout) {
    // The steady clock keeps the timeout unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!FileExists(path)) {
        // Checked only after a failed look, so even a zero timeout looks for the file once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string ModuleFile(const std::string& variant) {
#if defined(_WIN32)
    const char* const suffix = ".dll";
#else
    const char* const suffix = ".so";
#endif
    return testplatform::JoinPath(LIFECYCLE_MODULE_DIR, "test_module_" + variant + suffix);
}

std::string ProgramDirectory() {
    const std::string program = testplatform::ProgramPath();
    // The result has no trailing separator; callers add their own.
    return program.substr(0, program.find_last_of("/\\"));
}

std::string InstallPlugin(const std::string& directory) {
    // Both copies keep the file names they were built with.
    const std::string plugin = testplatform::JoinPath(directory, FileName(LIFECYCLE_PLUGIN_FILE));
    CopyFile(LIFECYCLE_PLUGIN_FILE, plugin);
    CopyFile(LIFECYCLE_RUNTIME_FILE, testplatform::JoinPath(directory, FileName(LIFECYCLE_RUNTIME_FILE)));
    return plugin;
}

HostRun RunHost(const std::string& hostPath, const std::string& pluginPath, const std::vector<std::string>& commands,
                const std::string& workingDirectory, const Environment& environment) {
    // The order is the one the host reads: its own path, the plug-in, then the commands.
    std::vector<std::string> arguments{hostPath, pluginPath};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    const testplatform::ProgramRun ran = testplatform::RunProgram(arguments, workingDirectory, environment);
    HostRun run;
    run.exitCode = ran.exitCode;
    std::istringstream lines(ran.output);
    // A last line without a line end still counts, and empty output gives no lines at all.
    for (std::string line; std::getline(lines, line);) {
        // A Windows program's text output ends its lines in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        run.lines.push_back(line);
    }
    run.errors = ran.errors;
    return run;
}

}  // namespace lifecycle_test
