/*
 * Turns a configuration text into an open connection, and a connection back into one line of text,
 * both by way of the constant table kBackends. OpenConnection parses the backend, finds its row
 * and hands the whole text to the row's open function. Describe goes the other way and tries the
 * rows in turn until one recognizes the connection. The module descriptor points at
 * OpenConnection, so the plug-in takes the same path as a direct caller.
 */
#include "adapter/Backends.h"

#include "runtime/Exception.h"
#include "adapter/core/Configuration.h"
#include "adapter/core/FailureLog.h"
#include "adapter/scenario/ScenarioConnection.h"
#include "adapter/sqlite/SqliteConnection.h"
#ifdef KELBO_HAVE_POSTGRESQL
#include "adapter/postgres/PostgresConnection.h"
#endif

namespace historian {

namespace {

using Backend = Configuration::Backend;

// A backend left out of the build has null in both open and describe, so each pointer is tested
// before it is called.
struct BackendEntry {
    Backend backend;
    const char* name;
    runtime::Ref<orvid::IConnection> (*open)(const runtime::String& configuration);
    std::string (*describe)(orvid::IConnection& rConnection);
};

// Gives every connection class's Open the one signature that the table's function pointer needs.
template <class Connection>
runtime::Ref<orvid::IConnection> Open(const runtime::String& configuration) {
    return Connection::Open(configuration);
}

// Each gives an empty text for a connection of another backend.
std::string DescribeFile(orvid::IConnection& rConnection) {
    // The pointer form of the cast gives null for another class instead of throwing. The fixed
    // word in front keeps the text of a matching connection from being empty, which Describe would
    // take for no match.
    const auto* pFile = dynamic_cast<sqlite::SqliteConnection*>(&rConnection);
    return pFile != nullptr ? "historian " + pFile->Data().Where().path : std::string();
}

std::string DescribeScenario(orvid::IConnection& rConnection) {
    return dynamic_cast<scenario::ScenarioConnection*>(&rConnection) != nullptr ? "scenario" : std::string();
}

#ifdef KELBO_HAVE_POSTGRESQL
std::string DescribeServer(orvid::IConnection& rConnection) {
    const auto* pServer = dynamic_cast<postgres::PostgresConnection*>(&rConnection);
    return pServer != nullptr ? "PostgreSQL " + pServer->Describe() : std::string();
}
#endif

// Every backend that the configuration can name, and whether this build
// holds it (open is null when it does not).
constexpr BackendEntry kBackends[] = {
    {Backend::Sqlite, "historian", &Open<sqlite::SqliteConnection>, &DescribeFile},
    {Backend::Scenario, "scenario", &Open<scenario::ScenarioConnection>, &DescribeScenario},
#ifdef KELBO_HAVE_POSTGRESQL
    {Backend::PostgreSQL, "PostgreSQL", &Open<postgres::PostgresConnection>, &DescribeServer},
#else
    {Backend::PostgreSQL, "PostgreSQL", nullptr, nullptr},
#endif
};

const BackendEntry& EntryOf(Backend backend) {
    for (const BackendEntry& entry : kBackends) {
        if (entry.backend == backend) return entry;
    }
    // Reached only by a backend value that has no row; it is treated as the first row, so the
    // order of the table matters.
    return kBackends[0];
}

const orvid::ModuleDescriptor kModule{orvid::kModuleInterfaceVersion,
                                       "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null",
                                       &OpenConnection};

}  // namespace

const orvid::ModuleDescriptor& HistorianModule() noexcept { return kModule; }

runtime::Ref<orvid::IConnection> OpenConnection(const runtime::String& configuration) {
    const BackendEntry& entry = EntryOf(Configuration::ParseBackend(configuration));
    if (entry.open == nullptr) {
        const std::string reason = std::string("This build has no ") + entry.name + " backend.";
        LogOpenFailure(configuration, u"OrvidAccess.Adapter::OpenConnection", reason);
        throw runtime::NotSupportedException(runtime::String::FromUtf8(reason));
    }
    // A failure from here on passes through as it is; this function logs only its own refusal
    // above.
    return entry.open(configuration);
}

std::string Describe(orvid::IConnection& rConnection) {
    for (const BackendEntry& entry : kBackends) {
        if (entry.describe == nullptr) continue;
        std::string description = entry.describe(rConnection);
        if (!description.empty()) return description;
    }
    return "a connection of another module";
}

}  // namespace historian
