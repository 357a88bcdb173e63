// The reference: the obvious direct program over libsqlite3, reading the same
// historian file as the plug-in and computing the same values.  It opens the
// file as the access library does (read-only, without SQLite's own mutex) and
// reads in one transaction per read, with statements prepared once; a
// historical read walks each tag's samples once in time order, with the same
// step and linear rules as the access library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

// Values by row (observation) and column (tag), as the plug-in hands them
// out: a float where a cell holds one, nothing elsewhere.
struct FloatGrid {
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    std::vector<float> values;
    std::vector<unsigned char> present;

    void Reset(std::int64_t numRows, std::int64_t numColumns);
    void Set(std::int64_t row, std::int64_t column, float value) {
        values[static_cast<std::size_t>(row * columns + column)] = value;
        present[static_cast<std::size_t>(row * columns + column)] = 1;
    }
    // What a host does with a result: every cell looked at once; the sum of
    // the values, so that the walk cannot be left out.
    double Walk() const;
    // Frees the cells, as a host frees a result it is done with.
    void Release();
};

// Where two grids differ, bit for bit; empty when they are the same.
std::string FirstDifference(const FloatGrid& a, const FloatGrid& b);

// A tag as the reference knows it.
struct DirectTag {
    std::int64_t id = 0;
    bool isFloat = false;
    bool step = false;
};

// The tree as a direct program holds it to read values later: every node and
// tag with its id, name and position, each node's parent and children, and
// each tag's type.
struct DirectTree {
    enum class ValueType : unsigned char { Float, Double, Integer, String, Other };
    struct TagRecord {
        std::int64_t id = 0;
        std::int64_t position = 0;
        std::string name;
        ValueType type = ValueType::Other;
        bool step = false;
    };
    struct NodeRecord {
        std::int64_t id = 0;
        std::int64_t position = 0;
        std::size_t parent = kNoParent;
        std::string name;
        std::vector<std::size_t> children;  // in position order
        std::vector<TagRecord> tags;        // in position order
    };
    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    std::vector<NodeRecord> nodes;
    std::vector<std::size_t> roots;  // in position order
    std::int64_t numTags = 0;
};

class DirectReader {
public:
    explicit DirectReader(const std::string& path);
    ~DirectReader();
    DirectReader(const DirectReader&) = delete;
    DirectReader& operator=(const DirectReader&) = delete;

    // The tags of the named top-level node, in position order.
    std::vector<DirectTag> TagsOf(const std::string& nodeName) const;

    void ReadHistorical(const std::vector<DirectTag>& tags, std::int64_t startSeconds, std::int64_t intervalSeconds,
                        std::int64_t count, FloatGrid& rGrid);
    // The same with the start and the spacing in ticks of 100 ns since 1970.
    void ReadHistoricalTicks(const std::vector<DirectTag>& tags, std::int64_t startTicks, std::int64_t intervalTicks,
                             std::int64_t count, FloatGrid& rGrid);
    // The newest value of the tags with ids firstId, firstId + 1, ... lastId,
    // by one statement; column i of row 0 is tag firstId + i.
    void ReadCurrent(std::int64_t firstId, std::int64_t lastId, FloatGrid& rGrid);
    // Reads the whole tree with one plain scan of each table.
    DirectTree LoadTree() const;

private:
    void FillTag(const DirectTag& tag, std::int64_t column, std::int64_t startTicks, std::int64_t intervalTicks,
                 FloatGrid& rGrid);
    sqlite3_stmt* Prepare(const char* sql) const;
    void Run(sqlite3_stmt* pStatement) const;

    sqlite3* m_pDatabase = nullptr;
    sqlite3_stmt* m_pBegin = nullptr;
    sqlite3_stmt* m_pCommit = nullptr;
    sqlite3_stmt* m_pAtOrBefore = nullptr;
    sqlite3_stmt* m_pAfter = nullptr;
    sqlite3_stmt* m_pCurrent = nullptr;
};

}  // namespace bench
