/*
 * Reads tags, trees and values straight from a SQLite file. The constructor prepares the
 * statements for the value reads, which bind, step and reset them, while TagsOf and LoadTree
 * prepare their own. Both historical entry points end in ReadHistoricalTicks, which clears the
 * grid, begins a transaction and has FillTag write one column per tag. Times are milliseconds in
 * the file and ticks of 100 ns in the arithmetic. The value reads share their statements, so one
 * must end before the next begins.
 */
#include "bench/DirectReader.h"

#include "bench/Interpolation.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace bench {

namespace {

constexpr std::int64_t kTicksPerMs = 10'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Rounds towards minus infinity where plain division rounds towards zero, which matters for times
// before 1970: -15 by 10 gives -2, not -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Sample {
    std::int64_t ticks = 0;
    double number = 0;
};

// Expects the time in column 0 and the value in column 1, as both sample statements select them.
Sample ReadRow(sqlite3_stmt* pStatement) {
    return {sqlite3_column_int64(pStatement, 0) * kTicksPerMs, sqlite3_column_double(pStatement, 1)};
}

}  // namespace

void FloatGrid::Reset(std::int64_t numRows, std::int64_t numColumns) {
    rows = numRows;
    columns = numColumns;
    // Clears every cell, including those of an earlier read, so a cell that is never set stays
    // 0.0f and not present.
    values.assign(static_cast<std::size_t>(rows * columns), 0.0f);
    present.assign(static_cast<std::size_t>(rows * columns), 0);
}

double FloatGrid::Walk() const {
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (present[i]) sum += values[i];
    }
    return sum;
}

void FloatGrid::Release() {
    rows = 0;
    columns = 0;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // The next Reset has to allocate again.
    std::vector<float>().swap(values);
    std::vector<unsigned char>().swap(present);
}

std::string FirstDifference(const FloatGrid& a, const FloatGrid& b) {
    if (a.rows != b.rows || a.columns != b.columns) return "the shapes differ";
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        // Bits are compared, so 0.0 and -0.0 differ and equal NaNs match. Absent cells are
        // compared too and need the same bits in both grids, such as the 0.0f that Reset leaves.
        if (a.present[i] != b.present[i] || std::memcmp(&a.values[i], &b.values[i], sizeof(float)) != 0) {
            // Cells lie row by row: with 3 columns, index 7 is row 2, column 1.
            return "row " + std::to_string(static_cast<std::int64_t>(i) / a.columns) + ", column " +
                   std::to_string(static_cast<std::int64_t>(i) % a.columns) + ": " +
                   (a.present[i] ? std::to_string(a.values[i]) : "null") + " against " +
                   (b.present[i] ? std::to_string(b.values[i]) : "null");
        }
    }
    return "";
}

