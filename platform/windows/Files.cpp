#include <windows.h>

#include <cstring>
#include <vector>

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

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadProblem(const std::string& path) {
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastErrorText();
    CloseHandle(file);
    return {};
}

namespace {

// The names of the DLLs that a mapped image imports, read from its import
// directory; every offset is checked against the image's size.
std::vector<std::string> ImportedNames(const unsigned char* base) {
    std::vector<std::string> names;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) return names;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) return names;
    const DWORD size = nt->OptionalHeader.SizeOfImage;
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0 || directory.VirtualAddress >= size) return names;
    const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    for (; reinterpret_cast<const unsigned char*>(entry + 1) <= base + size && entry->Name != 0; ++entry) {
        if (entry->Name >= size) break;
        const char* name = reinterpret_cast<const char*>(base + entry->Name);
        names.emplace_back(name, strnlen(name, size - entry->Name));
    }
    return names;
}

}  // namespace

std::string MissingDependency(const std::string& path, const std::string&) {
    // Mapped as an image resource, the file's imports are not resolved, so
    // the one that stops an ordinary load does not stop this one.
    HMODULE image =
        LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    if (image == nullptr) return {};
    // The handle of a resource mapping carries flags in its low bits.
    const auto* base = reinterpret_cast<const unsigned char*>(reinterpret_cast<ULONG_PTR>(image) & ~ULONG_PTR{3});
    std::string missing;
    for (const std::string& name : ImportedNames(base)) {
        // As LoadModuleFile loads a module: its imports beside it first, then
        // the system's own.
        if (FileExists(JoinPath(DirectoryOf(path), name))) continue;
        HMODULE system = LoadLibraryExW(Widen(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (system == nullptr) {
            missing = name;
            break;
        }
        FreeLibrary(system);
    }
    FreeLibrary(image);
    return missing;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

ModuleHandle LoadModuleFile(const std::string& fullPath, std::string* pError) {
    // Only a full path is taken, so that the loader never searches for the
    // name; the module's own dependencies are looked for beside it.
    const bool absolute = (fullPath.size() > 2 && fullPath[1] == ':' && (fullPath[2] == '\\' || fullPath[2] == '/')) ||
                          fullPath.rfind("\\\\", 0) == 0;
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

void* FindSymbolBeside(const void* address, const char* name) {
    HMODULE library = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &library)) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}

}  // namespace platform
