/*
 * Implements the test helpers with POSIX calls. Failures a test cannot go on from become
 * std::runtime_error, mostly with the errno text, while lookups and removals answer through their
 * return value or stay silent. RunProgram joins many of the pieces: it makes a scratch directory,
 * builds the argument and environment arrays, forks, lets the child send its output to files
 * there, waits with a deadline and reads the files back. ZonePin, SetEnv and UnsetEnv change the
 * state of the whole process, which programs started later inherit.
 */
#if !defined(_WIN32)

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/TestPlatform.h"

extern char** environ;

namespace testplatform {

namespace {

// Reads errno, so it belongs directly after the call that failed, before another call can
// overwrite the value.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The callback of nftw: a failed remove returns -1, and a nonzero result ends the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// The environment of this process with the changes applied, as "NAME=VALUE".
std::vector<std::string> ChangedEnvironment(const Environment& changes) {
    std::vector<std::string> entries;
    for (char** p = environ; *p != nullptr; ++p) {
        const std::string entry = *p;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        // An entry that a change names is dropped here and added again below, so the name appears
        // once: HOME=/a with the change HOME, /b leaves only HOME=/b.
        for (const auto& change : changes) changed = changed || change.first == name;
        if (!changed) entries.push_back(entry);
    }
    for (const auto& change : changes) entries.push_back(change.first + "=" + change.second);
    return entries;
}

// The pointers lead into the strings of `texts`, which must outlive them and stay unmodified. The
// closing null is how execve finds the end of an array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Waits for the child, killing it when it runs longer than the timeout.
int WaitWithTimeout(pid_t child, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        // With WNOHANG the call returns 0 while the child still runs, so the loop polls about
        // every 5 ms until the deadline.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) Fail("waitpid");
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(child, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ScratchDirectory {
    ScratchDirectory() : path(MakeTempDirectory("kelbo-run")) {}
    ~ScratchDirectory() { RemoveTree(path); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string path;
};

}  // namespace

std::string JoinPath(const std::string& directory, const std::string& name) { return directory + "/" + name; }

std::string MakeTempDirectory(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, which is
    // why the pattern is a modifiable string.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    char resolved[PATH_MAX];
    // Symbolic links are resolved, so the path can be compared with one the system reports; if
    // that fails, the path stays as created.
    return realpath(pattern.c_str(), resolved) != nullptr ? resolved : pattern;
}

// FTW_DEPTH visits a directory after its contents, since only an empty one can be removed;
// FTW_PHYS removes a symbolic link rather than following it.
void RemoveTree(const std::string& path) { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

bool MakeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0) return true;
    if (errno != EEXIST) Fail("mkdir " + path);
    return false;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& content, unsigned mode) {
    unlink(path.c_str());
    {
        // The inner scope closes the file before its mode is set, because Linux refuses to execute
        // a file that is still open for writing.
        std::ofstream out(path, std::ios::binary);
        out << content;
        if (!out) Fail("write " + path);
    }
    if (chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) Fail("chmod " + path);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool RemovePath(const std::string& path) { return std::remove(path.c_str()) == 0; }

int OpenHandleCount() {
    int count = 0;
    std::error_code error;
    // The descriptor that reads this directory is counted too, which cancels out when two counts
    // are compared.
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) Fail("readlink /proc/self/exe");
    return std::string(path, static_cast<std::size_t>(length));
}

void SetEnv(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void UnsetEnv(const std::string& name) { unsetenv(name.c_str()); }

// A POSIX rule needs no zone database, and TZ is read again by tzset.
ZonePin::ZonePin(const char* rule) {
    const char* old = std::getenv("TZ");
    m_bHadOld = old != nullptr;
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    if (m_bHadOld) m_strOld = old;
    setenv("TZ", rule, 1);
    tzset();
    m_bPinned = true;
}

ZonePin::~ZonePin() {
    if (m_bHadOld) {
        setenv("TZ", m_strOld.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

void* LoadLibraryFile(const std::string& path, std::string* pError) {
    // RTLD_NOW resolves functions at once, so a missing one fails here with a reason and not at
    // its first call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && pError != nullptr) {
        const char* reason = dlerror();
        *pError = reason != nullptr ? reason : "unknown reason";
    }
    return library;
}

void* FindLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                      const Environment& environment, std::chrono::seconds timeout) {
    const ScratchDirectory outputs;
    const std::string outPath = outputs.path + "/stdout";
    const std::string errPath = outputs.path + "/stderr";
    std::vector<std::string> texts = arguments;
    // The arrays are built before the fork, because a child forked from a program with several
    // threads should not allocate memory.
    std::vector<std::string> entries = ChangedEnvironment(environment);
    std::vector<char*> argv = Pointers(texts);
    std::vector<char*> envp = Pointers(entries);

    const pid_t child = fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit code 126 means the redirection or the change of directory failed, 127 that the
        // program could not be executed. Since chdir comes first, a relative program path is
        // looked up from the working directory. _exit leaves the parent's buffered output and exit
        // handlers alone.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ProgramRun run;
    run.exitCode = WaitWithTimeout(child, timeout);
    run.output = ReadWholeFile(outPath);
    run.errors = ReadWholeFile(errPath);
    return run;
}

namespace {

void* RunWork(void* pWork) {
    (*static_cast<const std::function<void()>*>(pWork))();
    return nullptr;
}

}  // namespace

void RunOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) throw std::runtime_error("pthread_attr_init failed");
    const int sized = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    // These calls return their error instead of setting errno, and a refused stack size is carried
    // on as the result without starting a thread. `work` is passed by address, which stays valid
    // because the caller joins the thread.
    const int started = sized == 0 ? pthread_create(&thread, &attributes, RunWork, const_cast<std::function<void()>*>(&work)) : sized;
    pthread_attr_destroy(&attributes);
    if (started != 0) throw std::runtime_error("no thread with a stack of " + std::to_string(stackBytes) + " bytes: " + std::strerror(started));
    pthread_join(thread, nullptr);
}

}  // namespace testplatform

#endif
