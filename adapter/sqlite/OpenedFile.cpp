/*
 * Ties a path to the file it named at opening, by device and file number, and refuses further use
 * once the path names another file or none. Identify records that identity, so it has to run
 * before the checks that compare against it. A mismatch found by a check is stored through Lose,
 * and later checks throw the stored reason without looking at the path again. A path that cannot
 * be examined also throws, but is not recorded as a loss.
 */
#include "adapter/sqlite/OpenedFile.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "runtime/Exception.h"

namespace historian::sqlite {

namespace {

runtime::String Text(const std::string& utf8) { return runtime::String::FromUtf8(utf8); }

enum class Found { File, Missing, Unknown };

// What the path names now.  Unknown, with the system's reason, when it
// cannot be examined (a folder on the way that may not be searched).
Found IdentityOf(const std::string& path, OpenedFile::Identity& rIdentity, std::string& rReason) {
#if defined(_WIN32)
    // No access asked and every sharing allowed: this open disturbs no one.
    const HANDLE file = CreateFileW(std::filesystem::u8path(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Found::Missing;
        rReason = std::system_category().message(static_cast<int>(error));
        return Found::Unknown;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    // The error is fetched before CloseHandle, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!known) {
        rReason = std::system_category().message(static_cast<int>(error));
        return Found::Unknown;
    }
    rIdentity.device = information.dwVolumeSerialNumber;
    // The high half is widened to 64 bits before the shift; halves of 1 and 2 give 4294967298.
    rIdentity.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return Found::File;
#else
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        // ENOTDIR means that a part of the path before its last name is not a folder, so nothing
        // can exist at the path.
        if (errno == ENOENT || errno == ENOTDIR) return Found::Missing;
        rReason = std::generic_category().message(errno);
        return Found::Unknown;
    }
    rIdentity.device = static_cast<std::uint64_t>(status.st_dev);
    rIdentity.file = static_cast<std::uint64_t>(status.st_ino);
    return Found::File;
#endif
}

std::string Replaced(const std::string& path) {
    return "The historian file '" + path +
           "' has been replaced by another file since the connection opened. The connection reads only the file it "
           "opened: open a new connection to read the new file.";
}

std::string Gone(const std::string& path) {
    return "The historian file '" + path + "' has been deleted or moved away since the connection opened.";
}

// Fixes a relative path against the current folder once, so that a later change of folder does not
// make the checks look elsewhere. An empty path stays empty, and a failure falls back to the path
// as given.
std::string AbsoluteForm(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(path), error);
    return error ? path : absolute.u8string();
}

}  // namespace

OpenedFile::OpenedFile(const std::string& path) : m_path(path), m_openPath(AbsoluteForm(path)) {}

// The path is looked at before and after SQLite says whether it still names
// the file it opened: only a replacement undone again within that moment
// could pass unseen.
void OpenedFile::Identify(const Database& first) {
    Identity before;
    Identity after;
    std::string reason;
    const Found found = IdentityOf(m_openPath, before, reason);
    if (found == Found::Unknown) {
        throw runtime::FileLoadException(Text("The historian file '" + m_path + "' cannot be examined: " + reason + "."));
    }
    // The operands run from left to right, which puts SQLite's answer between the two looks;
    // `after` is filled only when the earlier tests pass.
    if (found == Found::Missing || first.HasMoved() || IdentityOf(m_openPath, after, reason) != Found::File ||
        !(before == after)) {
        throw runtime::FileLoadException(
            Text("The historian file '" + m_path + "' was replaced or removed while it was being opened."));
    }
    m_identity = after;
}

void OpenedFile::CheckSession(const Database& session) {
    if (IsLost()) ThrowLost();
    // SQLite's answer comes first: it compares the path with the file the
    // session holds, and then the path is compared with the recorded file.
    const bool moved = session.HasMoved();
    // This check goes first so that a path naming nothing is reported as gone, not as replaced. If
    // it passes while `moved` is true, the path names the recorded file again but the session
    // holds a different one, so the connection is given up as well.
    if (!PathStillNamesTheFile()) ThrowLost();
    if (moved) {
        Lose(Replaced(m_path));
        ThrowLost();
    }
}

void OpenedFile::CheckStillThere() {
    if (IsLost() || !PathStillNamesTheFile()) ThrowLost();
}

// On Windows only a loss already recorded stops a read, as an open file cannot be renamed over or
// deleted there; elsewhere the path is examined on each call.
void OpenedFile::CheckBeforeRead() {
#if defined(_WIN32)
    if (IsLost()) ThrowLost();
#else
    CheckStillThere();
#endif
}

// Returns false only after recording the loss, so callers can go straight to ThrowLost. When the
// path cannot be examined it throws without recording anything, and a later call may still
// succeed.
bool OpenedFile::PathStillNamesTheFile() {
    Identity now;
    std::string reason;
    switch (IdentityOf(m_openPath, now, reason)) {
    case Found::File:
        if (now == m_identity) return true;
        Lose(Replaced(m_path));
        return false;
    case Found::Missing:
        Lose(Gone(m_path));
        return false;
    case Found::Unknown: break;
    }
    throw runtime::IOException(Text("The historian file '" + m_path + "' cannot be examined: " + reason + "."));
}

void OpenedFile::Lose(const std::string& reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first loss wins: a later one, perhaps from another thread, leaves the reason unchanged.
    // The mutex already orders this load, so relaxed is enough.
    if (m_lost.load(std::memory_order_relaxed)) return;
    m_reason = reason;
    // The flag is raised after the reason is written, so whoever sees it raised finds the reason
    // in place.
    m_lost.store(true, std::memory_order_release);
}

void OpenedFile::ThrowLost() const {
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reason = m_reason;
    }
    throw runtime::IOException(Text(reason));
}

}  // namespace historian::sqlite
