/*
 * Answers historical, current and tree reads with plain SQLite statements; the value reads fill a
 * FloatGrid, which FirstDifference compares with another. A historical read takes its tags from
 * TagsOf and has FillTag merge each tag's samples with evenly spaced observations, one column per
 * tag. The samples table counts in milliseconds, the arithmetic in ticks of 100 ns. The three
 * member statements are shared by all reads of a reader and must be reset before they are bound
 * again, so a reader serves one read at a time.
 */
#include "bench/DirectReader.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace bench {

namespace {

constexpr std::int64_t kTicksPerMs = 10'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// The value a fraction f of the way from a to b, 0 < f < 1, in the form that
// cannot overflow, held between a and b where rounding could leave them.
double Between(double a, double b, double f) {
    if (a == b) return a;
    const bool sameSign = (a < 0) == (b < 0);
    const bool finite = std::isfinite(a) && std::isfinite(b);
    // With equal signs b - a cannot overflow. From -1.5e308 to 1.5e308 it would, so opposite signs
    // take the weighted sum; so do infinities, where a + (b - a) * f could become infinity minus
    // infinity.
    const double value = sameSign && finite ? a + (b - a) * f : a * (1 - f) + b * f;
    return std::min(std::max(value, std::min(a, b)), std::max(a, b));
}

// Integer division truncates toward zero, so a negative quotient with a remainder needs one less:
// -1 by 10,000 gives -1, not 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Sample {
    std::int64_t ticks = 0;
    double number = 0;
};

// Expects a statement that has just returned a row, with the time in column 0 and the value in
// column 1.
Sample ReadRow(sqlite3_stmt* pStatement) {
    return {sqlite3_column_int64(pStatement, 0) * kTicksPerMs, sqlite3_column_double(pStatement, 1)};
}

}  // namespace

void FloatGrid::Reset(std::int64_t numRows, std::int64_t numColumns) {
    rows = numRows;
    columns = numColumns;
    // Readers set only the cells that have a value, so the rest must be cleared here.
    // FirstDifference compares the floats of absent cells too, and they match because both are 0.
    values.assign(static_cast<std::size_t>(rows * columns), 0.0f);
    present.assign(static_cast<std::size_t>(rows * columns), 0);
}

std::string FirstDifference(const FloatGrid& a, const FloatGrid& b) {
    if (a.rows != b.rows || a.columns != b.columns) return "the shapes differ";
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        // Comparing bytes makes identical NaNs equal and tells 0.0 from -0.0, which == would do
        // the other way round.
        if (a.present[i] != b.present[i] || std::memcmp(&a.values[i], &b.values[i], sizeof(float)) != 0) {
            return "row " + std::to_string(static_cast<std::int64_t>(i) / a.columns) + ", column " +
                   std::to_string(static_cast<std::int64_t>(i) % a.columns) + ": " +
                   (a.present[i] ? std::to_string(a.values[i]) : "null") + " against " +
                   (b.present[i] ? std::to_string(b.values[i]) : "null");
        }
    }
    return "";
}

DirectReader::DirectReader(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_pDatabase, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message belongs to it, so
        // it is copied before the close.
        const std::string reason = m_pDatabase ? sqlite3_errmsg(m_pDatabase) : "out of memory";
        sqlite3_close(m_pDatabase);
        throw std::runtime_error("cannot open " + path + ": " + reason);
    }
    m_pAtOrBefore = Prepare("SELECT time, value FROM samples WHERE tag = ?1 AND time <= ?2 ORDER BY time DESC LIMIT 1");
    m_pAfter = Prepare("SELECT time, value FROM samples WHERE tag = ?1 AND time > ?2 ORDER BY time");
    // SQLite takes a bare column beside a single MAX from the row that holds the maximum, so value
    // is the newest one. Tags without samples return no row.
    m_pCurrent = Prepare("SELECT tag, value, MAX(time) FROM samples WHERE tag BETWEEN ?1 AND ?2 GROUP BY tag");
}

DirectReader::~DirectReader() {
    // Statements go first, since sqlite3_close refuses a connection that still has some.
    sqlite3_finalize(m_pAtOrBefore);
    sqlite3_finalize(m_pAfter);
    sqlite3_finalize(m_pCurrent);
    sqlite3_close(m_pDatabase);
}

// The caller owns the statement and must finalize it.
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
        // The text is valid only until the next step, hence the copy.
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
    rGrid.Reset(count, static_cast<std::int64_t>(tags.size()));
    for (std::size_t t = 0; t < tags.size(); ++t) {
        FillTag(tags[t], static_cast<std::int64_t>(t), startSeconds * kTicksPerSecond,
                intervalSeconds * kTicksPerSecond, rGrid);
    }
}

