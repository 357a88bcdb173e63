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

class PluginLibrary;

class CommandContext {
public:
    // `args` holds the global options (--plugin, --config, --database, --csv).
    CommandContext(const ParsedArgs& args, std::ostream& out);
    // Closes the connection, then ends the plug-in session, in that order.
    ~CommandContext();
    CommandContext(const CommandContext&) = delete;
    CommandContext& operator=(const CommandContext&) = delete;

    // Loads the plug-in and calls kelbo2_initialize, the first time.
    const Api& Plugin();
    // Opens the configured connection, the first time; throws UsageError
    // when no configuration was given.
    kelbo2_connection_struct* Connection();

    bool Csv() const { return m_bCsv; }
    std::ostream& Out() { return m_out; }

private:
    std::string Configuration() const;

    const ParsedArgs& m_args;
    std::ostream& m_out;
    bool m_bCsv;
    std::unique_ptr<PluginLibrary> m_pPlugin;
    std::unique_ptr<Session> m_pSession;
    std::unique_ptr<OwnedConnection> m_pConnection;
};

}  // namespace kelbo2cli
