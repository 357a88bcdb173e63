/*
 * Implements the same helpers on the wide-character Windows API, turning UTF-8 into UTF-16 on the
 * way in and back on the way out. RunProgram opens inheritable files in a scratch directory,
 * builds a command line and an environment block, starts the program, waits for it and reads the
 * files once its own handles are closed. ZonePin only compares: it parses the POSIX rule into a
 * ZoneRule and checks that against the zone the system reports. RemovePath and WriteWholeFile work
 * together so that a file in use can still be replaced under its own name.
 */
#if defined(_WIN32)

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/TestPlatform.h"
#include "platform/windows/CommandLine.h"
#include "platform/windows/ProcessStart.h"
#include "platform/windows/WideText.h"

namespace testplatform {

namespace {

// Reads the thread's last error, so it belongs directly after the call that failed, before another
// call can change the value.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

// Goes through UTF-16 because the library would read a narrow string in the system's code page and
// not as UTF-8.
std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(Widen(path)); }

// A file handle that a started program inherits as one of its standard
// handles.
class InheritedFile {
public:
    InheritedFile(const std::string& path, DWORD access, DWORD disposition) {
        // The TRUE marks the handle as inheritable; without it a started program could not use it
        // as a standard handle.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // All three kinds of sharing are allowed, so that the file can be read or deleted while a
        // program that inherited the handle still has it open.
        m_handle = CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE) Fail("open " + path);
    }
    ~InheritedFile() { CloseHandle(m_handle); }
    InheritedFile(const InheritedFile&) = delete;
    InheritedFile& operator=(const InheritedFile&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Its destructor removes the directory on each way out of RunProgram, exceptions included.
struct ScratchDirectory {
    ScratchDirectory() : path(MakeTempDirectory("kelbo-run")) {}
    ~ScratchDirectory() { RemoveTree(path); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string path;
};

// Ignores case, as Windows does for variable names: a change to PATH has to replace an inherited
// Path, not stand beside it.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// This process's environment with the changes applied, as the sorted block
// of "NAME=VALUE" texts that CreateProcessW takes.
std::wstring ChangedEnvironmentBlock(const Environment& changes) {
    std::vector<std::wstring> entries;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a row of null-terminated texts ended by an empty one, so each step skips a text
    // and its terminator.
    for (const wchar_t* p = block; p != nullptr && *p != L'\0'; p += wcslen(p) + 1) {
        const std::wstring entry = p;
        // Entries such as "=C:=C:\dir" start with '='; their name includes it.
        const std::wstring name = entry.substr(0, entry.find(L'=', 1));
        bool changed = false;
        for (const auto& change : changes) changed = changed || SameName(Widen(change.first), name);
        if (!changed) entries.push_back(entry);
    }
    FreeEnvironmentStringsW(block);
    for (const auto& change : changes) entries.push_back(Widen(change.first + "=" + change.second));
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_LESS_THAN;
    });
    std::wstring result;
    for (const std::wstring& entry : entries) result += entry + L'\0';
    // One more null after the last entry's own ends the block: A=1 and B=2 become A=1, null, B=2,
    // null, null.
    return result + L'\0';
}

// One change of a POSIX zone rule, "Mm.w.d[/h]".
struct RuleDate {
    // POSIX lets a rule leave out the hour and then means 2 o'clock. M3.2.0 is therefore month 3,
    // second week, weekday 0 (Sunday), hour 2.
    int month = 0, week = 0, weekday = 0, hour = 2;
};

// The parts of a POSIX TZ rule that a Windows zone has: the standard offset,
// and for a rule with daylight saving its offset and change dates.  Names
// are skipped; offsets are minutes west of UTC, as a Windows bias.
struct ZoneRule {
    int bias = 0;
    bool daylight = false;
    // Relative to the standard bias, as in Windows: -60 puts the clock one hour ahead, which is
    // what POSIX assumes when a rule names no daylight offset.
    int daylightBias = -60;
    RuleDate start, end;
};

// Moves p past a zone name, which is either quoted, as in <+03>, or at least three letters long.
// False for a shorter name or a missing closing bracket.
bool SkipName(const char*& p) {
    const char* begin = p;
    if (*p == '<') {
        while (*p != '\0' && *p != '>') ++p;
        if (*p != '>') return false;
        ++p;
        return true;
    }
    while (std::isalpha(static_cast<unsigned char>(*p))) ++p;
    return p - begin >= 3;
}

bool ParseNumber(const char*& p, int* pValue) {
    // The digit is demanded first because strtol by itself would also accept leading spaces and a
    // sign.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    *pValue = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
    return true;
}

// Reads hours with optional minutes: 5 gives 300, and -5:30 gives -(5 * 60 + 30) = -330. A seconds
// part stays unread, and ParseRule then refuses the rule.
bool ParseOffset(const char*& p, int* pMinutes) {
    int sign = 1;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!ParseNumber(p, &hours)) return false;
    if (*p == ':' && !ParseNumber(++p, &minutes)) return false;
    *pMinutes = sign * (hours * 60 + minutes);
    return true;
}

