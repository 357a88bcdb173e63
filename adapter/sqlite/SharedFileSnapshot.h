// How the helper sessions of a read split over several sessions (ReadParts.h)
// read the snapshot of the read's first session, by the way the file is
// opened:
//
// - A file read as immutable never changes: every session sees the same.
// - A file in a rollback-journal mode: the first session holds its read
//   transaction's shared lock, and no writer can commit while any reader
//   holds one.  A helper that takes its own shared lock meanwhile sees the
//   very commit the first one sees; the file change counter in the file's
//   header, read through each session's own file handle, shows it.  A helper
//   asks for its lock without waiting: a writer that waits to commit holds
//   the pending lock, which lets no new reader in, and a helper that waited
//   for it would wait for the first session, which the writer waits for.
//   Such a helper, or one that finds another counter, reads nothing.
// - A file in write-ahead-log mode: SQLite's snapshot functions
//   (sqlite3_snapshot_get and sqlite3_snapshot_open) carry the first
//   session's snapshot to the helpers.  They exist only in a SQLite built
//   with SQLITE_ENABLE_SNAPSHOT, so they are looked up in the library at run
//   time; without them (Debian's library, and the Windows build, which
//   compiles Debian's source with Debian's options) such a read runs on the
//   first session alone, and so does one while the log holds no commit
//   (SQLite takes no snapshot of an empty log).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "adapter/sqlite/ReadSession.h"

struct sqlite3_snapshot;

namespace historian::sqlite {

struct FilePlace;

class SharedFileSnapshot {
public:
    // Made inside the first session's read transaction; never fails: a
    // snapshot that cannot be shared says so in CanShare().
    SharedFileSnapshot(ReadSession& rFirst, const FilePlace& place) noexcept;
    ~SharedFileSnapshot();
    SharedFileSnapshot(const SharedFileSnapshot&) = delete;
    SharedFileSnapshot& operator=(const SharedFileSnapshot&) = delete;

    bool CanShare() const noexcept { return m_kind != Kind::None; }
    // A helper joins without waiting, so there is no one to stop.
    void Finish() noexcept {}

    // Another session for a helper, opened as SqliteBackend::OpenAnother
    // does but without waiting for a lock: a writer waiting to commit holds
    // the pending lock until the first session's read ends, which waits for
    // its helpers.  Throws IOException at once when the file is locked.
    static std::unique_ptr<ReadSession> OpenHelper(const FilePlace& place);

    // Whether this SQLite library has the snapshot functions that carry a
    // write-ahead-log snapshot from one session to another.
    static bool HasSnapshotFunctions() noexcept;

    // A helper session's read transaction in the shared snapshot, ended when
    // the member goes.
    class Member {
    public:
        // Throws as ReadSession::Snapshot does when the helper's transaction
        // cannot begin at all.
        Member(ReadSession& rHelper, const SharedFileSnapshot& shared, const FilePlace& place);
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;
        bool Joined() const noexcept { return m_joined; }

    private:
        std::optional<ReadSession::Snapshot> m_snapshot;
        bool m_joined = false;
    };

private:
    enum class Kind { None, Unchanging, Locked, Logged };
    Kind m_kind = Kind::None;
    std::uint32_t m_changeCounter = 0;        // Locked
    sqlite3_snapshot* m_pSnapshot = nullptr;  // Logged
};

}  // namespace historian::sqlite
