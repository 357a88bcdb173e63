/*
 * Turns a configuration text into a connection: the module is looked up by its fixed name, its
 * factory receives the text unchanged, and a missing module, factory or connection becomes an
 * exception, so the caller never gets a null reference.
 */
#include "access/AccessConnection.h"

#include <string>

#include "access/LoadedModules.h"
#include "runtime/Exception.h"

namespace orvid {

const char* const kAdapterModuleName = "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";

runtime::Ref<IConnection> CreateAccessConnection(const runtime::String& configuration) {
    const ModuleDescriptor* pModule = ResolveModule(kAdapterModuleName);
    // A module can be found and still offer no factory; that case is reported just like a missing
    // module.
    if (pModule == nullptr || pModule->CreateConnection == nullptr) {
        throw runtime::FileNotFoundException(
            runtime::String::FromUtf8(std::string("Could not load file or assembly '") + kAdapterModuleName +
                                      "' or one of its dependencies. The system cannot find the file specified."));
    }
    runtime::Ref<IConnection> hConnection = pModule->CreateConnection(configuration);
    if (!hConnection) throw runtime::InvalidOperationException(runtime::String(u"The access library gave no connection."));
    return hConnection;
}

}  // namespace orvid
