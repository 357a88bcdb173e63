// The server backend's part of the store and the connection (Store.h,
// StoreConnection.h): its sessions are libpq connections, and its reads are
// one statement each for all their tags (PostgresReads.h).
//
// Sessions are opened when a read finds none idle; every one of them must
// reach the server the connection opened on, so that a connection never
// mixes the answers of a primary and a standby.  Once a session finds that
// server gone, the connection stays failed until it is opened again.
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

// Where a connection's sessions go: the connection string, and the server
// ("host:port") that the first session reached.
struct ServerPlace {
    std::string conninfo;
    std::string server;
};

struct PostgresBackend {
    using Session = PostgresSession;
    using Snapshot = PostgresTransaction;
    using Place = ServerPlace;
    using SharedSnapshot = SharedServerSnapshot;

    static constexpr const char* kName = "PostgreSQL";
    static const CallNames kCalls;

    // Connects with `conninfo`, checks the schema and prepares every
    // statement; throws IOException or FileLoadException as they do.
    static std::unique_ptr<Session> OpenSession(const std::string& conninfo);
    // Another session to the connection's server; IOException when libpq
    // reached another one.
    static std::unique_ptr<Session> OpenAnother(const Place& place);
    [[noreturn]] static void ThrowLost(const Place& place);
};

using PostgresStore = Store<PostgresBackend>;

}  // namespace historian::postgres
