// What a running command works with: its output, and the plug-in and the
// connection, each made only when the command first asks for it, so that a
// command checks its own arguments before anything is loaded.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "tools/kelbo2/Api.h"
#include "tools/kelbo2/Arguments.h"
#include "tools/kelbo2/Handles.h"

namespace kelbo2cli {

class ModuleLog;
class PluginLibrary;
class StatusError;

class CommandContext {
public:
    // `args` holds the global options (--plugin, --config, --database, --csv);
    // `err` receives the module's log lines when kelbo2 gave it a log of its
    // own.
    CommandContext(const ParsedArgs& args, std::ostream& out, std::ostream& err);
    // Closes the connection, then ends the plug-in session, in that order, and
    // passes on what the module wrote to a log of kelbo2's own.
    ~CommandContext();
    CommandContext(const CommandContext&) = delete;
    CommandContext& operator=(const CommandContext&) = delete;

    // Loads the plug-in and calls kelbo2_initialize, the first time.
    const Api& Plugin();
    // Opens the configured connection, the first time; throws UsageError
    // when no configuration was given.
    kelbo2_connection_struct* Connection();
    // Whether a configuration was given (--config or --database).
    bool HasConfiguration() const;
    // The plug-in file that Plugin() loads.
    std::string PluginPath() const;

    // The failure's message with the reasons kelbo2 can find: the error lines
    // the module logged since, or what is missing beside the plug-in.
    std::string Explain(const StatusError& failure);

    bool Csv() const { return m_bCsv; }
    std::ostream& Out() { return m_out; }

private:
    std::string Configuration() const;

    const ParsedArgs& m_args;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_bCsv;
    std::unique_ptr<ModuleLog> m_pLog;
    std::unique_ptr<PluginLibrary> m_pPlugin;
    std::unique_ptr<Session> m_pSession;
    std::unique_ptr<OwnedConnection> m_pConnection;
};

}  // namespace kelbo2cli
