// What the tests ask of the operating system, the same on POSIX and on
// Windows: temporary directories, files by UTF-8 path, environment variables,
// the machine's time zone, loading a library, and running a program to read
// its output.  Paths are UTF-8 throughout; on Windows they go to the
// wide-character API, so any name the file system takes works.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testplatform {

// The separator this system's paths use.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

std::string JoinPath(const std::string& directory, const std::string& name);

// A new, empty directory under the system's temporary directory, its name
// starting with `prefix`, as a full path.
std::string MakeTempDirectory(const std::string& prefix);
// Bytes as lower-case hexadecimal digits, two per byte: a form in which any
// text passes through command lines and output lines unchanged.
inline std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Removes a directory with all it holds; what cannot be removed is left.
void RemoveTree(const std::string& path);

// Creates a directory; false when it existed already.  Throws on failure.
bool MakeDirectory(const std::string& path);
std::string ReadWholeFile(const std::string& path);
// Writes a new file, never one rewritten in place: a loaded module keeps the
// contents it was mapped from.  `mode` takes effect on POSIX only.
void WriteWholeFile(const std::string& path, const std::string& content, unsigned mode);
bool PathExists(const std::string& path);
// Removes a file or an empty directory, if it is there; true when its path
// is free afterwards.  Windows refuses to delete a file in use, such as a
// loaded module; such a file is renamed aside in its directory instead, and
// a later removal there deletes it once nothing uses it.
bool RemovePath(const std::string& path);

// How many files the process holds open: its file descriptors on POSIX, its
// handles of files on disk on Windows.  Tests compare two
// counts, so what the runtime itself holds cancels out.
int OpenHandleCount();

// The full path of the running program.
std::string ProgramPath();

// Environment variables of this process, as the C runtime's getenv sees them.
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// Sets the machine's time zone for this process, by a POSIX TZ rule, until
// the pin is destroyed.  A Windows program cannot choose its zone: there the
// pin holds only when the system's zone follows the rule already (the rule's
// offsets and, for a rule with daylight saving, its change dates), and
// Reason() says why not otherwise.
class ZonePin {
public:
    explicit ZonePin(const char* rule);
    ~ZonePin();
    ZonePin(const ZonePin&) = delete;
    ZonePin& operator=(const ZonePin&) = delete;

    bool Pinned() const { return m_bPinned; }
    const std::string& Reason() const { return m_strReason; }

private:
    bool m_bPinned = false;
    bool m_bHadOld = false;
    std::string m_strOld;
    std::string m_strReason;
};

// A library loaded by its path, or null with the reason in *pError.  It stays
// loaded.
void* LoadLibraryFile(const std::string& path, std::string* pError);
void* FindLibrarySymbol(void* library, const char* name);

// Runs `work` on a new thread whose stack is `stackBytes` long and waits for
// it.  Throws std::runtime_error when no such thread can be started.
void RunOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work);

// Changes to the environment of a program to run: a name and its new value.
using Environment = std::vector<std::pair<std::string, std::string>>;

struct ProgramRun {
    int exitCode = -1;  // -2: killed after the timeout
    std::string output;
    std::string errors;
};

// Runs a program with exactly these arguments (the first is the program's
// path), in the working directory, with the environment changed as given,
// and waits for it.  Its output and errors go to files, not pipes: a program
// it starts in turn may outlive it.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                      const Environment& environment = {},
                      std::chrono::seconds timeout = std::chrono::seconds(60));

#if defined(_WIN32)
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
// A command line that hands each argument to the program unchanged, by the
// quoting rules of the C runtime and of CommandLineToArgvW.
std::wstring CommandLine(const std::vector<std::string>& arguments);
#endif

}  // namespace testplatform
