// Files and processes for the lifecycle tests: temporary directories, copies
// of the plug-in with chosen files beside it, and runs of the test host.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace lifecycle_test {

// A new, empty temporary directory, removed with all it holds at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& name) const;

private:
    std::string m_strPath;
};

// Creates a directory; false when it existed already.
bool MakeDirectory(const std::string& path);
void CopyFile(const std::string& from, const std::string& to, unsigned mode = 0755);
void WriteFile(const std::string& path, const std::string& content, unsigned mode = 0644);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Removes a file or an empty directory, if it is there.
void RemoveFile(const std::string& path);
// Polls until the file exists; false when it did not appear in time.
bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A built test module (test_module_<variant>.so, or .dll on Windows).
std::string ModuleFile(const std::string& variant);
// The directory of the running test program.
std::string ProgramDirectory();

// Copies the plug-in and the runtime library into a directory; returns the
// path of the plug-in copy there.
std::string InstallPlugin(const std::string& directory);

using Environment = std::vector<std::pair<std::string, std::string>>;

struct HostRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // what the host printed, one per command
    std::string errors;              // what it wrote to standard error
};

// Runs a host program on the plug-in at pluginPath with these commands, in
// the working directory, with the environment changed by `environment`.
HostRun RunHost(const std::string& hostPath, const std::string& pluginPath, const std::vector<std::string>& commands,
                const std::string& workingDirectory, const Environment& environment = {});

}  // namespace lifecycle_test
