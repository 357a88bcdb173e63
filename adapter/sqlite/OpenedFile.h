// The historian file that a connection opened, known by what the file system
// calls it (device and inode on POSIX, volume and file index on Windows)
// rather than by its path.  Every session of the connection reads this file
// and no other: the tree was read from it, and an answer from another file
// under the same path would mix two plants.  Once the path names another
// file, or none, the connection is lost for good, and every later read says
// why.
//
// On Windows a file that a session holds open can be neither renamed over
// nor deleted (SQLite opens it without FILE_SHARE_DELETE), so there only a
// new session, which may find the file replaced while no session held it,
// needs to look.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "adapter/sqlite/Database.h"

namespace historian::sqlite {

class OpenedFile {
public:
    // `path` as the configuration gave it, for messages; sessions open it
    // as an absolute path, so that a host that changes its working folder
    // does not move the connection to another file.
    explicit OpenedFile(const std::string& path);
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // Records which file the connection's first session opened; throws
    // FileLoadException when the path changed while it was being opened.
    void Identify(const Database& first);
    // Whether a further session opened the recorded file; when it did not,
    // the connection is lost (IsLost) and the session must not serve.
    void CheckSession(const Database& session);
    // Throws IOException with the reason when the connection is lost, or
    // when the path now names another file or none (which loses it), or
    // cannot be examined (which fails this call only).
    void CheckStillThere();
    // The same when a read begins, where it costs one stat of the path; on
    // Windows only whether the connection is lost.
    void CheckBeforeRead();

    bool IsLost() const noexcept { return m_lost.load(std::memory_order_acquire); }
    // IOException with the reason the connection was lost.
    [[noreturn]] void ThrowLost() const;

    const std::string& Path() const noexcept { return m_path; }
    // The path that sessions open.
    const std::string& OpenPath() const noexcept { return m_openPath; }

    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t file = 0;
        bool operator==(const Identity& other) const noexcept {
            return device == other.device && file == other.file;
        }
    };

private:
    // Compares what the path names now with the recorded file; false when the
    // connection is lost by it.
    bool PathStillNamesTheFile();
    void Lose(const std::string& reason);

    const std::string m_path;
    const std::string m_openPath;
    Identity m_identity;  // set once, before any other session exists
    std::atomic<bool> m_lost{false};
    mutable std::mutex m_mutex;
    std::string m_reason;  // guarded by m_mutex; set once, with m_lost
};

}  // namespace historian::sqlite
