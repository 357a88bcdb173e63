#include "adapter/postgres/ConninfoPaths.h"

#include "runtime/Exception.h"

#if defined(_WIN32)
#include <libpq-fe.h>
#include <shlobj.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#endif

namespace historian::postgres {

const char* const kConninfoPathKeywords[] = {"sslrootcert", "sslcert", "sslkey", "sslcrl", "sslcrldir", "passfile",
                                             nullptr};

#if !defined(_WIN32)

std::string WithOpenablePaths(const std::string& conninfo) { return conninfo; }

#else

namespace {

bool IsPathKeyword(const char* keyword) {
    for (const char* const* p = kConninfoPathKeywords; *p != nullptr; ++p) {
        if (std::string(*p) == keyword) return true;
    }
    return false;
}

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// False for bytes that are not UTF-8: such a value is not the
// configuration's text, and is handed on as it is.
bool Widen(const std::string& utf8, std::wstring& rWide) {
    const int length = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (n <= 0) return false;
    rWide.assign(static_cast<std::size_t>(n), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, rWide.data(), n) == n;
}

std::string Utf8(const std::wstring& wide) {
    const int length = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The text in the ANSI code page, unless a character has no form there: a
// best-fit stand-in would name another file.
bool InCodePage(const std::wstring& wide, std::string& rNarrow) {
    const int length = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    rNarrow.assign(static_cast<std::size_t>(n), '\0');
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, rNarrow.data(), n, nullptr,
                               &lossy) == n &&
           !lossy;
}

std::string SystemReason(DWORD code) {
    wchar_t* pText = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&pText), 0, nullptr);
    std::string reason = pText != nullptr ? Utf8(pText) : "error " + std::to_string(code);
    if (pText != nullptr) LocalFree(pText);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

[[noreturn]] void Refuse(const char* keyword, const std::string& path, const std::string& reason) {
    throw runtime::IOException(runtime::String::FromUtf8(
        "Cannot connect to the PostgreSQL server: the " + std::string(keyword) + " path '" + path +
        "' cannot be given to libpq, which opens files by their name in the Windows code page " +
        std::to_string(GetACP()) + ": that code page cannot write the name, and " + reason + "."));
}

// The name libpq opens for `path`: in the code page when it fits, else its
// short name (which is ASCII where the volume keeps short names).
std::string OpenableForm(const char* keyword, const std::string& path) {
    std::wstring wide;
    if (IsAscii(path) || GetACP() == CP_UTF8 || !Widen(path, wide)) return path;
    std::string narrow;
    if (InCodePage(wide, narrow)) return narrow;
    const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            Refuse(keyword, path, "there is no such file, so it has no short 8.3 name either");
        }
        Refuse(keyword, path, "its short 8.3 name cannot be had: " + SystemReason(code));
    }
    std::wstring shortName(size, L'\0');
    const DWORD length = GetShortPathNameW(wide.c_str(), shortName.data(), size);
    shortName.resize(length < size ? length : 0);
    if (!shortName.empty() && InCodePage(shortName, narrow)) return narrow;
    Refuse(keyword, path, "its volume keeps no short 8.3 name for it (short names are turned off there)");
}

// A path keyword's value from the section [service] of a service file, read
// as libpq reads it: blanks at both ends of a line dropped, "#" comments, no
// quoting; false when the file has no such section.
bool ReadServiceFile(const std::wstring& file, const std::string& service, std::map<std::string, std::string>& rPaths) {
    FILE* pFile = _wfopen(file.c_str(), L"rb");
    if (pFile == nullptr) return false;
    bool inGroup = false;
    bool found = false;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pFile) != nullptr) {
        std::string line = buffer;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        std::size_t start = 0;
        while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
        line.erase(0, start);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (found) break;
            inGroup = found = line == "[" + service + "]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        // An earlier line of the section wins, as in libpq.
        if (IsPathKeyword(key.c_str())) rPaths.emplace(key, line.substr(equals + 1));
    }
    std::fclose(pFile);
    return found;
}

std::wstring EnvironmentValue(const wchar_t* name) {
    const wchar_t* pValue = _wgetenv(name);
    return pValue != nullptr ? pValue : L"";
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The path keywords that the service gives, from the files libpq reads and
// in its order: PGSERVICEFILE, else .pg_service.conf in the user's
// %APPDATA%\postgresql folder; then, unless the service was found there, the
// system's pg_service.conf.
std::map<std::string, std::string> ServicePaths(const char* service) {
    std::map<std::string, std::string> paths;
    if (service == nullptr) service = std::getenv("PGSERVICE");
    if (service == nullptr || *service == '\0') return paths;
    std::wstring userFile = EnvironmentValue(L"PGSERVICEFILE");
    if (userFile.empty()) {
        wchar_t appData[MAX_PATH];
        if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData) == S_OK) {
            userFile = std::wstring(appData) + L"/postgresql/.pg_service.conf";
        }
    }
    if (!userFile.empty() && Exists(userFile) && ReadServiceFile(userFile, service, paths)) return paths;
    std::wstring systemFolder = EnvironmentValue(L"PGSYSCONFDIR");
    std::wstring configured;
    if (systemFolder.empty() && Widen(KELBO_LIBPQ_SYSCONFDIR, configured)) systemFolder = configured;
    if (!systemFolder.empty()) ReadServiceFile(systemFolder + L"/pg_service.conf", service, paths);
    return paths;
}

// A keyword list of the options, each value quoted for libpq's parser.
std::string KeywordList(const std::vector<std::pair<std::string, std::string>>& options) {
    std::string text;
    for (const auto& option : options) {
        text += (text.empty() ? "" : " ") + option.first + "='";
        for (const char c : option.second) {
            if (c == '\\' || c == '\'') text += '\\';
            text += c;
        }
        text += '\'';
    }
    return text;
}

struct OptionsFree {
    void operator()(PQconninfoOption* pOptions) const noexcept { PQconninfoFree(pOptions); }
};

}  // namespace

std::string WithOpenablePaths(const std::string& conninfo) {
    char* pError = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFree> hOptions(PQconninfoParse(conninfo.c_str(), &pError));
    if (!hOptions) {
        if (pError != nullptr) PQfreemem(pError);
        return conninfo;
    }
    const char* service = nullptr;
    for (const PQconninfoOption* p = hOptions.get(); p->keyword != nullptr; ++p) {
        if (std::string(p->keyword) == "service" && p->val != nullptr) service = p->val;
    }
    const std::map<std::string, std::string> fromService = ServicePaths(service);
    bool changed = false;
    std::vector<std::pair<std::string, std::string>> options;
    for (const PQconninfoOption* p = hOptions.get(); p->keyword != nullptr; ++p) {
        std::string value;
        if (p->val != nullptr) {
            value = p->val;
        } else if (const auto given = fromService.find(p->keyword); given != fromService.end()) {
            value = given->second;
        } else {
            continue;
        }
        if (IsPathKeyword(p->keyword)) {
            std::string openable = OpenableForm(p->keyword, value);
            // A service's path is written into the text only when it changes.
            if (openable != value) {
                changed = true;
                value = std::move(openable);
            } else if (p->val == nullptr) {
                continue;
            }
        }
        options.emplace_back(p->keyword, std::move(value));
    }
    return changed ? KeywordList(options) : conninfo;
}

#endif

}  // namespace historian::postgres
