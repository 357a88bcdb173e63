// The module's one export: its description, which names the module and gives
// the factory of its connection.
#include "access/ModuleBoundary.h"
#include "adapter/Configuration.h"
#include "adapter/HistorianConnection.h"
#ifdef KELBO_HAVE_POSTGRESQL
#include "adapter/postgres/PostgresConnection.h"
#else
#include "runtime/Exception.h"
#endif

namespace {

constexpr bool SameText(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || SameText(a + 1, b + 1));
}
static_assert(SameText(ORVID_ACCESS_MODULE_ENTRY, "OrvidAccessModule"),
              "the exported function below must carry the entry point's name");

runtime::Ref<orvid::IConnection> CreateConnection(const runtime::String& configuration) {
    if (historian::Configuration::PeekBackend(configuration) == historian::Backend::PostgreSQL) {
#ifdef KELBO_HAVE_POSTGRESQL
        return historian::postgres::PostgresConnection::Open(configuration);
#else
        throw runtime::NotSupportedException(
            runtime::String(u"This build of the module has no PostgreSQL backend (libpq was not found)."));
#endif
    }
    return historian::HistorianConnection::Open(configuration);
}

const orvid::ModuleDescriptor kModule{orvid::kModuleInterfaceVersion,
                                       "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null",
                                       &CreateConnection};

}  // namespace

ORVID_ACCESS_MODULE_EXPORT const orvid::ModuleDescriptor* OrvidAccessModule() { return &kModule; }