bool ParseDate(const char*& p, RuleDate* pDate) {
    // The chain stops at the first mismatch, so nothing is read beyond the terminating null. Only
    // the M form is known; day-of-year dates give false.
    if (*p++ != 'M' || !ParseNumber(p, &pDate->month) || *p++ != '.' || !ParseNumber(p, &pDate->week) ||
        *p++ != '.' || !ParseNumber(p, &pDate->weekday)) {
        return false;
    }
    // Takes whole hours only. In /2:30 the minutes stay unread, and the check that follows in
    // ParseRule fails on them.
    return *p != '/' || ParseNumber(++p, &pDate->hour);
}

// Parses from left to right, each step leaving p where the next begins. CET-1CEST,M3.5.0,M10.5.0/3
// gives bias -60, daylight saving with the default -60, a start in month 3, week 5, Sunday at 2,
// and an end in month 10, week 5, Sunday at 3.
bool ParseRule(const char* p, ZoneRule* pRule) {
    if (!SkipName(p) || !ParseOffset(p, &pRule->bias)) return false;
    if (*p == '\0') return true;
    pRule->daylight = true;
    if (!SkipName(p)) return false;
    if (*p != ',' && *p != '\0') {
        int daylightOffset = 0;
        if (!ParseOffset(p, &daylightOffset)) return false;
        // The rule states the full offset, Windows the difference: EST5EDT4 gives 240 - 300 = -60.
        pRule->daylightBias = daylightOffset - pRule->bias;
    }
    // A rule with a daylight name but no change dates is refused, since there would be nothing to
    // compare with the system's dates.
    if (*p++ != ',' || !ParseDate(p, &pRule->start) || *p++ != ',' || !ParseDate(p, &pRule->end)) return false;
    return *p == '\0';
}

// With year 0, Windows means a date that recurs each year, and wDay then counts the weekday within
// the month, 5 being the last one, just as the week of a POSIX rule does. A date with a year is a
// single day and does not match.
bool SameDate(const SYSTEMTIME& system, const RuleDate& rule) {
    return system.wYear == 0 && system.wMonth == rule.month && system.wDay == rule.week &&
           system.wDayOfWeek == rule.weekday && system.wHour == rule.hour && system.wMinute == 0;
}

// The ending of files that could not be deleted while in use.
const wchar_t* const kRemovedAside = L".kelbo-removed";

// The directory must end in a separator or be empty, because the pattern is appended directly.
// Files still in use fail to delete and stay for a later call.
void DeleteRemovedAside(const std::wstring& directory) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((directory + L"*" + kRemovedAside).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileW((directory + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

std::wstring Widen(const std::string& utf8) { return platform::Widen(utf8); }

std::string Narrow(const std::wstring& wide) { return platform::Narrow(wide); }

std::wstring CommandLine(const std::vector<std::string>& arguments) {
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line.push_back(L' ');
        platform::AppendQuotedArgument(line, Widen(argument));
    }
    return line;
}

std::string JoinPath(const std::string& directory, const std::string& name) { return directory + "\\" + name; }

std::string MakeTempDirectory(const std::string& prefix) {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) Fail("GetTempPathW");
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The process number in the upper half keeps test programs running at the same time apart,
        // and the counter gives another number to a second call within the same clock tick.
        const unsigned long long unique =
            (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ GetTickCount64() ^ (++counter * 7919u);
        // The path from GetTempPathW ends in a backslash, so the prefix follows without a
        // separator.
        const std::wstring path = std::wstring(base) + Widen(prefix) + L"-" + std::to_wstring(unique);
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            wchar_t full[32768];
            // Expands shortened 8.3 names in the temporary path, so that the result can be
            // compared with paths other calls report. When that fails, the path is returned as
            // created.
            const DWORD n = GetLongPathNameW(path.c_str(), full, 32768);
            return Narrow(n > 0 && n < 32768 ? std::wstring(full, n) : path);
        }
        // Only a name already taken is worth another try; other errors would come back each time.
        if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("CreateDirectoryW");
    }
    Fail("no unused temporary directory name");
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    // The overload with an error code reports failures there instead of throwing, which matters
    // because a destructor calls this function.
    std::filesystem::remove_all(FsPath(path), ignored);
}

