/*
 * Describes a module whose factory opens every configuration as an SQLite historian connection.
 * The descriptor is a constant with static storage, so the reference handed out outlives any
 * connection made through it.
 */
#include "adapter/HistorianModule.h"

#include "adapter/sqlite/SqliteConnection.h"

namespace historian {

namespace {

runtime::Ref<orvid::IConnection> CreateConnection(const runtime::String& configuration) {
    return sqlite::SqliteConnection::Open(configuration);
}

const orvid::ModuleDescriptor kModule{orvid::kModuleInterfaceVersion,
                                       "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null",
                                       &CreateConnection};

}  // namespace

const orvid::ModuleDescriptor& HistorianModule() noexcept { return kModule; }

}  // namespace historian
