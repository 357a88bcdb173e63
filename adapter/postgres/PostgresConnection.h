// The access library's connection over a historian in a PostgreSQL server
// (StoreConnection.h gives what every read answers, as the SQLite backend
// answers it).
//
// Each read is one read-only REPEATABLE READ transaction on a session of the
// connection's pool, so reads from several threads run side by side.  When
// the server goes away the read raises IOException and logs why; the
// connection stays unusable for reads and a new open (which may reach
// another host of the connection string) recovers.
#pragma once

#include <cstddef>
#include <string>

#include "adapter/core/StoreConnection.h"
#include "adapter/postgres/PostgresBackend.h"

namespace historian::postgres {

class PostgresConnection final : public StoreConnection<PostgresBackend> {
public:
    // Parses the configuration (Backend=PostgreSQL;Connection=...), connects,
    // checks the schema version, prepares the statements and reads the tree.
    // Whatever fails raises a runtime exception that says what is wrong, with
    // passwords masked, and nothing stays open; the reason is also written to
    // the log that the configuration names.
    static runtime::Ref<PostgresConnection> Open(const runtime::String& configuration);

    using StoreConnection::StoreConnection;

    // "database 'plant' on host:port (a standby)", for tools that describe
    // it; raises once disposed.
    std::string Describe() const;
    // How many server sessions the connection has opened for its reads.
    std::size_t SessionsOpened() const { return Data().SessionsOpened(); }
};

}  // namespace historian::postgres
