// What a running command works with: its output, the zone and clock its
// times are read and shown by, and the plug-in and the connection, each made
// only when the command first asks for it, so that a command checks its own
// arguments before anything is loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "tools/kelbo2/Api.h"
#include "tools/kelbo2/Arguments.h"
#include "tools/kelbo2/Handles.h"
#include "tools/kelbo2/Refusals.h"
#include "tools/kelbo2/Table.h"
#include "tools/kelbo2/TimeZone.h"

namespace kelbo2cli {

class ModuleLog;
class PluginLibrary;
class StatusError;

class CommandContext {
public:
    // `args` holds the global options (--plugin, --config, --csv, ...); `err`
    // receives warnings and the module's log lines when kelbo2 gave it a log
    // of its own.  Throws UsageError for --csv with --json and for a --tz
    // that names no zone.
    CommandContext(const ParsedArgs& args, std::ostream& out, std::ostream& err);
    // Closes the connection, then ends the plug-in session, in that order, and
    // passes on what the module wrote to a log of kelbo2's own, unless a call
    // failed: then its reason is all that is shown.
    ~CommandContext();
    CommandContext(const CommandContext&) = delete;
    CommandContext& operator=(const CommandContext&) = delete;

    // Loads the plug-in and calls kelbo2_initialize, the first time.
    const Api& Plugin();
    // Opens the configured connection, the first time; throws UsageError
    // when no configuration was given.
    kelbo2_connection_struct* Connection();
    // Whether a configuration was given (--config, --database, --plant or
    // KELBO2_CONFIG).
    bool HasConfiguration() const;
    // The plug-in file that Plugin() loads.
    std::string PluginPath() const;

    // Marks the start of a call that reaches the access library, so that a
    // failure is explained by what the module logged during it alone; a read
    // tells its size, for when the plug-in refuses it itself.
    void BeginCall(const CallSize& size = {});
    // The failure's message with the reasons kelbo2 can find: the error lines
    // the module logged during the call, what is missing beside the plug-in,
    // or the plug-in's own refusal.
    std::string Explain(const StatusError& failure);

    OutputFormat Format() const { return m_eFormat; }
    bool Csv() const { return m_eFormat == OutputFormat::Csv; }
    std::ostream& Out() { return m_out; }

    // The machine's clock at the start of the run, which "now" means.
    std::int64_t Now() const { return m_now; }
    // A time option's value, in Unix seconds.
    std::int64_t TimeOption(const ParsedArgs& args, const std::string& name) const;
    // A time as a cell, in the zone of --tz: "-" (null in JSON) for -1, the
    // interface's "no time".
    Field TimeField(std::int64_t unixSeconds) const;

private:
    std::string Configuration() const;

    const ParsedArgs& m_args;
    std::ostream& m_out;
    std::ostream& m_err;
    OutputFormat m_eFormat = OutputFormat::Aligned;
    TimeZone m_zone;
    std::int64_t m_now;
    CallSize m_callSize;
    bool m_bFailed = false;
    std::unique_ptr<ModuleLog> m_pLog;
    std::unique_ptr<PluginLibrary> m_pPlugin;
    std::unique_ptr<Session> m_pSession;
    std::unique_ptr<OwnedConnection> m_pConnection;
};

}  // namespace kelbo2cli