bool MakeDirectory(const std::string& path) {
    if (CreateDirectoryW(Widen(path).c_str(), nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("mkdir " + path);
    return false;
}

std::string ReadWholeFile(const std::string& path) {
    // A file that another program has just renamed into place may still be
    // open there for the rename, so it is shared for deletion too, and a
    // sharing violation is waited out briefly.
    HANDLE file = INVALID_HANDLE_VALUE;
    // At most 200 tries with 10 ms between them, about two seconds; an error other than a sharing
    // violation ends the loop at once.
    for (int attempt = 0; attempt < 200; ++attempt) {
        file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(10);
    }
    if (file == INVALID_HANDLE_VALUE) Fail("read " + path);
    std::string content;
    char buffer[65536];
    // A successful read of zero bytes marks the end of the file.
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    return content;
}

void WriteWholeFile(const std::string& path, const std::string& content, unsigned) {
    // Frees the name even when the old file is a loaded module, which is renamed aside; the stream
    // then creates a new file.
    RemovePath(path);
    std::ofstream out(FsPath(path), std::ios::binary);
    out << content;
    if (!out) Fail("write " + path);
}

bool PathExists(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool RemovePath(const std::string& path) {
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(wide.c_str()) != 0;
    // Keeps the trailing separator. Without any separator find_last_of returns npos, and adding 1
    // wraps to 0, so the directory is empty and the search runs in the current one.
    const std::wstring directory = wide.substr(0, wide.find_last_of(L"\\/") + 1);
    DeleteRemovedAside(directory);
    if (DeleteFileW(wide.c_str())) return true;
    static unsigned counter = 0;
    // The process number and counter keep several files set aside from the same path distinct, for
    // example a.dll.1234-1.kelbo-removed. The new name lies in the same directory, so the move is
    // a plain rename that works on a loaded module.
    const std::wstring aside = wide + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(++counter) + kRemovedAside;
    return MoveFileExW(wide.c_str(), aside.c_str(), 0) != 0;
}

int OpenHandleCount() {
    // Handles are numbered densely from the smallest free value, by Windows
    // and by Wine alike, so a long run of unused values ends the table.  Only
    // files on disk are counted: the C runtime and the system make events,
    // semaphores and keys on first use and keep them.  (GetProcessHandleCount
    // answers 0 under Wine, and the system's list of all handles is slow and
    // can stall there while other programs start.)
    constexpr std::uintptr_t kStep = 4;
    // Counted in handles, not in values: the scan ends after 1024 unused ones in a row, a stretch
    // of 4096 in value.
    constexpr std::uintptr_t kUnusedRunThatEnds = 1024;
    int count = 0;
    std::uintptr_t unused = 0;
    for (std::uintptr_t value = kStep; unused < kUnusedRunThatEnds; value += kStep) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags)) {
            ++unused;
            continue;
        }
        unused = 0;
        // A file mapping (SQLite maps the database) answers FILE_TYPE_DISK
        // under Wine too; only a file tells its identity.
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information)) ++count;
    }
    return count;
}

std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) Fail("GetModuleFileNameW");
        // A result as long as the buffer means the path was cut off, so the buffer doubles, from
        // 260 to 520 and on, until the path fits with room to spare.
        if (n < path.size()) return Narrow(path.substr(0, n));
        path.resize(path.size() * 2);
    }
}

void SetEnv(const std::string& name, const std::string& value) {
    // Updates both the C runtime's table and the process environment, so ChangedEnvironmentBlock
    // sees the new value too.
    _wputenv_s(Widen(name).c_str(), Widen(value).c_str());
}

// An empty value is how the C runtime removes a variable, so SetEnv with an empty value does the
// same.
void UnsetEnv(const std::string& name) { _wputenv_s(Widen(name).c_str(), L""); }

