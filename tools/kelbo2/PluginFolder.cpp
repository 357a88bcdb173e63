/*
 * Names the files that belong in the plug-in's folder, notes at construction which of them exist,
 * and words the reason when loading or opening fails. ExplainFailedLoad works from those noted
 * flags, while ExplainFailedOpen has the module file inspected anew. Both go from the most basic
 * cause to the next and report the first that applies.
 */
#include "tools/kelbo2/PluginFolder.h"

#include <filesystem>

#include "platform/Platform.h"
#include "tools/kelbo2/PluginLibrary.h"

namespace kelbo2cli {

namespace {

// Ends in .dll on each platform, unlike the runtime library, which takes kSharedLibrarySuffix.
constexpr const char* kModuleName = "OrvidAccess.Adapter.dll";

}  // namespace

PluginFolder::PluginFolder(const std::string& pluginPath) {
    const std::string full =
        std::filesystem::u8path(platform::AbsolutePath(pluginPath)).lexically_normal().u8string();
    m_strDirectory = platform::DirectoryOf(full);
    const std::string pluginName = full.substr(full.find_last_of("/\\") + 1);
    // ExplainFailedLoad reads entries 0 and 1 by position, so the plug-in and the runtime library
    // must stay first, in this order.
    m_vecFiles = {
        {pluginName, "the plug-in"},
        {std::string("OrvidAccess.Runtime") + kSharedLibrarySuffix, "the runtime library of the plug-in and the module"},
        {kModuleName, "the access library module"},
        {"OrvidAccess.Config.exe", "the configuration tool"},
    };
    for (FolderFile& file : m_vecFiles) file.present = platform::FileExists(PathOf(file.name));
}

std::string PluginFolder::PathOf(const std::string& name) const { return platform::JoinPath(m_strDirectory, name); }

ModuleInfo PluginFolder::InspectModule() const { return InspectModuleFile(PathOf(kModuleName)); }

std::string PluginFolder::ExplainFailedOpen() const {
    const ModuleInfo module = InspectModule();
    if (!module.present) {
        return std::string(kModuleName) + ", the access library module, is missing: the plug-in looks for it in " +
               m_strDirectory + " only";
    }
    if (!module.loaded) return PathOf(kModuleName) + " " + module.problem;
    return "the access library module in " + m_strDirectory +
           " loads but wrote no reason to its log; a host gets this same status when it calls "
           "kelbo2_connectionOpen before kelbo2_initialize (kelbo2 calls it first)";
}

std::string PluginFolder::ExplainFailedLoad() const {
    if (!m_vecFiles[0].present) return "there is no plug-in file " + PathOf(m_vecFiles[0].name);
    if (!m_vecFiles[1].present) {
        return "the plug-in needs " + m_vecFiles[1].name + " beside it in " + m_strDirectory + ", and it is missing";
    }
    // Empty means that neither file was found missing, so the cause lies elsewhere.
    return {};
}

}  // namespace kelbo2cli
