#include "tools/kelbo2/PluginFolder.h"

#include <filesystem>
#include <utility>

#include "platform/Platform.h"
#include "tools/kelbo2/PluginLibrary.h"

namespace kelbo2cli {

namespace {

// Ends in .dll on each platform, unlike the runtime library, which takes kSharedLibrarySuffix.
constexpr const char* kModuleName = "OrvidAccess.Adapter.dll";

// The libraries of the system that the module links, as a user would look
// for them.
struct KnownLibrary {
    const char* name;
    const char* what;
};
constexpr KnownLibrary kKnownLibraries[] = {
    {"libpq.so.5", "PostgreSQL's client library, which the module links for its server backend; Debian: libpq5"},
    {"libsqlite3.so.0", "SQLite, which the module reads historian files with; Debian: libsqlite3-0"},
};

std::string Describe(const std::string& library) {
    for (const KnownLibrary& known : kKnownLibraries) {
        if (library == known.name) return library + " (" + known.what + ")";
    }
    return library;
}

}  // namespace

PluginFolder::PluginFolder(const std::string& pluginPath) {
    const std::string full = std::filesystem::u8path(platform::AbsolutePath(pluginPath)).lexically_normal().u8string();
    m_strDirectory = platform::DirectoryOf(full);
    m_bExists = platform::DirectoryExists(m_strDirectory);
    const std::string pluginName = full.substr(full.find_last_of("/\\") + 1);
    const std::pair<std::string, const char*> files[] = {
        {pluginName, "the plug-in"},
        {std::string("OrvidAccess.Runtime") + kSharedLibrarySuffix,
         "the runtime library of the plug-in and the module"},
        {kModuleName, "the access library module"},
        {"OrvidAccess.Config.exe", "the configuration tool"},
    };
    for (const auto& [name, role] : files) {
        FolderFile file;
        file.name = name;
        file.role = role;
        file.present = platform::FileExists(PathOf(name));
        if (file.present) file.readProblem = platform::ReadProblem(PathOf(name));
        m_vecFiles.push_back(std::move(file));
    }
}

std::string PluginFolder::PathOf(const std::string& name) const { return platform::JoinPath(m_strDirectory, name); }

ModuleInfo PluginFolder::InspectModule() const { return InspectModuleFile(PathOf(kModuleName)); }

std::string PluginFolder::DescribeProblem(const ModuleInfo& module) const {
    if (module.loaded) return {};
    const std::string missing = platform::MissingDependency(PathOf(kModuleName), module.problem);
    if (missing.empty()) return module.problem;
    return "needs " + Describe(missing) + ", and the system's loader does not find it";
}

std::string PluginFolder::ExplainFailedOpen() const {
    const ModuleInfo module = InspectModule();
    if (!module.present) {
        return std::string(kModuleName) + ", the access library module, is missing: the plug-in looks for it in " +
               m_strDirectory + " only";
    }
    if (!module.loaded) return PathOf(kModuleName) + " " + DescribeProblem(module);
    return "the access library module in " + m_strDirectory +
           " loads but wrote no reason to its log; a host gets this same status when it calls "
           "kelbo2_connectionOpen before kelbo2_initialize (kelbo2 calls it first)";
}

std::string PluginFolder::ExplainFailedLoad() const {
    if (!m_bExists) return "there is no folder " + m_strDirectory;
    for (std::size_t i = 0; i < 2; ++i) {
        const FolderFile& file = m_vecFiles[i];
        if (!file.present) {
            return i == 0
                       ? "there is no plug-in file " + PathOf(file.name)
                       : "the plug-in needs " + file.name + " beside it in " + m_strDirectory + ", and it is missing";
        }
        if (!file.readProblem.empty()) return PathOf(file.name) + " cannot be read: " + file.readProblem;
    }
    return {};
}

}  // namespace kelbo2cli
