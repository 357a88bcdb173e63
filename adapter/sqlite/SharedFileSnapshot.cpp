#include "adapter/sqlite/SharedFileSnapshot.h"

#include <sqlite3.h>

#include "platform/Platform.h"
#include "adapter/sqlite/SqliteBackend.h"

namespace historian::sqlite {

namespace {

struct SnapshotFunctions {
    int (*get)(sqlite3*, const char*, sqlite3_snapshot**) = nullptr;
    int (*open)(sqlite3*, const char*, sqlite3_snapshot*) = nullptr;
    void (*free)(sqlite3_snapshot*) = nullptr;

    bool Present() const noexcept { return get != nullptr && open != nullptr && free != nullptr; }
};

template <class Function>
void Find(const void* pLibrary, const char* name, Function& rFunction) {
    rFunction = reinterpret_cast<Function>(platform::FindSymbolBeside(pLibrary, name));
}

// Looked up once, in the library that holds the SQLite this module calls.
const SnapshotFunctions& Snapshots() noexcept {
    static const SnapshotFunctions functions = [] {
        SnapshotFunctions found;
        const void* pLibrary = reinterpret_cast<const void*>(&sqlite3_libversion);
        Find(pLibrary, "sqlite3_snapshot_get", found.get);
        Find(pLibrary, "sqlite3_snapshot_open", found.open);
        Find(pLibrary, "sqlite3_snapshot_free", found.free);
        return found;
    }();
    return functions;
}

struct Header {
    bool writeAheadLog = false;
    std::uint32_t changeCounter = 0;
};

// The start of the file's header, read through the session's own file
// handle: a second handle to the file, once closed, would drop the locks
// that SQLite holds through the first one on POSIX.
bool ReadHeader(const Database& database, Header& rHeader) noexcept {
    sqlite3_file* pFile = nullptr;
    if (sqlite3_file_control(database.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &pFile) != SQLITE_OK ||
        pFile == nullptr || pFile->pMethods == nullptr) {
        return false;
    }
    unsigned char bytes[28] = {};
    if (pFile->pMethods->xRead(pFile, bytes, static_cast<int>(sizeof bytes), 0) != SQLITE_OK) return false;
    // Bytes 18 and 19 are the read and write versions, 2 for WAL; bytes 24
    // to 27 the change counter, big-endian.
    rHeader.writeAheadLog = bytes[18] == 2 || bytes[19] == 2;
    rHeader.changeCounter = static_cast<std::uint32_t>(bytes[24]) << 24 | static_cast<std::uint32_t>(bytes[25]) << 16 |
                            static_cast<std::uint32_t>(bytes[26]) << 8 | static_cast<std::uint32_t>(bytes[27]);
    return true;
}

// The first statement of a read transaction takes its lock (rollback
// journal) or its mark in the log (WAL), which the transaction keeps.
void StartReading(const Database& database) { database.QueryInteger("PRAGMA schema_version"); }

}  // namespace

bool SharedFileSnapshot::HasSnapshotFunctions() noexcept { return Snapshots().Present(); }

std::unique_ptr<ReadSession> SharedFileSnapshot::OpenHelper(const FilePlace& place) {
    FilePlace atOnce = place;
    atOnce.busyTimeoutMilliseconds = 0;
    std::unique_ptr<ReadSession> hSession = SqliteBackend::OpenAnother(atOnce);
    // In the pool it serves every kind of read, which waits as configured.
    hSession->File().SetBusyTimeout(place.busyTimeoutMilliseconds);
    return hSession;
}

SharedFileSnapshot::SharedFileSnapshot(ReadSession& rFirst, const FilePlace& place) noexcept {
    if (place.mode == ReadMode::Immutable) {
        m_kind = Kind::Unchanging;
        return;
    }
    try {
        StartReading(rFirst.File());
        Header header;
        if (!ReadHeader(rFirst.File(), header)) return;
        if (!header.writeAheadLog) {
            m_changeCounter = header.changeCounter;
            m_kind = Kind::Locked;
        } else if (Snapshots().Present() && Snapshots().get(rFirst.File().Handle(), "main", &m_pSnapshot) == SQLITE_OK) {
            m_kind = Kind::Logged;
        }
    } catch (...) {
        // The first session's own read meets the same failure and reports it.
    }
}

SharedFileSnapshot::~SharedFileSnapshot() {
    if (m_pSnapshot != nullptr) Snapshots().free(m_pSnapshot);
}

SharedFileSnapshot::Member::Member(ReadSession& rHelper, const SharedFileSnapshot& shared, const FilePlace& place) {
    if (shared.m_kind == Kind::None) return;
    m_snapshot.emplace(rHelper);
    const Database& database = rHelper.File();
    switch (shared.m_kind) {
        case Kind::Unchanging:
            m_joined = true;
            break;
        case Kind::Locked:
            database.SetBusyTimeout(0);
            try {
                StartReading(database);
                Header header;
                m_joined = ReadHeader(database, header) && !header.writeAheadLog &&
                           header.changeCounter == shared.m_changeCounter;
            } catch (...) {
                // Busy: a writer waits to commit.  The helper reads nothing.
            }
            database.SetBusyTimeout(place.busyTimeoutMilliseconds);
            break;
        case Kind::Logged:
            // Before the transaction's first read, which then reads that snapshot.
            if (Snapshots().open(database.Handle(), "main", shared.m_pSnapshot) == SQLITE_OK) {
                try {
                    StartReading(database);
                    m_joined = true;
                } catch (...) {
                }
            }
            break;
        case Kind::None:
            break;
    }
}

}  // namespace historian::sqlite
