/*
 * Reads tag samples from a SQLite file and turns them into grid columns. The constructor opens the
 * connection and prepares two statements, which Read binds anew for each tag: one finds the
 * starting sample, the other walks forward from there. FillColumn pulls the samples through a
 * callback and applies the step or linear rule. The statements hold the position of a running
 * read, so one object can serve only one read at a time.
 */
#include "bench/threads/FileReader.h"

#include <sqlite3.h>

#include <stdexcept>

namespace threadcurve {

FileReader::FileReader(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_pDatabase, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite hands back a handle even when opening fails, unless memory ran out. It carries
        // the message and must still be closed here, since a throwing constructor never reaches
        // the destructor.
        const std::string reason = m_pDatabase ? sqlite3_errmsg(m_pDatabase) : "out of memory";
        sqlite3_close(m_pDatabase);
        throw std::runtime_error("cannot open " + path + ": " + reason);
    }
    m_pAtOrBefore = Prepare("SELECT time, value FROM samples WHERE tag = ?1 AND time <= ?2 ORDER BY time DESC LIMIT 1");
    // No upper bound is needed: each step fetches one row, and FillColumn stops asking once a
    // sample lies past the last observation.
    m_pAfter = Prepare("SELECT time, value FROM samples WHERE tag = ?1 AND time > ?2 ORDER BY time");
}

FileReader::~FileReader() {
    // sqlite3_close refuses a connection with unfinalized statements, so they go first.
    sqlite3_finalize(m_pAtOrBefore);
    sqlite3_finalize(m_pAfter);
    sqlite3_close(m_pDatabase);
}

// The caller owns the returned statement and has to finalize it.
sqlite3_stmt* FileReader::Prepare(const char* sql) const {
    sqlite3_stmt* pStatement = nullptr;
    if (sqlite3_prepare_v3(m_pDatabase, sql, -1, SQLITE_PREPARE_PERSISTENT, &pStatement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot prepare ") + sql + ": " + sqlite3_errmsg(m_pDatabase));
    }
    return pStatement;
}

std::vector<CurveTag> FileReader::Tags() const {
    sqlite3_stmt* pStatement = Prepare(
        "SELECT t.id, t.step FROM tags t JOIN nodes n ON n.id = t.node WHERE n.name = 'Curve' ORDER BY t.position");
    std::vector<CurveTag> tags;
    while (sqlite3_step(pStatement) == SQLITE_ROW) {
        tags.push_back({sqlite3_column_int64(pStatement, 0), sqlite3_column_int(pStatement, 1) != 0});
    }
    sqlite3_finalize(pStatement);
    return tags;
}

// Each tag's samples in one pass, in one read transaction for all tags, as
// the module reads them: the one at or before the first observation, then
// those after it, stepped only as far as the last observation needs.
void FileReader::Read(const std::vector<CurveTag>& tags, std::int64_t startSeconds, std::int64_t intervalSeconds,
                      std::int64_t count, bench::FloatGrid& rGrid) {
    rGrid.Reset(count, static_cast<std::int64_t>(tags.size()));
    const std::int64_t firstMs = startSeconds * 1000;
    sqlite3_exec(m_pDatabase, "BEGIN", nullptr, nullptr, nullptr);
    for (std::size_t t = 0; t < tags.size(); ++t) {
        sqlite3_bind_int64(m_pAtOrBefore, 1, tags[t].id);
        sqlite3_bind_int64(m_pAtOrBefore, 2, firstMs);
        bool pendingBefore = sqlite3_step(m_pAtOrBefore) == SQLITE_ROW;
        CurveSample before;
        if (pendingBefore) before = {sqlite3_column_int64(m_pAtOrBefore, 0), sqlite3_column_double(m_pAtOrBefore, 1)};
        // The row was copied first because its columns are not valid after a reset; without the
        // reset, the next tag's binds would fail.
        sqlite3_reset(m_pAtOrBefore);
        sqlite3_bind_int64(m_pAfter, 1, tags[t].id);
        sqlite3_bind_int64(m_pAfter, 2, firstMs);
        FillColumn(rGrid, static_cast<std::int64_t>(t), tags[t].step, startSeconds, intervalSeconds,
                   [&](CurveSample& rSample) {
                       if (pendingBefore) {
                           pendingBefore = false;
                           rSample = before;
                           return true;
                       }
                       // After false FillColumn asks no more, and the remaining rows hold the last
                       // sample's value, even for an interpolated tag.
                       if (sqlite3_step(m_pAfter) != SQLITE_ROW) return false;
                       rSample = {sqlite3_column_int64(m_pAfter, 0), sqlite3_column_double(m_pAfter, 1)};
                       return true;
                   });
        sqlite3_reset(m_pAfter);
    }
    sqlite3_exec(m_pDatabase, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace threadcurve
