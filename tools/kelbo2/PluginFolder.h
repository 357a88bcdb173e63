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
    std::string readProblem;  // why a present file cannot be read, in the system's words
};

class PluginFolder {
public:
    explicit PluginFolder(const std::string& pluginPath);

    const std::string& Directory() const { return m_strDirectory; }
    // Whether the folder is there at all.
    bool Exists() const { return m_bExists; }
    // The plug-in, its runtime library, the module and the configuration tool.
    const std::vector<FolderFile>& Files() const { return m_vecFiles; }
    // Loads the module file itself and reads its entry point's description.
    ModuleInfo InspectModule() const;
    // What is wrong with a module that InspectModule found but could not
    // read, in plain words: a library it needs and the system lacks is named.
    std::string DescribeProblem(const ModuleInfo& module) const;
    // Why a connection could not be opened when the module logged nothing,
    // in plain words: a missing or unloadable file beside the plug-in, or
    // else the initialization a host must do first.
    std::string ExplainFailedOpen() const;
    // Why the plug-in file could not be loaded, when a file it needs is
    // missing or unreadable.
    std::string ExplainFailedLoad() const;

private:
    std::string PathOf(const std::string& name) const;

    std::string m_strDirectory;
    bool m_bExists = false;
    std::vector<FolderFile> m_vecFiles;
};

}  // namespace kelbo2cli
