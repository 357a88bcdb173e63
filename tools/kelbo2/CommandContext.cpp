/*
 * Builds the log, plug-in, session and connection in stages and keeps them for one command.
 * Connection() makes the log object first, because the configuration to open comes from it, and
 * only then asks Plugin() for the functions. Explain and the destructor take lines from that same
 * log, so lines consumed by the one are not shown again by the other.
 */
#include "tools/kelbo2/CommandContext.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/Handles.h"
#include "tools/kelbo2/ModuleLog.h"
#include "tools/kelbo2/PluginFolder.h"
#include "tools/kelbo2/PluginLibrary.h"

namespace kelbo2cli {

namespace {

// A log line without its time stamp: "Error Source: message".
std::string WithoutTime(const std::string& line) {
    const auto blank = line.find(' ');
    // Everything up to the first blank counts as the time stamp; a line without a blank is kept
    // whole.
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

// rfind with position 0 can match only at the start, so "Error " further into a message does not
// count.
bool IsErrorLine(const std::string& line) { return WithoutTime(line).rfind("Error ", 0) == 0; }

}  // namespace

CommandContext::CommandContext(const ParsedArgs& args, std::ostream& out, std::ostream& err)
    : m_args(args), m_out(out), m_err(err), m_bCsv(args.Has("--csv")) {}

CommandContext::~CommandContext() {
    m_pConnection.reset();
    m_pSession.reset();
    // The log is read after both resets, so lines written while closing are included, and before
    // m_pLog is destroyed, which removes the file.
    if (m_pLog && m_pLog->IsPrivate()) {
        for (const std::string& line : m_pLog->TakeNewLines()) m_err << line << '\n';
    }
}

std::string CommandContext::PluginPath() const { return m_args.Get("--plugin").value_or(DefaultPluginPath()); }

const Api& CommandContext::Plugin() {
    if (!m_pPlugin) {
        std::unique_ptr<PluginLibrary> pPlugin;
        try {
            pPlugin = std::make_unique<PluginLibrary>(PluginPath());
        } catch (const std::runtime_error& e) {
            const std::string reason = PluginFolder(PluginPath()).ExplainFailedLoad();
            throw std::runtime_error(reason.empty() ? e.what() : std::string(e.what()) + "\n" + reason);
        }
        // The session is made while the library is still local: if initialization throws,
        // m_pPlugin stays null and the next call starts afresh. The later move hands over only the
        // pointer, so the session's reference to the functions stays valid.
        m_pSession = std::make_unique<Session>(pPlugin->Functions());
        m_pPlugin = std::move(pPlugin);
    }
    return m_pPlugin->Functions();
}

kelbo2_connection_struct* CommandContext::Connection() {
    if (!m_pConnection) {
        // A missing configuration is a usage error, told before anything loads.
        m_pLog = std::make_unique<ModuleLog>(Configuration());
        const Api& api = Plugin();
        auto pConnection = std::make_unique<OwnedConnection>(api);
        kelbo2_status_enum status = api.connectionOpen(m_pLog->Configuration().c_str(), pConnection->Out());
        if (status == KELBO2_STATUS_ERROR && m_pLog->PrivateAndEmpty()) {
            // A module that wrote nothing to the log kelbo2 added may be one
            // that knows no Log key: the configuration as given decides.
            m_pLog->Abandon();
            // Configuration() is asked again because Abandon has put back the string without the
            // added Log entry.
            status = api.connectionOpen(m_pLog->Configuration().c_str(), pConnection->Out());
        }
        Check(status, "kelbo2_connectionOpen");
        // Stored only once the open has passed, so a non-null m_pConnection means an open
        // connection.
        m_pConnection = std::move(pConnection);
    }
    return m_pConnection->Get();
}

std::string CommandContext::Explain(const StatusError& failure) {
    std::string message = failure.what();
    bool logged = false;
    if (m_pLog) {
        for (const std::string& line : m_pLog->TakeNewLines()) {
            if (!IsErrorLine(line)) continue;
            message += "\nthe access library logged: " + WithoutTime(line);
            logged = true;
        }
    }
    // The folder is examined only when the log gave no reason and the failed call was the open
    // itself; for other calls the message stands alone.
    if (!logged && failure.Function() == "kelbo2_connectionOpen") {
        message += "\n" + PluginFolder(PluginPath()).ExplainFailedOpen();
    }
    return message;
}

bool CommandContext::HasConfiguration() const { return m_args.Has("--config") || m_args.Has("--database"); }

std::string CommandContext::Configuration() const {
    const auto config = m_args.Get("--config");
    const auto database = m_args.Get("--database");
    if (config && database) throw UsageError("give --config or --database, not both");
    if (database) {
        // Entries are separated by ';', so "a;b.db" would be read as "Database=a" followed by a
        // stray "b.db".
        if (database->find(';') != std::string::npos)
            throw UsageError("--database: a file name with ';' must be given as --config Database=...");
        std::error_code ignored;
        // The error_code form does not throw. A path that does not exist is no folder, so it
        // passes here and is left for the open to judge.
        if (std::filesystem::is_directory(std::filesystem::u8path(*database), ignored))
            throw UsageError("--database: '" + *database + "' is a folder, not a historian file");
        return "Database=" + *database;
    }
    if (!config) throw UsageError("no connection configured: give --config STRING or --database FILE");
    return *config;
}

}  // namespace kelbo2cli