// One pass over the tag's samples: the one at or before the first
// observation, then those after it as far as the last observation needs.
void DirectReader::FillTag(const DirectTag& tag, std::int64_t column, std::int64_t startTicks,
                           std::int64_t intervalTicks, FloatGrid& rGrid) {
    // Both statements split at this same millisecond, one with <= and one with >, so no sample is
    // skipped or met twice.
    const std::int64_t firstMs = FloorDiv(startTicks, kTicksPerMs);
    bool haveBefore = false;
    Sample before;
    sqlite3_bind_int64(m_pAtOrBefore, 1, tag.id);
    sqlite3_bind_int64(m_pAtOrBefore, 2, firstMs);
    if (sqlite3_step(m_pAtOrBefore) == SQLITE_ROW) {
        before = ReadRow(m_pAtOrBefore);
        haveBefore = true;
    }
    sqlite3_reset(m_pAtOrBefore);
    sqlite3_bind_int64(m_pAfter, 1, tag.id);
    sqlite3_bind_int64(m_pAfter, 2, firstMs);
    bool haveNext = sqlite3_step(m_pAfter) == SQLITE_ROW;
    Sample next = haveNext ? ReadRow(m_pAfter) : Sample{};
    const bool interpolated = !tag.step;
    for (std::int64_t r = 0; r < rGrid.rows; ++r) {
        const std::int64_t ticks = startTicks + r * intervalTicks;
        // Several samples may pass between two observations. Afterwards before is the last sample
        // at or before ticks, and next, if there is one, lies later.
        while (haveNext && next.ticks <= ticks) {
            before = next;
            haveBefore = true;
            haveNext = sqlite3_step(m_pAfter) == SQLITE_ROW;
            if (haveNext) next = ReadRow(m_pAfter);
        }
        // Observations earlier than the first sample leave their cells absent.
        if (!haveBefore) continue;
        double value = before.number;
        // Past the last sample, or exactly on one, the earlier value stands. Otherwise the
        // fraction lies strictly between 0 and 1, as Between requires: samples at 0 s and 600 s
        // observed at 90 s give 0.15.
        if (interpolated && haveNext && before.ticks != ticks) {
            const double fraction =
                static_cast<double>(ticks - before.ticks) / static_cast<double>(next.ticks - before.ticks);
            value = Between(before.number, next.number, fraction);
        }
        // Narrowing comes last, so the interpolation runs in double for float tags too.
        rGrid.Set(r, column, static_cast<float>(value));
    }
    // The loop may stop with rows left; the reset ends the statement so that the next tag can bind
    // it.
    sqlite3_reset(m_pAfter);
}

void DirectReader::ReadCurrent(std::int64_t firstId, std::int64_t lastId, FloatGrid& rGrid) {
    rGrid.Reset(1, lastId - firstId + 1);
    sqlite3_bind_int64(m_pCurrent, 1, firstId);
    sqlite3_bind_int64(m_pCurrent, 2, lastId);
    while (sqlite3_step(m_pCurrent) == SQLITE_ROW) {
        rGrid.Set(0, sqlite3_column_int64(m_pCurrent, 0) - firstId,
                  static_cast<float>(sqlite3_column_double(m_pCurrent, 1)));
    }
    sqlite3_reset(m_pCurrent);
}

DirectTree DirectReader::LoadTree() const {
    DirectTree tree;
    std::unordered_map<std::int64_t, std::size_t> byId;
    std::vector<std::pair<std::int64_t, std::int64_t>> parentAndPosition;
    sqlite3_stmt* pNodes = Prepare("SELECT id, parent, position, name FROM nodes");
    while (sqlite3_step(pNodes) == SQLITE_ROW) {
        // Nodes are linked by index, which stays valid while the vector grows. The scan promises
        // no order, so children are attached only after all nodes are known.
        byId.emplace(sqlite3_column_int64(pNodes, 0), tree.nodes.size());
        tree.nodes.push_back(
            {sqlite3_column_int64(pNodes, 0), reinterpret_cast<const char*>(sqlite3_column_text(pNodes, 3)), {}, {}});
        // A root gets parent -1, which sorts ahead of real ids and is recognised below by its
        // sign.
        parentAndPosition.emplace_back(
            sqlite3_column_type(pNodes, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(pNodes, 1),
            sqlite3_column_int64(pNodes, 2));
    }
    sqlite3_finalize(pNodes);
    // Siblings by position: order the indexes once, then hang each on its parent.
    std::vector<std::size_t> order(tree.nodes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return parentAndPosition[a] < parentAndPosition[b]; });
    for (std::size_t i : order) {
        if (parentAndPosition[i].first < 0) {
            tree.roots.push_back(i);
        } else {
            // Indexes arrive sorted by parent, then position, so appending keeps siblings in
            // order; at throws if the parent's id is unknown.
            tree.nodes[byId.at(parentAndPosition[i].first)].children.push_back(i);
        }
    }
    // Tags are stored in position order within their node, which the scan keeps.
    sqlite3_stmt* pTags = Prepare("SELECT node, name, value_type, step FROM tags");
    while (sqlite3_step(pTags) == SQLITE_ROW) {
        tree.nodes[byId.at(sqlite3_column_int64(pTags, 0))].tags.push_back(
            {reinterpret_cast<const char*>(sqlite3_column_text(pTags, 1)),
             reinterpret_cast<const char*>(sqlite3_column_text(pTags, 2)), sqlite3_column_int(pTags, 3) != 0});
        ++tree.numTags;
    }
    sqlite3_finalize(pTags);
    return tree;
}

}  // namespace bench
