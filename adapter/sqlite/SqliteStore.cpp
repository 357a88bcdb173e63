/*
 * Owns the pool of read-only sessions on one historian file and lends them out, one per read. Open
 * checks the file and seeds the pool with the session it used for checking; the pool gets further
 * ones from OpenSession, which insists on the same application id and schema version. Read borrows
 * a session, begins its transaction and wraps it in a Snapshot, whose destructor ends the
 * transaction and gives the session back. Close shuts the pool and drops the log, after which
 * ThrowIfClosed raises.
 */
#include "adapter/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <filesystem>

#include "runtime/Exception.h"
#include "adapter/sqlite/SchemaSql.h"

namespace historian::sqlite {

namespace {

runtime::String Text(const std::string& utf8) { return runtime::String::FromUtf8(utf8); }

struct Identity {
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
};

// SQLite reads nothing when it opens a file, so a file that is not a database
// at all, a lock and a folder SQLite cannot work in all show here first.
bool ReadIdentity(const Database& database, Identity& rIdentity, std::string& rReason) {
    // Failure is returned rather than thrown, because the callers treat a lock, an unwritable
    // folder and a foreign file differently. They must read the error code from this same
    // database.
    try {
        rIdentity.applicationId = database.QueryInteger("PRAGMA application_id");
        rIdentity.version = database.QueryInteger("PRAGMA user_version");
        return true;
    } catch (const runtime::Exception& e) {
        rReason = e.what();
        return false;
    }
}

[[noreturn]] void ThrowLocked(const std::string& path, int busyTimeout) {
    throw runtime::IOException(Text("The historian file '" + path +
                                    "' is locked by another connection or program that is writing to it: it stayed "
                                    "locked for longer than the busy timeout of " +
                                    std::to_string(busyTimeout) +
                                    " ms (database is locked). Try again, or give a longer BusyTimeout."));
}

[[noreturn]] void ThrowNotHistorian(const std::string& path, const std::string& reason) {
    throw runtime::FileLoadException(Text("The file '" + path + "' is not a historian database (" + reason + ")."));
}

// SQLite refuses a read-only open of a file in write-ahead-log mode when it
// can neither use nor create the shared-memory file beside it: the folder is
// read-only.
bool IsReadOnlyFolderFailure(int extendedCode) {
    // Extended codes carry their primary code in the low byte: 1544 (SQLITE_READONLY_DIRECTORY) is
    // 6 * 256 + 8, and the mask leaves 8, SQLITE_READONLY.
    const int primary = extendedCode & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

// The file can be read as immutable only when its write-ahead log holds
// nothing: what the log holds is not in the file itself.
void CheckNoPendingLog(const std::string& path) {
    std::error_code error;
    const auto logPath = std::filesystem::u8path(path + "-wal");
    const bool exists = std::filesystem::exists(logPath, error);
    // An absent or empty log lets the open go on. If the size cannot be read, file_size yields its
    // largest value, which is not 0, so the file is refused.
    if (!exists || std::filesystem::file_size(logPath, error) == 0) return;
    throw runtime::FileLoadException(Text(
        "The historian file '" + path +
        "' is in write-ahead-log mode in a folder that cannot be written: SQLite cannot create its shared-memory "
        "file '" + path + "-shm' there, and its log '" + path +
        "-wal' holds changes that the file alone does not. Open the file once where it can be written, so that "
        "the log is merged into it, or copy the file together with its -wal file into a writable folder."));
}

void CheckIdentity(const std::string& path, const Identity& identity) {
    if (identity.applicationId != kApplicationId) {
        throw runtime::FileLoadException(
            Text("The file '" + path + "' is not a historian database: it has no historian schema."));
    }
    // Both bounds are included. The check also precedes the casts of the version to int in
    // PrepareChecked and Open.
    if (identity.version < SqliteStore::kOldestSchemaVersion || identity.version > kSchemaVersion) {
        throw runtime::FileLoadException(Text("The historian file '" + path + "' has schema version " +
                                              std::to_string(identity.version) + ", but this module reads versions " +
                                              std::to_string(SqliteStore::kOldestSchemaVersion) + " to " +
                                              std::to_string(kSchemaVersion) + "."));
    }
}

void PrepareChecked(ReadSession& rSession, const std::string& path, int busyTimeout, std::int64_t version) {
    try {
        rSession.Prepare(static_cast<int>(version));
    } catch (const runtime::IOException& e) {
        // Preparing reads the schema and can therefore meet a lock; without this test a busy file
        // would be reported as one with the wrong schema.
        if (IsLockError(rSession.File().LastErrorCode())) ThrowLocked(path, busyTimeout);
        throw runtime::FileLoadException(Text("The historian file '" + path + "' does not match schema version " +
                                              std::to_string(version) + ": " + e.what()));
    }
}

}  // namespace

std::shared_ptr<SqliteStore> SqliteStore::Open(const std::string& path, int busyTimeoutMilliseconds) {
    ReadMode mode = ReadMode::Shared;
    auto hSession = std::make_unique<ReadSession>(path, mode, busyTimeoutMilliseconds);
    Identity identity;
    std::string reason;
    if (!ReadIdentity(hSession->File(), identity, reason)) {
        // The error code belongs to the failed session, so it is fetched before that session is
        // replaced. The lock test comes first: a locked file may be a good historian and deserves
        // the advice to try again.
        const int code = hSession->File().LastErrorCode();
        if (IsLockError(code)) ThrowLocked(path, busyTimeoutMilliseconds);
        if (!IsReadOnlyFolderFailure(code)) ThrowNotHistorian(path, reason);
        // Must pass before the switch to immutable, or the reads would leave out changes that are
        // only in the log, without any sign of it.
        CheckNoPendingLog(path);
        mode = ReadMode::Immutable;
        hSession = std::make_unique<ReadSession>(path, mode, busyTimeoutMilliseconds);
        if (!ReadIdentity(hSession->File(), identity, reason)) ThrowNotHistorian(path, reason);
    }
    CheckIdentity(path, identity);
    PrepareChecked(*hSession, path, busyTimeoutMilliseconds, identity.version);
    // The session that passed the checks is not wasted: it becomes the pool's first, with its
    // statements already prepared.
    return std::make_shared<SqliteStore>(path, mode, busyTimeoutMilliseconds, static_cast<int>(identity.version),
                                            std::move(hSession));
}

// Path, mode, timeout and version are const members, so OpenSession can read them from several
// threads without a lock.
SqliteStore::SqliteStore(std::string path, ReadMode mode, int busyTimeoutMilliseconds, int schemaVersion,
                               std::unique_ptr<ReadSession> hFirst)
    : m_path(std::move(path)),
      m_mode(mode),
      m_busyTimeout(busyTimeoutMilliseconds),
      m_schemaVersion(schemaVersion),
      m_pool(kMaxSessions, std::move(hFirst)) {}

// Repeats the checks of Open for a later session, but with the mode already settled, so a
// read-only folder leads to no second attempt.
std::unique_ptr<ReadSession> SqliteStore::OpenSession() const {
    auto hSession = std::make_unique<ReadSession>(m_path, m_mode, m_busyTimeout);
    Identity identity;
    std::string reason;
    if (!ReadIdentity(hSession->File(), identity, reason)) {
        if (IsLockError(hSession->File().LastErrorCode())) ThrowLocked(m_path, m_busyTimeout);
        ThrowNotHistorian(m_path, reason);
    }
    // Any difference from the first session means another file. A supported but different version
    // is refused too, since reads on the pool's sessions must all meet the same schema.
    if (identity.applicationId != kApplicationId || identity.version != m_schemaVersion) {
        throw runtime::FileLoadException(
            Text("The historian file '" + m_path + "' has been replaced by another file since the connection opened."));
    }
    PrepareChecked(*hSession, m_path, m_busyTimeout, identity.version);
    return hSession;
}

std::unique_ptr<ReadSession> SqliteStore::Lend() {
    Pool::Refusal refusal = Pool::Refusal::None;
    // The lambda lets the pool open a further session; whatever OpenSession throws is meant for
    // the read that asked.
    std::unique_ptr<ReadSession> hSession = m_pool.Lend([this] { return OpenSession(); }, refusal);
    if (!hSession) ThrowIfClosed();
    return hSession;
}

void SqliteStore::GiveBack(std::unique_ptr<ReadSession> hSession) noexcept {
    // A session whose transaction would not end keeps an old snapshot.
    const bool clean = hSession->End();
    m_pool.GiveBack(std::move(hSession), clean ? Pool::Return::Keep : Pool::Return::Drop);
}

SqliteStore::Snapshot SqliteStore::Read() {
    std::unique_ptr<ReadSession> hSession = Lend();
    try {
        hSession->Begin();
    } catch (...) {
        // No Snapshot exists yet whose destructor would return the session, so a failed Begin has
        // to give it back here; otherwise it would stay lent and the pool would have one fewer.
        GiveBack(std::move(hSession));
        throw;
    }
    return Snapshot(*this, std::move(hSession));
}

// Keeps a plain pointer to the store, so the store must outlive the snapshot.
SqliteStore::Snapshot::Snapshot(SqliteStore& rStore, std::unique_ptr<ReadSession> hSession) noexcept
    : m_pStore(&rStore), m_hSession(std::move(hSession)) {}

SqliteStore::Snapshot::~Snapshot() {
    // A snapshot that was moved from holds no session, so each session goes back once, from the
    // last owner.
    if (m_hSession) m_pStore->GiveBack(std::move(m_hSession));
}

void SqliteStore::ThrowIfClosed() const {
    if (m_pool.IsClosed()) ThrowDisposed();
}

void SqliteStore::Close() noexcept {
    m_pool.Close();
    // The atomic store pairs with the atomic load in Log: another thread gets either the log, kept
    // alive by its own shared pointer, or null.
    std::atomic_store(&m_hLog, std::shared_ptr<LogWriter>());
}

}  // namespace historian::sqlite
