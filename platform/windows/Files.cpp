/*
 * Path, file and module handling on Windows. Paths come in and go out as UTF-8 and are widened
 * just for the system calls, so names outside the ANSI code page work. Both slash and backslash
 * count as separators. OwnModulePath, DirectoryOf and JoinPath together give the path of a file
 * beside this module, which LoadModuleFile can then load.
 */
#include <windows.h>

#include "platform/windows/WideText.h"
#include "platform/Platform.h"

namespace platform {

std::string OwnModulePath() {
    HMODULE self = nullptr;
    // The address of this function lies in the module that linked this copy
    // of the platform layer.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModulePath), &self)) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and so on. A smaller one is the length without the terminator.
        if (n < path.size()) {
            path.resize(n);
            return Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    // The root keeps its separator, since "C:" alone means the current directory of that drive:
    // "C:\a.dll" gives "C:\".
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& fileName) {
    if (directory.empty()) return fileName;
    const char last = directory.back();
    if (last == '\\' || last == '/') return directory + fileName;
    return directory + "\\" + fileName;
}

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = Widen(path);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // The measuring call counts the terminator and the filling call does not, so success is always
    // below needed. A larger value means the path no longer fits, for instance after the current
    // directory changed between the calls.
    if (written == 0 || written >= needed) return path;
    full.resize(written);
    return Narrow(full);
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

ModuleHandle LoadModuleFile(const std::string& fullPath, std::string* pError) {
    // Only a full path is taken, so that the loader never searches for the
    // name; the module's own dependencies are looked for beside it.
    const bool absolute = (fullPath.size() > 2 && fullPath[1] == ':' &&
                           (fullPath[2] == '\\' || fullPath[2] == '/')) ||
                          fullPath.rfind("\\\\", 0) == 0;
    // "C:\a.dll" and "\\server\share\a.dll" pass; "a.dll", "C:a.dll" and "\a.dll" depend on the
    // current directory or drive and are refused.
    if (!absolute) {
        if (pError) *pError = "not a full path: " + fullPath;
        return {};
    }
    HMODULE module = LoadLibraryExW(Widen(fullPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        if (pError) *pError = LastErrorText();
        return {};
    }
    return ModuleHandle{reinterpret_cast<void*>(module)};
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    if (module.native == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module.native), name));
}

}  // namespace platform
