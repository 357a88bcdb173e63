// The SQLite backend's part of the store and the connection (Store.h,
// StoreConnection.h): its sessions are SQLite connections to one historian
// file, opened read-only, and its reads (SampleReader.h, BatchCatalog.h) run
// the file's prepared statements.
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
#include "adapter/sqlite/BatchCatalog.h"
#include "adapter/sqlite/ReadSession.h"
#include "adapter/sqlite/SampleReader.h"
#include "adapter/sqlite/SharedFileSnapshot.h"

namespace historian::sqlite {

// Where a connection's sessions read: the file as its first session found it.
struct FilePlace {
    std::string path;
    ReadMode mode = ReadMode::Shared;
    int busyTimeoutMilliseconds = 0;
    int schemaVersion = 0;
    std::shared_ptr<OpenedFile> hFile;  // shared with every session
};

struct SqliteBackend {
    using Session = ReadSession;
    using Snapshot = ReadSession::Snapshot;
    using Place = FilePlace;
    using SharedSnapshot = SharedFileSnapshot;

    static constexpr const char* kName = "SQLite";
    static const CallNames kCalls;
    // The schema versions this module reads.
    static constexpr int kOldestSchemaVersion = 1;

    // Opens the file read-only and checks that it is a historian of a schema
    // version this module reads.  Throws FileNotFoundException for a missing
    // file, FileLoadException for a path or file that is not such a historian
    // and IOException for a file that another program keeps locked; the file
    // is closed again before the exception leaves.
    static std::unique_ptr<Session> OpenFirst(const std::string& path, int busyTimeoutMilliseconds, Place& rPlace);
    // Another session to the same file; IOException when the path names
    // another file or none since the connection opened, which loses the
    // connection (OpenedFile).
    static std::unique_ptr<Session> OpenAnother(const Place& place);
    // IOException with the reason the file was lost.
    [[noreturn]] static void ThrowLost(const Place& place);
};

using SqliteStore = Store<SqliteBackend>;

}  // namespace historian::sqlite
