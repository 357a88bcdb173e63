#include "tools/kelbo2/CommandContext.h"

#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/Handles.h"
#include "tools/kelbo2/PluginLibrary.h"

namespace kelbo2cli {

CommandContext::CommandContext(const ParsedArgs& args, std::ostream& out)
    : m_args(args), m_out(out), m_bCsv(args.Has("--csv")) {}

CommandContext::~CommandContext() {
    m_pConnection.reset();
    m_pSession.reset();
}

const Api& CommandContext::Plugin() {
    if (!m_pPlugin) {
        auto pPlugin = std::make_unique<PluginLibrary>(m_args.Get("--plugin").value_or(DefaultPluginPath()));
        m_pSession = std::make_unique<Session>(pPlugin->Functions());
        m_pPlugin = std::move(pPlugin);
    }
    return m_pPlugin->Functions();
}

kelbo2_connection_struct* CommandContext::Connection() {
    if (!m_pConnection) {
        // A missing configuration is a usage error, told before anything loads.
        const std::string configuration = Configuration();
        const Api& api = Plugin();
        auto pConnection = std::make_unique<OwnedConnection>(api);
        Check(api.connectionOpen(configuration.c_str(), pConnection->Out()), "kelbo2_connectionOpen");
        m_pConnection = std::move(pConnection);
    }
    return m_pConnection->Get();
}

std::string CommandContext::Configuration() const {
    const auto config = m_args.Get("--config");
    const auto database = m_args.Get("--database");
    if (config && database) throw UsageError("give --config or --database, not both");
    if (database) {
        if (database->find(';') != std::string::npos)
            throw UsageError("--database: a file name with ';' must be given as --config Database=...");
        return "Database=" + *database;
    }
    if (!config) throw UsageError("no connection configured: give --config STRING or --database FILE");
    return *config;
}

}  // namespace kelbo2cli
