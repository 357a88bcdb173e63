// The server backend's part of the store and the connection (Store.h,
// StoreConnection.h): its sessions are libpq connections, and its reads are
// one statement each for all their tags (PostgresReads.h).
//
// Sessions are opened when a read finds none idle; every one of them goes to
// the server the connection opened on (its host, address and port, put over
// the connection string's list), so that a connection never mixes the
// answers of a primary and a standby.  A session that loses that server
// fails the read it serves and ends alone; the next read opens another to
// the same server, and fails while that server cannot be reached.  A
// connection serves the process that opened it only: its sessions are not
// shared with a child made by fork().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/BatchInfo.h"
#include "runtime/Array.h"
#include "adapter/core/MemoryCap.h"
#include "adapter/core/Observations.h"
#include "adapter/core/SelectedBatch.h"
#include "adapter/core/Store.h"
#include "adapter/core/TagInfo.h"
#include "adapter/postgres/PostgresReads.h"
#include "adapter/postgres/PostgresSession.h"
#include "adapter/postgres/SharedServerSnapshot.h"

namespace historian::postgres {

// Where a connection's sessions go: the connection string, the server that
// the first session reached, and what every session is told; and the
// process that opened the connection.
struct ServerPlace {
    std::string conninfo;
    std::string server;  // "host:port", for messages
    PinnedServer pin;
    SessionOptions options;
    long process = 0;
};

struct PostgresBackend {
    using Session = PostgresSession;
    using Snapshot = PostgresTransaction;
    using Place = ServerPlace;
    using SharedSnapshot = SharedServerSnapshot;

    static constexpr const char* kName = "PostgreSQL";
    static const CallNames kCalls;

    // Connects with `conninfo`, checks the schema and prepares the
    // statements (unless the options send them unnamed); throws IOException
    // or FileLoadException as they do.
    static std::unique_ptr<Session> OpenSession(const std::string& conninfo,
                                                const SessionOptions& options = SessionOptions());
    // Another session to the connection's server; IOException when it cannot
    // be reached, or in a process that did not open the connection.
    static std::unique_ptr<Session> OpenAnother(const Place& place);
    [[noreturn]] static void ThrowLost(const Place& place);
};

using PostgresStore = Store<PostgresBackend>;

}  // namespace historian::postgres