// As the access library opens a file: a read-only URI, no mutex of SQLite's
// own (one thread uses the connection at a time), extended result codes and
// a busy timeout.
DirectReader::DirectReader(const std::string& path) {
    const std::string uri = (path.rfind('/', 0) == 0 ? "file://" : "file:") + path + "?mode=ro";
    if (sqlite3_open_v2(uri.c_str(), &m_pDatabase, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails. Its message is copied before the
        // close, which frees it.
        const std::string reason = m_pDatabase ? sqlite3_errmsg(m_pDatabase) : "out of memory";
        sqlite3_close(m_pDatabase);
        throw std::runtime_error("cannot open " + path + ": " + reason);
    }
    sqlite3_extended_result_codes(m_pDatabase, 1);
    sqlite3_busy_timeout(m_pDatabase, 5000);
    m_pBegin = Prepare("BEGIN");
    m_pCommit = Prepare("COMMIT");
    // This statement and the next split the samples at one bound, <= here and > there, so none is
    // missed or read twice.
    m_pAtOrBefore = Prepare("SELECT time, value FROM samples WHERE tag = ?1 AND time <= ?2 ORDER BY time DESC LIMIT 1");
    m_pAfter = Prepare("SELECT time, value FROM samples WHERE tag = ?1 AND time > ?2 ORDER BY time");
    // With a single MAX, SQLite takes the bare column value from the row that holds the maximum,
    // so each tag yields its newest value.
    m_pCurrent = Prepare("SELECT tag, value, MAX(time) FROM samples WHERE tag BETWEEN ?1 AND ?2 GROUP BY tag");
}

DirectReader::~DirectReader() {
    // Statements go before the connection, because sqlite3_close refuses to close while one is
    // left.
    for (sqlite3_stmt* pStatement : {m_pBegin, m_pCommit, m_pAtOrBefore, m_pAfter, m_pCurrent}) {
        sqlite3_finalize(pStatement);
    }
    sqlite3_close(m_pDatabase);
}

void DirectReader::Run(sqlite3_stmt* pStatement) const {
    const int result = sqlite3_step(pStatement);
    // Reset before the result is judged, so the statement can run again even after a failure.
    sqlite3_reset(pStatement);
    if (result != SQLITE_DONE) throw std::runtime_error(std::string("cannot run: ") + sqlite3_errmsg(m_pDatabase));
}

sqlite3_stmt* DirectReader::Prepare(const char* sql) const {
    sqlite3_stmt* pStatement = nullptr;
    if (sqlite3_prepare_v3(m_pDatabase, sql, -1, SQLITE_PREPARE_PERSISTENT, &pStatement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot prepare ") + sql + ": " + sqlite3_errmsg(m_pDatabase));
    }
    return pStatement;
}

std::vector<DirectTag> DirectReader::TagsOf(const std::string& nodeName) const {
    sqlite3_stmt* pStatement = Prepare(
        "SELECT t.id, t.value_type, t.step FROM tags t JOIN nodes n ON n.id = t.node"
        " WHERE n.parent IS NULL AND n.name = ?1 ORDER BY t.position");
    sqlite3_bind_text(pStatement, 1, nodeName.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<DirectTag> tags;
    while (sqlite3_step(pStatement) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(pStatement, 1));
        if (type != "float" && type != "double")
            throw std::runtime_error("the benchmarks read float and double tags only");
        tags.push_back({sqlite3_column_int64(pStatement, 0), type == "float", sqlite3_column_int(pStatement, 2) != 0});
    }
    sqlite3_finalize(pStatement);
    return tags;
}

void DirectReader::ReadHistorical(const std::vector<DirectTag>& tags, std::int64_t startSeconds,
                                  std::int64_t intervalSeconds, std::int64_t count, FloatGrid& rGrid) {
    ReadHistoricalTicks(tags, startSeconds * kTicksPerSecond, intervalSeconds * kTicksPerSecond, count, rGrid);
}

void DirectReader::ReadHistoricalTicks(const std::vector<DirectTag>& tags, std::int64_t startTicks,
                                       std::int64_t intervalTicks, std::int64_t count, FloatGrid& rGrid) {
    rGrid.Reset(count, static_cast<std::int64_t>(tags.size()));
    // One transaction around all tags gives them the same state of the file and saves taking the
    // read lock for each statement.
    Run(m_pBegin);
    for (std::size_t t = 0; t < tags.size(); ++t) {
        FillTag(tags[t], static_cast<std::int64_t>(t), startTicks, intervalTicks, rGrid);
    }
    Run(m_pCommit);
}

// One pass over the tag's samples: the one at or before the first
// observation, then those after it as far as the last observation needs.
void DirectReader::FillTag(const DirectTag& tag, std::int64_t column, std::int64_t startTicks,
                           std::int64_t intervalTicks, FloatGrid& rGrid) {
    // Samples lie on whole milliseconds, so rounding down loses none: a start of 15000 ticks is
    // 1.5 ms, the bound becomes 1, and a sample at 2 ms is left to m_pAfter.
    const std::int64_t firstMs = FloorDiv(startTicks, kTicksPerMs);
    bool haveBefore = false;
    Sample before;
    sqlite3_bind_int64(m_pAtOrBefore, 1, tag.id);
    sqlite3_bind_int64(m_pAtOrBefore, 2, firstMs);
    if (sqlite3_step(m_pAtOrBefore) == SQLITE_ROW) {
        before = ReadRow(m_pAtOrBefore);
        haveBefore = true;
    }
    // SQLite refuses to bind to a statement that is still stepping, so it is reset before the next
    // tag.
    sqlite3_reset(m_pAtOrBefore);
    sqlite3_bind_int64(m_pAfter, 1, tag.id);
    sqlite3_bind_int64(m_pAfter, 2, firstMs);
    bool haveNext = sqlite3_step(m_pAfter) == SQLITE_ROW;
    Sample next = haveNext ? ReadRow(m_pAfter) : Sample{};
    const bool interpolated = !tag.step;
    for (std::int64_t r = 0; r < rGrid.rows; ++r) {
        const std::int64_t ticks = startTicks + r * intervalTicks;
        // Several samples may lie between two observations. Afterwards next, if there is one, is
        // strictly later than the observation, and before, if there is one, is not, so the divisor
        // below is positive.
        while (haveNext && next.ticks <= ticks) {
            before = next;
            haveBefore = true;
            haveNext = sqlite3_step(m_pAfter) == SQLITE_ROW;
            if (haveNext) next = ReadRow(m_pAfter);
        }
        // Before the tag's first sample there is no value, and the cell stays absent.
        if (!haveBefore) continue;
        double value = before.number;
        // Step tags, exact hits and observations after the last sample keep the earlier value.
        // Otherwise, with samples at 0 s and 60 s, an observation at 30 s gives the fraction 0.5.
        if (interpolated && haveNext && before.ticks != ticks) {
            const double fraction =
                static_cast<double>(ticks - before.ticks) / static_cast<double>(next.ticks - before.ticks);
            value = Between(before.number, next.number, fraction);
        }
        rGrid.Set(r, column, static_cast<float>(value));
    }
    // Rows may be left over after the last observation. An unfinished statement would hold the
    // read lock past the COMMIT.
    sqlite3_reset(m_pAfter);
}

void DirectReader::ReadCurrent(std::int64_t firstId, std::int64_t lastId, FloatGrid& rGrid) {
    // Tags without samples return no row, and their cells stay absent.
    rGrid.Reset(1, lastId - firstId + 1);
    Run(m_pBegin);
    sqlite3_bind_int64(m_pCurrent, 1, firstId);
    sqlite3_bind_int64(m_pCurrent, 2, lastId);
    while (sqlite3_step(m_pCurrent) == SQLITE_ROW) {
        rGrid.Set(0, sqlite3_column_int64(m_pCurrent, 0) - firstId,
                  static_cast<float>(sqlite3_column_double(m_pCurrent, 1)));
    }
    sqlite3_reset(m_pCurrent);
    Run(m_pCommit);
}

namespace {

DirectTree::ValueType ParseType(const unsigned char* text) {
    const std::string type = reinterpret_cast<const char*>(text);
    if (type == "float") return DirectTree::ValueType::Float;
    if (type == "double") return DirectTree::ValueType::Double;
    if (type == "integer") return DirectTree::ValueType::Integer;
    if (type == "string") return DirectTree::ValueType::String;
    return DirectTree::ValueType::Other;
}

}  // namespace

// One plain scan of each table, as the access library reads them; siblings
// and each node's tags are put in position order, sorting only where the
// rows do not come in that order already.
DirectTree DirectReader::LoadTree() const {
    DirectTree tree;
    std::unordered_map<std::int64_t, std::size_t> byId;
    std::vector<std::int64_t> parentIds;
    sqlite3_stmt* pNodes = Prepare("SELECT id, parent, position, name FROM nodes");
    Run(m_pBegin);
    while (sqlite3_step(pNodes) == SQLITE_ROW) {
        DirectTree::NodeRecord node;
        node.id = sqlite3_column_int64(pNodes, 0);
        node.position = sqlite3_column_int64(pNodes, 2);
        node.name = reinterpret_cast<const char*>(sqlite3_column_text(pNodes, 3));
        // Indexes are kept instead of pointers, because the vector moves its records as it grows.
        byId.emplace(node.id, tree.nodes.size());
        // -1 marks a top-level node, which takes for granted that stored ids are not negative.
        parentIds.push_back(sqlite3_column_type(pNodes, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(pNodes, 1));
        tree.nodes.push_back(std::move(node));
    }
    sqlite3_finalize(pNodes);
    // Parents are linked in a second pass, since a child's row may come before its parent's. An
    // unknown parent id makes at() throw.
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        if (parentIds[i] < 0) {
            tree.roots.push_back(i);
        } else {
            tree.nodes[i].parent = byId.at(parentIds[i]);
            tree.nodes[tree.nodes[i].parent].children.push_back(i);
        }
    }
    // The id breaks ties, so equal positions still give a fixed order.
    auto byPosition = [&](std::size_t a, std::size_t b) {
        return std::tie(tree.nodes[a].position, tree.nodes[a].id) < std::tie(tree.nodes[b].position, tree.nodes[b].id);
    };
    auto order = [&](std::vector<std::size_t>& rIndexes) {
        if (!std::is_sorted(rIndexes.begin(), rIndexes.end(), byPosition))
            std::sort(rIndexes.begin(), rIndexes.end(), byPosition);
    };
    order(tree.roots);
    for (DirectTree::NodeRecord& rNode : tree.nodes) order(rNode.children);

    sqlite3_stmt* pTags = Prepare("SELECT id, node, position, name, value_type, step FROM tags");
    while (sqlite3_step(pTags) == SQLITE_ROW) {
        DirectTree::TagRecord tag;
        tag.id = sqlite3_column_int64(pTags, 0);
        tag.position = sqlite3_column_int64(pTags, 2);
        tag.name = reinterpret_cast<const char*>(sqlite3_column_text(pTags, 3));
        tag.type = ParseType(sqlite3_column_text(pTags, 4));
        tag.step = sqlite3_column_int(pTags, 5) != 0;
        // byId still holds here, because the sorting above moved only index lists and not the
        // nodes themselves.
        tree.nodes[byId.at(sqlite3_column_int64(pTags, 1))].tags.push_back(std::move(tag));
        ++tree.numTags;
    }
    sqlite3_finalize(pTags);
    // Committed only after both scans, so nodes and tags come from the same state of the file.
    Run(m_pCommit);
    auto tagOrder = [](const DirectTree::TagRecord& a, const DirectTree::TagRecord& b) {
        return std::tie(a.position, a.id) < std::tie(b.position, b.id);
    };
    // Tags are sorted as whole records, which is possible because no index points at them.
    for (DirectTree::NodeRecord& rNode : tree.nodes) {
        if (!std::is_sorted(rNode.tags.begin(), rNode.tags.end(), tagOrder))
            std::sort(rNode.tags.begin(), rNode.tags.end(), tagOrder);
    }
    return tree;
}

}  // namespace bench
