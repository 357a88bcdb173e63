/*
 * Opens read-only sessions on a historian file and decides whether the file may be used at all.
 * OpenFirst tries a shared session, falls back to an immutable one when the folder cannot be
 * written, checks the identity, prepares the statements and records what it found in a FilePlace.
 * OpenAnother takes that FilePlace and accepts a further session only if the file still has the
 * same identity. Both sort failures by the session's last error code, so a lock is told apart from
 * a file of the wrong kind.
 */
#include "adapter/sqlite/SqliteBackend.h"

#include <sqlite3.h>

#include <filesystem>

#include "runtime/Exception.h"
#include "adapter/sqlite/OpenedFile.h"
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
    // A failed query becomes false plus a reason, so that the caller can look at the database's
    // last error code and choose the exception. The identity may be half filled then and must not
    // be used.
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
    // The low byte of an extended SQLite code is its primary code: 1288 (SQLITE_READONLY_CANTINIT)
    // & 0xff gives 8, SQLITE_READONLY. A plain primary code passes through unchanged.
    const int primary = extendedCode & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

// The file can be read as immutable only when its write-ahead log holds
// nothing: what the log holds is not in the file itself.
void CheckNoPendingLog(const std::string& path) {
    std::error_code error;
    const auto logPath = std::filesystem::u8path(path + "-wal");
    const bool exists = std::filesystem::exists(logPath, error);
    // When the size cannot be read, file_size returns the largest value rather than 0, so a log of
    // unknown size counts as pending and the open is refused.
    if (!exists || std::filesystem::file_size(logPath, error) == 0) return;
    throw runtime::FileLoadException(Text(
        "The historian file '" + path +
        "' is in write-ahead-log mode in a folder that cannot be written: SQLite cannot create its shared-memory "
        "file '" + path + "-shm' there, and its log '" + path +
        "-wal' holds changes that the file alone does not. Open the file once where it can be written, so that "
        "the log is merged into it, or copy the file together with its -wal file into a writable folder."));
}

void CheckIdentity(const std::string& path, const Identity& identity) {
    // The application id comes first because user_version is a number each application sets for
    // itself: it means a schema version only once the file is known to be a historian.
    if (identity.applicationId != kApplicationId) {
        throw runtime::FileLoadException(
            Text("The file '" + path + "' is not a historian database: it has no historian schema."));
    }
    if (identity.version < SqliteBackend::kOldestSchemaVersion || identity.version > kSchemaVersion) {
        throw runtime::FileLoadException(Text("The historian file '" + path + "' has schema version " +
                                              std::to_string(identity.version) + ", but this module reads versions " +
                                              std::to_string(SqliteBackend::kOldestSchemaVersion) + " to " +
                                              std::to_string(kSchemaVersion) + "."));
    }
}

void PrepareChecked(ReadSession& rSession, const std::string& path, int busyTimeout, std::int64_t version) {
    try {
        // A lock can also strike while the statements are prepared, so the error code is asked
        // before the failure is put down to the schema. Exceptions other than IOException pass
        // through as they are.
        rSession.Prepare(static_cast<int>(version));
    } catch (const runtime::IOException& e) {
        if (IsLockError(rSession.File().LastErrorCode())) ThrowLocked(path, busyTimeout);
        throw runtime::FileLoadException(Text("The historian file '" + path + "' does not match schema version " +
                                              std::to_string(version) + ": " + e.what()));
    }
}

}  // namespace

const CallNames SqliteBackend::kCalls = HISTORIAN_CALL_NAMES(Sqlite);

std::unique_ptr<ReadSession> SqliteBackend::OpenFirst(const std::string& path, int busyTimeoutMilliseconds,
                                                      FilePlace& rPlace) {
    ReadMode mode = ReadMode::Shared;
    // Both attempts below share this one OpenedFile, which ends up in rPlace for the later
    // sessions.
    auto hFile = std::make_shared<OpenedFile>(path);
    auto hSession = std::make_unique<ReadSession>(hFile, path, mode, busyTimeoutMilliseconds);
    Identity identity;
    std::string reason;
    if (!ReadIdentity(hSession->File(), identity, reason)) {
        // The code is taken while the failed session still exists, since the retry replaces it. A
        // lock is ruled out first, then every failure that an unwritable folder does not explain;
        // only what is left earns the immutable retry.
        const int code = hSession->File().LastErrorCode();
        if (IsLockError(code)) ThrowLocked(path, busyTimeoutMilliseconds);
        if (!IsReadOnlyFolderFailure(code)) ThrowNotHistorian(path, reason);
        CheckNoPendingLog(path);
        // The changed mode also goes into rPlace, so later sessions open as immutable straight
        // away instead of repeating the failed attempt.
        mode = ReadMode::Immutable;
        hSession = std::make_unique<ReadSession>(hFile, path, mode, busyTimeoutMilliseconds);
        if (!ReadIdentity(hSession->File(), identity, reason)) ThrowNotHistorian(path, reason);
    }
    CheckIdentity(path, identity);
    hFile->Identify(hSession->File());
    PrepareChecked(*hSession, path, busyTimeoutMilliseconds, identity.version);
    // Filled in last: when any check above throws, the caller's place is untouched.
    rPlace = FilePlace{path, mode, busyTimeoutMilliseconds, static_cast<int>(identity.version), std::move(hFile)};
    return hSession;
}

std::unique_ptr<ReadSession> SqliteBackend::OpenAnother(const FilePlace& place) {
    OpenedFile& rFile = *place.hFile;
    // Once the file is lost the connection stays lost, so no new session is tried.
    if (rFile.IsLost()) rFile.ThrowLost();
    std::unique_ptr<ReadSession> hSession;
    try {
        hSession = std::make_unique<ReadSession>(place.hFile, rFile.OpenPath(), place.mode,
                                                 place.busyTimeoutMilliseconds);
    } catch (const runtime::Exception&) {
        // A file that is gone says so, rather than that the path is empty.
        rFile.CheckStillThere();
        // Reached when the file is still there: the first exception then describes the failure
        // best and goes on unchanged.
        throw;
    }
    // Before anything is read: another file there may be no historian at all.
    rFile.CheckSession(hSession->File());
    Identity identity;
    std::string reason;
    if (!ReadIdentity(hSession->File(), identity, reason)) {
        // There is no immutable retry here, as the first session has already settled the mode.
        if (IsLockError(hSession->File().LastErrorCode())) ThrowLocked(place.path, place.busyTimeoutMilliseconds);
        ThrowNotHistorian(place.path, reason);
    }
    // The version must be equal, not merely supported: if the connection opened a version 1 file
    // and the path now leads to a version 2 file, the session is refused, because the rest of the
    // connection goes by the recorded version.
    if (identity.applicationId != kApplicationId || identity.version != place.schemaVersion) {
        throw runtime::FileLoadException(Text("The historian file '" + place.path +
                                              "' has been replaced by another file since the connection opened."));
    }
    PrepareChecked(*hSession, place.path, place.busyTimeoutMilliseconds, identity.version);
    return hSession;
}

void SqliteBackend::ThrowLost(const FilePlace& place) { place.hFile->ThrowLost(); }

}  // namespace historian::sqlite
