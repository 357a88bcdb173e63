// The access library module's log as kelbo2 reads it, so that a failed call
// can be shown with the reason the module wrote there during that call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelbo2cli {

// The value of the configuration's Log entry, as the module finds it.
std::optional<std::string> ConfiguredLog(const std::string& configuration);

class ModuleLog {
public:
    // Follows the log that the configuration names, from its present end on.
    // When it names none, the module is given a file of kelbo2's own in the
    // temporary directory, which the destructor removes (and a signal that
    // ends kelbo2 too).
    explicit ModuleLog(const std::string& configuration);
    ~ModuleLog();
    ModuleLog(const ModuleLog&) = delete;
    ModuleLog& operator=(const ModuleLog&) = delete;

    // The configuration to open, with the Log entry of a private file added.
    const std::string& Configuration() const { return m_strConfiguration; }
    // Whether the file is kelbo2's own, so that its lines are shown as the
    // module would have written them to standard error.
    bool IsPrivate() const { return m_bPrivate; }
    // Whether kelbo2 knows where the module logs; not when the module writes
    // to standard error itself.
    bool Known() const { return !m_strPath.empty(); }

    // A call starts: what the module writes from here on is the call's.
    void MarkCall();
    // The lines the module wrote since MarkCall.
    std::vector<std::string> CallLines() const;
    // Whether the module wrote nothing at all since MarkCall.
    bool CallWroteNothing() const;
    // Every line of kelbo2's own file.
    std::vector<std::string> AllLines() const;

    // Whether kelbo2's own file is still empty: the module wrote nothing to it.
    bool PrivateAndEmpty() const;
    // Gives up kelbo2's own file, for a module that refuses a Log entry, and
    // goes back to the configuration as given.
    void Abandon();

private:
    std::vector<std::string> LinesFrom(std::uintmax_t offset) const;

    std::string m_strGiven;
    std::string m_strConfiguration;
    std::string m_strPath;
    std::uintmax_t m_uCallStart = 0;
    bool m_bPrivate = false;
};

}  // namespace kelbo2cli
