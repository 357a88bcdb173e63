/*
 * Turns tag paths into ids by walking an already loaded tree, then fetches one newest value per id
 * from the file. All paths are resolved before the database is opened, so an unknown path throws
 * with no handle to release. One prepared statement serves the ids in turn, which keeps the
 * results in the order of the paths.
 */
#include "bench/open/FairFirstValues.h"

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

namespace openbench {

namespace {

// Never returns an empty list, so FindTagId may call back() on it: "" gives one empty name, and
// "A/B/" gives "A", "B", "".
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    for (std::size_t slash; (slash = path.find('/', begin)) != std::string::npos; begin = slash + 1) {
        names.push_back(path.substr(begin, slash - begin));
    }
    names.push_back(path.substr(begin));
    return names;
}

std::int64_t FindTagId(const FairTree& tree, const std::string& path) {
    const std::vector<std::string> names = Split(path);
    const std::vector<std::size_t>* pLevel = &tree.roots;
    const FairNode* pNode = nullptr;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        pNode = nullptr;
        for (const std::size_t index : *pLevel) {
            if (tree.nodes[index].name == names[i]) {
                pNode = &tree.nodes[index];
                break;
            }
        }
        if (pNode == nullptr) throw std::runtime_error("no node '" + names[i] + "' on the way to " + path);
        pLevel = &pNode->children;
    }
    // A path of a single name skips the walk and leaves pNode null, because tags hang only on
    // nodes; it ends in the throw below.
    if (pNode != nullptr) {
        for (const FairTag& tag : pNode->tags) {
            if (tag.name == names.back()) return tag.id;
        }
    }
    throw std::runtime_error("no tag " + path);
}

}  // namespace

std::vector<double> ReadFirstValues(const std::string& file, const FairTree& tree,
                                    const std::vector<std::string>& paths) {
    std::vector<std::int64_t> ids;
    ids.reserve(paths.size());
    for (const std::string& path : paths) ids.push_back(FindTagId(tree, path));

    sqlite3* pDatabase = nullptr;
    if (sqlite3_open_v2(file.c_str(), &pDatabase, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when the open fails, so it is closed here too.
        sqlite3_close(pDatabase);
        throw std::runtime_error("cannot open " + file);
    }
    sqlite3_stmt* pNewest = nullptr;
    if (sqlite3_prepare_v2(pDatabase, "SELECT value FROM samples WHERE tag = ?1 ORDER BY time DESC LIMIT 1", -1,
                           &pNewest, nullptr) != SQLITE_OK) {
        sqlite3_close(pDatabase);
        throw std::runtime_error("cannot read the samples of " + file);
    }
    std::vector<double> values;
    values.reserve(ids.size());
    for (const std::int64_t id : ids) {
        sqlite3_bind_int64(pNewest, 1, id);
        // A tag without a row still takes its slot, as NaN, so values[i] stays matched to
        // paths[i].
        values.push_back(sqlite3_step(pNewest) == SQLITE_ROW ? sqlite3_column_double(pNewest, 0) : std::nan(""));
        // SQLite refuses a new binding on a statement that has been stepped and not reset.
        sqlite3_reset(pNewest);
    }
    sqlite3_finalize(pNewest);
    sqlite3_close(pDatabase);
    return values;
}

}  // namespace openbench
