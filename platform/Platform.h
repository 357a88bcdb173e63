// Everything the project asks of the operating system, in one small layer, so
// that the rest of the code is the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// --- Clock and time zone ---------------------------------------------------

// The machine's calendar clock: seconds since 1970-01-01 00:00:00 UTC.
std::int64_t CurrentUnixTime();
// The machine's clock with 100-nanosecond resolution, as ticks since the
// Unix epoch.
std::int64_t CurrentUnixTicks();

struct ZoneOffset {
    std::int64_t seconds = 0;  // local time minus UTC
    bool daylight = false;     // whether daylight-saving time is in force
};
// The machine's local-time offset at a UTC instant (seconds since the epoch),
// by its current time-zone rules; on POSIX the TZ variable is honoured.
ZoneOffset LocalOffsetAt(std::int64_t unixSeconds);

// --- Memory ------------------------------------------------------------------

// The most memory that this process can get now, not what the machine has:
// on Linux the memory available (MemAvailable), what the process's control
// groups still allow (cgroup v2 memory.max, v1 memory.limit_in_bytes, less
// what each holds), and what RLIMIT_AS and RLIMIT_DATA leave beside what the
// process maps already (platform/posix/MemorySources.h); on Windows the
// physical memory available, the free virtual address space, and what the
// job object's memory limits leave, if the process runs in one.  The least
// of these.  Never fails.
std::uint64_t ObtainableMemoryBytes() noexcept;

// Whole pages straight from the system, zeroed, that go back to it when
// unmapped, whatever the heap would keep: for blocks large enough to be worth
// a mapping of their own.  Every page is in place on return, in one call
// instead of a fault per page: every caller writes the whole block at once.
// Null when the system refuses.
void* MapMemory(std::size_t uBytes) noexcept;
// Gives back a mapping that MapMemory made, with the size it was asked for.
void UnmapMemory(void* p, std::size_t uBytes) noexcept;

// --- Own file, modules, processes -----------------------------------------

// The full path of the file (plug-in or program) that holds this code.
std::string OwnModulePath();
// The directory part of a path, without a trailing separator.
std::string DirectoryOf(const std::string& path);
// The path of a file name in a directory.
std::string JoinPath(const std::string& directory, const std::string& fileName);
// A path made absolute against the current directory, for a loader that takes
// full paths only; an absolute path, or one that cannot be made absolute, is
// given back as it is.
std::string AbsolutePath(const std::string& path);

// A loaded module; never unloaded, since objects it made may outlive any
// reference the loader could count.
struct ModuleHandle {
    void* native = nullptr;
};
// Loads the module at exactly this full path, searching nowhere else.  On
// failure returns a null handle and describes the reason in *pError, unless
// pError is null.
ModuleHandle LoadModuleFile(const std::string& fullPath, std::string* pError);
// The address of an exported function of a loaded module, or null.
void* FindModuleSymbol(ModuleHandle module, const char* name);
// The address of the exported function `name` of the loaded module that
// holds the code at `address` (a function of a library the process already
// loaded), or null: for a function that the library has only when it was
// built with it.
void* FindSymbolBeside(const void* address, const char* name);
// Whether a regular file exists at the path.
bool FileExists(const std::string& path);
// Whether a directory exists at the path.
bool DirectoryExists(const std::string& path);
// Why the file at the path cannot be opened for reading, in the system's
// words ("Permission denied"); empty when it can.
std::string ReadProblem(const std::string& path);
// The library that the module file at `path` needs and that the system's
// loader does not find, by the name the module gives it ("libpq.so.5"), or
// empty when none is known.  `loadError` is what LoadModuleFile said of the
// module: on POSIX the loader names the library there; Windows names none,
// so there the module's imports are looked up one by one.
std::string MissingDependency(const std::string& path, const std::string& loadError);
// fopen of a UTF-8 path: on Windows through the wide-character API, so that
// any name the file system takes works.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Starts the program at exactly this path with one argument, passed through
// unchanged (no shell, no quoting left to interpretation), and returns without
// waiting.  Returns false, with the reason in *pError unless pError is null,
// if it could not start.
//
// With pStandardInput, the program reads that text on its standard input and
// then its end: a channel that, unlike the argument, no other user can read.
// The host never waits for the program to read it: the text goes into a pipe
// before the start (on Windows one with a buffer as large as the text; on
// POSIX a rest beyond the pipe's buffer, 64 KiB on Linux, is written by a
// helper process of the start), and the host keeps no end of the pipe.  The
// program inherits no descriptor or handle of the host other than its
// standard ones.
bool StartProcess(const std::string& programPath, const std::string& argument, const std::string* pStandardInput,
                  std::string* pError);

}  // namespace platform
