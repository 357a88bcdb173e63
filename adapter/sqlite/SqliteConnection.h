// The access library's connection over one historian file (StoreConnection.h
// gives what every read answers): each read borrows one of the store's
// SQLite connections to the file for its own read transaction.
#pragma once

#include "adapter/core/StoreConnection.h"
#include "adapter/sqlite/SqliteBackend.h"

namespace historian::sqlite {

class SqliteConnection final : public StoreConnection<SqliteBackend> {
public:
    // Parses the configuration, opens the file, checks its schema, opens the
    // log and reads the tree.  Whatever fails raises a runtime exception that
    // says what is wrong, and nothing stays open; the reason is also written
    // to the log that the configuration names, when it names one that opens,
    // since the caller may have no other place to show it.
    static runtime::Ref<SqliteConnection> Open(const runtime::String& configuration);

    using StoreConnection::StoreConnection;
};

}  // namespace historian::sqlite
