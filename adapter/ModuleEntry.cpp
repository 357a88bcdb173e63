// The module's one export: its description, which names the module and gives
// the factory of its connection.
#include "access/ModuleBoundary.h"
#include "adapter/HistorianModule.h"
#ifdef KELBO_HAVE_POSTGRESQL
#include "adapter/Configuration.h"
#include "adapter/postgres/PostgresConnection.h"
#endif

namespace {

constexpr bool SameText(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || SameText(a + 1, b + 1));
}
static_assert(SameText(ORVID_ACCESS_MODULE_ENTRY, "OrvidAccessModule"),
              "the exported function below must carry the entry point's name");

#ifdef KELBO_HAVE_POSTGRESQL
// The historian module with its server backend: Backend=PostgreSQL goes to
// the server, everything else to the file backend's own factory.
runtime::Ref<orvid::IConnection> CreateConnection(const runtime::String& configuration) {
    if (historian::Configuration::PeekBackend(configuration) == historian::Backend::PostgreSQL) {
        return historian::postgres::PostgresConnection::Open(configuration);
    }
    return historian::HistorianModule().CreateConnection(configuration);
}

const orvid::ModuleDescriptor kModule{historian::HistorianModule().interfaceVersion,
                                       historian::HistorianModule().fullName, &CreateConnection};
#endif

}  // namespace

ORVID_ACCESS_MODULE_EXPORT const orvid::ModuleDescriptor* OrvidAccessModule() {
#ifdef KELBO_HAVE_POSTGRESQL
    return &kModule;
#else
    return &historian::HistorianModule();
#endif
}
