// The access library module's log as kelbo2 reads it, so that a failed call
// can be shown with the reason the module wrote there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelbo2cli {

// The value of the configuration's Log entry (key case-insensitive, blanks
// around key and value ignored), if it has one.
std::optional<std::string> ConfiguredLog(const std::string& configuration);

class ModuleLog {
public:
    // Follows the log that the configuration names, from its present end on.
    // When it names none, the module is given a file of kelbo2's own in the
    // temporary directory, which the destructor removes.
    explicit ModuleLog(const std::string& configuration);
    ~ModuleLog();
    ModuleLog(const ModuleLog&) = delete;
    ModuleLog& operator=(const ModuleLog&) = delete;

    // The configuration to open, with the Log entry of a private file added.
    const std::string& Configuration() const { return m_strConfiguration; }
    // Whether the file is kelbo2's own, so that its lines are shown as the
    // module would have written them to standard error.
    bool IsPrivate() const { return m_bPrivate; }
    // The lines the module added since the last call (or since the start).
    std::vector<std::string> TakeNewLines();
    // Whether kelbo2's own file is still empty: the module wrote nothing to it.
    bool PrivateAndEmpty() const;
    // Gives up kelbo2's own file, for a module that refuses a Log entry, and
    // goes back to the configuration as given.
    void Abandon();

private:
    std::string m_strGiven;
    std::string m_strConfiguration;
    std::string m_strPath;
    std::uintmax_t m_uOffset = 0;
    bool m_bPrivate = false;
};

}  // namespace kelbo2cli
