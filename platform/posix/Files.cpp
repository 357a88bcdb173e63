#include <dlfcn.h>
#if defined(__linux__)
#include <link.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

namespace platform {

namespace {

// The loader knows a program by the name it was started with: "kelbo2"
// alone for one found through PATH.  The kernel knows its file.
bool IsMainProgram(const void* address) {
#if defined(__linux__)
    Dl_info info{};
    link_map* pOwn = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&pOwn), RTLD_DL_LINKMAP) == 0 || pOwn == nullptr) {
        return false;
    }
    void* program = dlopen(nullptr, RTLD_LAZY);
    link_map* pProgram = nullptr;
    const bool found = program != nullptr && dlinfo(program, RTLD_DI_LINKMAP, &pProgram) == 0;
    if (program != nullptr) dlclose(program);
    return found && pOwn == pProgram;
#else
    (void)address;
    return false;
#endif
}

std::string Resolved(const char* path) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) return {};
    return resolved;
}

}  // namespace

std::string OwnModulePath() {
    // The address of this function lies in the module that linked this copy
    // of the platform layer.
    const void* self = reinterpret_cast<void*>(&OwnModulePath);
    if (IsMainProgram(self)) {
        std::string program = Resolved("/proc/self/exe");
        if (!program.empty()) return program;
    }
    Dl_info info{};
    if (dladdr(self, &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = Resolved(info.dli_fname);
    return path.empty() ? info.dli_fname : path;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& fileName) {
    if (directory.empty()) return fileName;
    if (directory.back() == '/') return directory + fileName;
    return directory + "/" + fileName;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return path;
    return JoinPath(buffer, path);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadProblem(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::strerror(errno);
    close(descriptor);
    return {};
}

std::string MissingDependency(const std::string& path, const std::string& loadError) {
    // glibc's words for a file it cannot open: "NAME: cannot open shared
    // object file: REASON", where NAME is the module's own path when the
    // module itself is the file, or else the name of a library it needs.
    static const std::string kCannotOpen = ": cannot open shared object file";
    const auto end = loadError.find(kCannotOpen);
    if (end == std::string::npos || end == 0) return {};
    const auto separator = loadError.rfind(": ", end - 1);
    const std::string name = loadError.substr(separator == std::string::npos ? 0 : separator + 2,
                                              end - (separator == std::string::npos ? 0 : separator + 2));
    if (name.empty() || name == path) return {};
    return name;
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

ModuleHandle LoadModuleFile(const std::string& fullPath, std::string* pError) {
    // Only a path with a directory part is taken, so that the loader never
    // searches its library path for the name.
    if (fullPath.find('/') == std::string::npos) {
        if (pError) *pError = "not a full path: " + fullPath;
        return {};
    }
    void* handle = dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        if (pError) *pError = reason ? reason : "cannot load " + fullPath;
        return {};
    }
    return ModuleHandle{handle};
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    if (module.native == nullptr) return nullptr;
    return dlsym(module.native, name);
}

void* FindSymbolBeside(const void* address, const char* name) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    // The library is loaded already; this only takes a handle to it, which is
    // kept, as every module's is.
    void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    return dlsym(library, name);
}

}  // namespace platform
