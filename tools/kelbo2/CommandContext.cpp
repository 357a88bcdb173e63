/*
 * Holds what one command run shares: output format, time zone, clock, plug-in, log and connection.
 * The plug-in and the connection are made on first use and kept, in the order configuration, log,
 * library, session, connection, and are taken down with the connection first. BeginCall marks the
 * log before a plug-in call, and Explain later reads the lines since that mark to say why the call
 * failed. Commands must therefore call BeginCall right before the call they want explained.
 */
#include "tools/kelbo2/CommandContext.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/Platform.h"
#include "tools/kelbo2/ConfigString.h"
#include "tools/kelbo2/Environment.h"
#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/Handles.h"
#include "tools/kelbo2/ModuleLog.h"
#include "tools/kelbo2/PlantsFile.h"
#include "tools/kelbo2/PluginFolder.h"
#include "tools/kelbo2/PluginLibrary.h"
#include "tools/kelbo2/TimeText.h"

namespace kelbo2cli {

namespace {

// A log line without its time stamp: "Error Source: message".
std::string WithoutTime(const std::string& line) {
    // Cuts at the first blank only, so the time stamp must not hold one itself. A line without a
    // blank comes back whole.
    const auto blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

bool IsErrorLine(const std::string& line) { return WithoutTime(line).rfind("Error ", 0) == 0; }

OutputFormat FormatOf(const ParsedArgs& args) {
    if (args.Has("--csv") && args.Has("--json")) throw UsageError("give --csv or --json, not both");
    if (args.Has("--json")) return OutputFormat::Json;
    return args.Has("--csv") ? OutputFormat::Csv : OutputFormat::Aligned;
}

TimeZone ZoneOf(const ParsedArgs& args) {
    const auto zone = args.Get("--tz");
    return zone ? TimeZone::Named(*zone, "--tz") : TimeZone();
}

std::string DatabaseConfiguration(const std::string& database) {
    std::error_code ignored;
    // A path that does not exist, or cannot be examined, is no folder here and goes on to the
    // open, which reports it.
    if (std::filesystem::is_directory(std::filesystem::u8path(database), ignored))
        throw UsageError("--database: '" + database + "' is a folder, not a historian file");
    return FormatConfigEntry("Database", database);
}

}  // namespace

// Conflicting format options or a bad --tz throw here, before any command runs. The clock is read
// once, so all relative times of a run count from the same moment.
CommandContext::CommandContext(const ParsedArgs& args, std::ostream& out, std::ostream& err)
    : m_args(args), m_out(out), m_err(err), m_eFormat(FormatOf(args)), m_zone(ZoneOf(args)),
      m_now(platform::CurrentUnixTime()) {}

CommandContext::~CommandContext() {
    // The connection is closed while the session still stands, and the session ends while the
    // library is still loaded, as m_pPlugin is destroyed only after this body. The log is read
    // last, so it includes what closing wrote. After a failure it is not copied, since Explain has
    // already quoted its error lines.
    m_pConnection.reset();
    m_pSession.reset();
    if (m_pLog && m_pLog->IsPrivate() && !m_bFailed) {
        for (const std::string& line : m_pLog->AllLines()) m_err << line << '\n';
    }
}

std::string CommandContext::PluginPath() const {
    const auto given = m_args.Get("--plugin");
    if (!given) return DefaultPluginPath();
    std::error_code ignored;
    // A folder stands for the plug-in file in it.
    if (std::filesystem::is_directory(std::filesystem::u8path(*given), ignored))
        return platform::JoinPath(*given, std::string("OrvidAccess.Kelbo") + kSharedLibrarySuffix);
    return *given;
}

const Api& CommandContext::Plugin() {
    if (!m_pPlugin) {
        // Kept local until the session exists. If the session cannot be made, m_pPlugin stays
        // empty and a later call starts afresh instead of using a plug-in without a session.
        std::unique_ptr<PluginLibrary> pPlugin;
        try {
            pPlugin = std::make_unique<PluginLibrary>(PluginPath());
        } catch (const std::runtime_error& e) {
            const std::string reason = PluginFolder(PluginPath()).ExplainFailedLoad();
            throw std::runtime_error(reason.empty() ? e.what() : std::string(e.what()) + "\n" + reason);
        }
        m_pSession = std::make_unique<Session>(pPlugin->Functions());
        // Moving the pointer leaves the library object where it is, so a reference to its
        // functions stays valid.
        m_pPlugin = std::move(pPlugin);
    }
    return m_pPlugin->Functions();
}

kelbo2_connection_struct* CommandContext::Connection() {
    if (!m_pConnection) {
        // A missing configuration is a usage error, told before anything loads.
        m_pLog = std::make_unique<ModuleLog>(Configuration());
        const Api& api = Plugin();
        // Stored in the member only after a successful open. When Check throws, m_pConnection
        // stays empty but m_pLog remains, and Explain needs it to tell why the open failed.
        auto pConnection = std::make_unique<OwnedConnection>(api);
        BeginCall();
        kelbo2_status_enum status = api.connectionOpen(m_pLog->Configuration().c_str(), pConnection->Out());
        if (status == KELBO2_STATUS_ERROR && m_pLog->PrivateAndEmpty()) {
            // A module that wrote nothing to the log kelbo2 added may be one
            // that knows no Log key: the configuration as given decides.
            m_pLog->Abandon();
            status = api.connectionOpen(m_pLog->Configuration().c_str(), pConnection->Out());
        }
        Check(status, "kelbo2_connectionOpen");
        m_pConnection = std::move(pConnection);
        // What the open logged (nodes left out of the tree) explains no later call.
        BeginCall();
    }
    return m_pConnection->Get();
}

void CommandContext::BeginCall(const CallSize& size) {
    m_callSize = size;
    if (m_pLog) m_pLog->MarkCall();
}

// Adds the best reason at hand to the status message. Logged error lines come first; without them,
// a failed open is explained from the plug-in folder. For a general error the log decides:
// unknown, written to without an error, or silent. Only silence is put down to the plug-in itself,
// with the call's size and the obtainable memory as evidence.
std::string CommandContext::Explain(const StatusError& failure) {
    m_bFailed = true;
    std::string message = failure.what();
    bool logged = false;
    if (m_pLog) {
        for (const std::string& line : m_pLog->CallLines()) {
            if (!IsErrorLine(line)) continue;
            message += "\nthe access library logged: " + WithoutTime(line);
            logged = true;
        }
    }
    if (logged) return message;
    if (failure.Function() == "kelbo2_connectionOpen")
        return message + "\n" + PluginFolder(PluginPath()).ExplainFailedOpen();
    if (failure.Status() != KELBO2_STATUS_ERROR || !m_pLog) return message;
    if (!m_pLog->Known()) return message + "\nthe access library module writes its log to standard error, above";
    if (!m_pLog->CallWroteNothing()) return message + "\nthe access library module logged no error during the call";
    return message + "\n" + PluginRefusal(failure.Function(), m_callSize, platform::ObtainableMemoryBytes());
}

// Must name the same sources as Configuration(), or the check command would skip a configuration
// that is there. It does not look for conflicts; Configuration() throws on those.
bool CommandContext::HasConfiguration() const {
    return m_args.Has("--config") || m_args.Has("--database") || m_args.Has("--plant") ||
           EnvironmentValue("KELBO2_CONFIG").has_value();
}

std::string CommandContext::Configuration() const {
    const auto config = m_args.Get("--config");
    const auto database = m_args.Get("--database");
    const auto plant = m_args.Get("--plant");
    // Two options conflict, but an option together with KELBO2_CONFIG does not: the environment is
    // read last and only when none of the three is given.
    if (int(config.has_value()) + int(database.has_value()) + int(plant.has_value()) > 1)
        throw UsageError("give one of --config, --database and --plant");
    if (database) return DatabaseConfiguration(*database);
    if (config) return *config;
    if (plant) {
        const PlantEntry entry = ReadPlant(PlantsFilePath(), *plant);
        // Goes to the error stream, so that CSV or JSON on the output stays parseable.
        if (!entry.warning.empty()) m_err << "kelbo2: " << entry.warning << '\n';
        return entry.configuration;
    }
    if (const auto fromEnvironment = EnvironmentValue("KELBO2_CONFIG")) return *fromEnvironment;
    throw UsageError(
        "no connection configured: give --config STRING, --database FILE or --plant NAME, or set KELBO2_CONFIG");
}

std::int64_t CommandContext::TimeOption(const ParsedArgs& args, const std::string& name) const {
    // The option must have been given, as Get is dereferenced unchecked; callers test Has first.
    return ParseTime(*args.Get(name), name, m_now);
}

Field CommandContext::TimeField(std::int64_t unixSeconds) const {
    // -1 stands for a time that is not set, such as the end of a running batch, and is not shown
    // as the last second of 1969.
    if (unixSeconds == -1) return Field::Null("-");
    return Field(m_zone.Format(unixSeconds));
}

}  // namespace kelbo2cli
