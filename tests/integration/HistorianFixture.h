// The small historian of historian.sql written to a file of a fresh temporary
// directory, and the facts about it that the tests compare with.
#pragma once

#include <cstdint>
#include <string>

namespace endtoend {

// 2026-11-30T00:00:00Z: every time in the fixture is an offset from it.
constexpr std::int64_t kT0 = 1795996800;

// A directory of its own under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& Path() const { return m_strPath; }
    // The path of a file in the directory, with the system's own separator.
    std::string File(const std::string& name) const;

private:
    std::string m_strPath;
};

// Runs SQL text against the SQLite file at `databasePath`, creating it if
// needed; throws std::runtime_error with SQLite's message on failure.
void RunSql(const std::string& databasePath, const std::string& sql);

// The whole text of a file; throws std::runtime_error if it cannot be read.
std::string ReadTextFile(const std::string& path);

// Creates the fixture historian at `databasePath`: the adapter's schema, then
// historian.sql.
void WriteFixtureHistorian(const std::string& databasePath);

}  // namespace endtoend
