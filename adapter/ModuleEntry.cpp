// The module's one export: its description, which names the module and gives
// the factory of its connection (Backends.h).
#include "access/ModuleBoundary.h"
#include "adapter/Backends.h"

namespace {

constexpr bool SameText(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || SameText(a + 1, b + 1));
}
static_assert(SameText(ORVID_ACCESS_MODULE_ENTRY, "OrvidAccessModule"),
              "the exported function below must carry the entry point's name");

}  // namespace

ORVID_ACCESS_MODULE_EXPORT const orvid::ModuleDescriptor* OrvidAccessModule() { return &historian::HistorianModule(); }
