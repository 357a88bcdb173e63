// The plug-in's folder as a host finds it: the files that must lie beside the
// plug-in, and the access library module as the plug-in would see it.
#pragma once

#include <string>
#include <vector>

#include "tools/kelbo2/ModuleEntryReader.h"

namespace kelbo2cli {

struct FolderFile {
    std::string name;  // e.g. "OrvidAccess.Adapter.dll"
    std::string role;  // what it is, in a few words
    bool present = false;
};

class PluginFolder {
public:
    explicit PluginFolder(const std::string& pluginPath);

    const std::string& Directory() const { return m_strDirectory; }
    // The plug-in, its runtime library, the module and the configuration tool.
    const std::vector<FolderFile>& Files() const { return m_vecFiles; }
    // Loads the module file itself and reads its entry point's description.
    ModuleInfo InspectModule() const;
    // Why a connection could not be opened when the module logged nothing,
    // in plain words: a missing or unloadable file beside the plug-in, or
    // else the initialization a host must do first.
    std::string ExplainFailedOpen() const;
    // Why the plug-in file could not be loaded, when a file it needs is missing.
    std::string ExplainFailedLoad() const;

private:
    std::string PathOf(const std::string& name) const;

    std::string m_strDirectory;
    std::vector<FolderFile> m_vecFiles;
};

}  // namespace kelbo2cli
