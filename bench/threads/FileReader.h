// The direct program's reader of the historian file: one SQLite connection,
// opened as the module opens its sessions (read-only, without SQLite's
// mutex, since one thread uses it), with its statements prepared once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/threads/CurveRule.h"

struct sqlite3;
struct sqlite3_stmt;

namespace threadcurve {

struct CurveTag {
    std::int64_t id = 0;
    bool step = false;
};

class FileReader {
public:
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The tags of node "Curve" in position order.
    std::vector<CurveTag> Tags() const;
    void Read(const std::vector<CurveTag>& tags, std::int64_t startSeconds, std::int64_t intervalSeconds,
              std::int64_t count, bench::FloatGrid& rGrid);

private:
    sqlite3_stmt* Prepare(const char* sql) const;

    sqlite3* m_pDatabase = nullptr;
    sqlite3_stmt* m_pAtOrBefore = nullptr;
    sqlite3_stmt* m_pAfter = nullptr;
};

}  // namespace threadcurve
