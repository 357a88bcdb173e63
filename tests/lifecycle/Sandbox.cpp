#include "Sandbox.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace lifecycle_test {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The environment of the test with the changes applied, as "NAME=VALUE".
std::vector<std::string> ChangedEnvironment(const Environment& changes) {
    std::vector<std::string> entries;
    for (char** p = environ; *p != nullptr; ++p) {
        const std::string entry = *p;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const auto& change : changes) changed = changed || change.first == name;
        if (!changed) entries.push_back(entry);
    }
    for (const auto& change : changes) entries.push_back(change.first + "=" + change.second);
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Waits for the child, killing it when it runs far longer than any scenario.
int WaitWithTimeout(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) Fail("waitpid");
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kelbo-lifecycle-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    char resolved[PATH_MAX];
    m_strPath = realpath(pattern.c_str(), resolved) != nullptr ? resolved : pattern;
}

TempDir::~TempDir() { nftw(m_strPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

bool MakeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0) return true;
    if (errno != EEXIST) Fail("mkdir " + path);
    return false;
}

void CopyFile(const std::string& from, const std::string& to, unsigned mode) {
    WriteFile(to, ReadFile(from), mode);
}

void WriteFile(const std::string& path, const std::string& content, unsigned mode) {
    // A new file, never one rewritten in place: a loaded module keeps the
    // contents it was mapped from.
    unlink(path.c_str());
    {
        std::ofstream out(path, std::ios::binary);
        out << content;
        if (!out) Fail("write " + path);
    }
    if (chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) Fail("chmod " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!FileExists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string ModuleFile(const std::string& variant) {
    return std::string(LIFECYCLE_MODULE_DIR) + "/test_module_" + variant + ".so";
}

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) Fail("readlink /proc/self/exe");
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.find_last_of('/'));
}

std::string InstallPlugin(const std::string& directory) {
    const std::string plugin = directory + "/" + FileName(LIFECYCLE_PLUGIN_FILE);
    CopyFile(LIFECYCLE_PLUGIN_FILE, plugin);
    CopyFile(LIFECYCLE_RUNTIME_FILE, directory + "/" + FileName(LIFECYCLE_RUNTIME_FILE));
    return plugin;
}

HostRun RunHost(const std::string& hostPath, const std::string& pluginPath, const std::vector<std::string>& commands,
                const std::string& workingDirectory, const Environment& environment) {
    const TempDir outputs;
    const std::string outPath = outputs / "stdout";
    const std::string errPath = outputs / "stderr";
    std::vector<std::string> arguments{hostPath, pluginPath};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    std::vector<std::string> entries = ChangedEnvironment(environment);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(entries);

    // Output goes to files, not pipes: a tool the host starts inherits them
    // and may outlive the host.
    const pid_t child = fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    HostRun run;
    run.exitCode = WaitWithTimeout(child);
    std::istringstream lines(ReadFile(outPath));
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    run.errors = ReadFile(errPath);
    return run;
}

}  // namespace lifecycle_test
