// The module's one export: its description, which names the module and gives
// the factory of its connection.  The historian is the default backend; the
// scenario backend and, when libpq is found, the PostgreSQL backend join it
// here, so that the historian's code, which the fuzzers link on its own,
// knows nothing of them.
#include "access/ModuleBoundary.h"
#include "adapter/core/Configuration.h"
#include "adapter/HistorianModule.h"
#include "adapter/scenario/ScenarioConnection.h"
#ifdef KELBO_HAVE_POSTGRESQL
#include "adapter/postgres/PostgresConnection.h"
#endif

namespace {

constexpr bool SameText(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || SameText(a + 1, b + 1));
}
static_assert(SameText(ORVID_ACCESS_MODULE_ENTRY, "OrvidAccessModule"),
              "the exported function below must carry the entry point's name");

// The Backend key chooses the connection, which then reads the whole text.
runtime::Ref<orvid::IConnection> CreateConnection(const runtime::String& configuration) {
    using Backend = historian::Configuration::Backend;
    const Backend backend = historian::Configuration::ParseBackend(configuration);
    if (backend == Backend::Scenario) return historian::scenario::ScenarioConnection::Open(configuration);
#ifdef KELBO_HAVE_POSTGRESQL
    if (backend == Backend::PostgreSQL) return historian::postgres::PostgresConnection::Open(configuration);
#endif
    return historian::HistorianModule().CreateConnection(configuration);
}

}  // namespace

ORVID_ACCESS_MODULE_EXPORT const orvid::ModuleDescriptor* OrvidAccessModule() {
    static const orvid::ModuleDescriptor module{orvid::kModuleInterfaceVersion, historian::HistorianModule().fullName,
                                                &CreateConnection};
    return &module;
}