ZonePin::ZonePin(const char* rule) {
    ZoneRule wanted;
    if (!ParseRule(rule, &wanted)) {
        m_strReason = std::string("not a zone rule these tests know how to compare: ") + rule;
        return;
    }
    TIME_ZONE_INFORMATION zone;
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
        m_strReason = "the system reports no time zone";
        return;
    }
    // Windows marks a zone without daylight saving by a month of 0.
    const bool systemDaylight = zone.DaylightDate.wMonth != 0;
    // The rule's standard offset is compared with Bias alone, so StandardBias has to be 0.
    // DaylightDate is when daylight saving starts and StandardDate when it ends.
    // EST5EDT,M3.2.0,M11.1.0 needs bias 300, daylight bias -60 and these two dates at hour 2.
    m_bPinned = zone.Bias == wanted.bias && zone.StandardBias == 0 && systemDaylight == wanted.daylight &&
                (!wanted.daylight || (zone.DaylightBias == wanted.daylightBias &&
                                      SameDate(zone.DaylightDate, wanted.start) &&
                                      SameDate(zone.StandardDate, wanted.end)));
    if (!m_bPinned) {
        m_strReason = std::string("a Windows program cannot choose its time zone, and the system's (bias ") +
                      std::to_string(zone.Bias) + " min" + (systemDaylight ? ", with daylight saving" : "") +
                      ") does not follow " + rule;
    }
}

// The constructor changes nothing in the process, so there is nothing to restore.
ZonePin::~ZonePin() = default;

void* LoadLibraryFile(const std::string& path, std::string* pError) {
    // The flag makes Windows look for the library's own dependencies in the library's directory
    // instead of the program's; it needs a full path.
    HMODULE library = LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr && pError != nullptr) *pError = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* FindLibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                      const Environment& environment, std::chrono::seconds timeout) {
    const ScratchDirectory outputs;
    const std::string outPath = JoinPath(outputs.path, "stdout");
    const std::string errPath = JoinPath(outputs.path, "stderr");
    ProgramRun run;
    {
        // Reading from NUL ends at once, so a program that reads its input does not wait for a
        // console. The scope around these handles closes them before the output is read.
        const InheritedFile in("NUL", GENERIC_READ, OPEN_EXISTING);
        const InheritedFile out(outPath, GENERIC_WRITE, CREATE_ALWAYS);
        const InheritedFile err(errPath, GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.Get();
        startup.hStdOutput = out.Get();
        startup.hStdError = err.Get();
        // The command line is passed as a writable buffer, so it lives in a local string.
        std::wstring line = CommandLine(arguments);
        std::wstring block = ChangedEnvironmentBlock(environment);
        PROCESS_INFORMATION process{};
        // TRUE lets the program inherit the three handles, and CREATE_UNICODE_ENVIRONMENT says
        // that the block holds wide characters.
        if (!platform::StartProcessRetrying(Widen(arguments.at(0)).c_str(), line.data(), TRUE,
                                            CREATE_UNICODE_ENVIRONMENT, block.data(),
                                            Widen(workingDirectory).c_str(), &startup, &process)) {
            Fail("CreateProcessW " + arguments.at(0));
        }
        CloseHandle(process.hThread);
        const DWORD waitMs = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
        if (WaitForSingleObject(process.hProcess, waitMs) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 1);
            // TerminateProcess returns before the process is gone, so its end is awaited. Programs
            // it started itself are not ended.
            WaitForSingleObject(process.hProcess, INFINITE);
            run.exitCode = -2;
        } else {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            run.exitCode = static_cast<int>(code);
        }
        CloseHandle(process.hProcess);
    }
    run.output = ReadWholeFile(outPath);
    run.errors = ReadWholeFile(errPath);
    return run;
}

namespace {

DWORD WINAPI RunWork(void* pWork) {
    (*static_cast<const std::function<void()>*>(pWork))();
    return 0;
}

}  // namespace

// The size is a reservation, as the linker's default stack of a program is.
void RunOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work) {
    // Without the flag, stackBytes would be the memory committed at the start rather than the size
    // reserved. `work` is passed by address and stays valid because the caller waits for the
    // thread.
    HANDLE thread = CreateThread(nullptr, stackBytes, RunWork, const_cast<std::function<void()>*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) Fail("CreateThread");
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace testplatform

#endif
