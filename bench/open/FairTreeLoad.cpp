/*
 * Reads the nodes and tags tables into one FairTree whose nodes refer to each other by index. Rows
 * may come in any order, so all nodes are stored first, then linked to their parents and sorted
 * among siblings; tags follow, each placed in its node through a map from id to index. Both scans
 * run on one Connection inside one transaction, so they see the same state of the file.
 */
#include "bench/open/FairTreeLoad.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace openbench {

namespace {

class Connection {
public:
    explicit Connection(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_pDatabase, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            // The reason is copied before the close, since the message text belongs to the
            // connection. The close is needed here because a constructor that throws gets no
            // destructor call.
            const std::string reason = m_pDatabase ? sqlite3_errmsg(m_pDatabase) : "out of memory";
            sqlite3_close(m_pDatabase);
            throw std::runtime_error("cannot open " + path + ": " + reason);
        }
    }
    ~Connection() { sqlite3_close(m_pDatabase); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The caller owns the statement and must finalize it before the Connection goes, as
    // sqlite3_close refuses while statements remain.
    sqlite3_stmt* Prepare(const char* sql) const {
        sqlite3_stmt* pStatement = nullptr;
        if (sqlite3_prepare_v2(m_pDatabase, sql, -1, &pStatement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("cannot prepare ") + sql + ": " + sqlite3_errmsg(m_pDatabase));
        }
        return pStatement;
    }
    void Run(const char* sql) const {
        if (sqlite3_exec(m_pDatabase, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(m_pDatabase));
        }
    }

private:
    sqlite3* m_pDatabase = nullptr;
};

// Copies the text, because SQLite's pointer holds only until the next step or finalize. The length
// comes from SQLite, so a zero byte inside a name does not cut it short.
std::string Text(sqlite3_stmt* pStatement, int column) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(pStatement, column)),
                       static_cast<std::size_t>(sqlite3_column_bytes(pStatement, column)));
}

ValueType TypeOf(const unsigned char* pText) {
    const std::string_view name(reinterpret_cast<const char*>(pText));
    if (name == "float") return ValueType::Float;
    if (name == "double") return ValueType::Double;
    if (name == "string") return ValueType::String;
    if (name == "integer") return ValueType::Integer;
    throw std::runtime_error("unknown value type " + std::string(name));
}

}  // namespace

FairTree LoadFairTree(const std::string& path) {
    const Connection connection(path);
    connection.Run("BEGIN");
    FairTree tree;
    std::unordered_map<std::int64_t, std::size_t> byId;
    // Runs parallel to tree.nodes: parents[i] is the parent id of node i, with -1 standing for
    // NULL.
    std::vector<std::int64_t> parents;
    sqlite3_stmt* pNodes = connection.Prepare("SELECT id, parent, position, name FROM nodes");
    while (sqlite3_step(pNodes) == SQLITE_ROW) {
        // The size before the push_back is the index this node is about to get: the first row maps
        // to 0, the second to 1.
        byId.emplace(sqlite3_column_int64(pNodes, 0), tree.nodes.size());
        FairNode node;
        node.id = sqlite3_column_int64(pNodes, 0);
        node.position = sqlite3_column_int64(pNodes, 2);
        node.name = Text(pNodes, 3);
        tree.nodes.push_back(std::move(node));
        parents.push_back(sqlite3_column_type(pNodes, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(pNodes, 1));
    }
    sqlite3_finalize(pNodes);
    // Linking waits until every node is in byId, since a child's row may come before its parent's.
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        if (parents[i] < 0) {
            tree.roots.push_back(i);
        } else {
            tree.nodes[byId.at(parents[i])].children.push_back(i);
        }
    }
    // Only the index lists are sorted. The nodes stay where they are, so the indexes in byId
    // remain right for the tags below.
    auto byPosition = [&](std::size_t a, std::size_t b) { return tree.nodes[a].position < tree.nodes[b].position; };
    std::sort(tree.roots.begin(), tree.roots.end(), byPosition);
    for (FairNode& node : tree.nodes) std::sort(node.children.begin(), node.children.end(), byPosition);

    sqlite3_stmt* pTags = connection.Prepare("SELECT id, node, position, name, value_type, step FROM tags");
    while (sqlite3_step(pTags) == SQLITE_ROW) {
        FairTag tag;
        tag.id = sqlite3_column_int64(pTags, 0);
        tag.position = sqlite3_column_int64(pTags, 2);
        tag.name = Text(pTags, 3);
        tag.type = TypeOf(sqlite3_column_text(pTags, 4));
        tag.step = sqlite3_column_int(pTags, 5) != 0;
        tree.nodes[byId.at(sqlite3_column_int64(pTags, 1))].tags.push_back(std::move(tag));
        ++tree.numTags;
    }
    sqlite3_finalize(pTags);
    // The file may hold a node's tags in any order.
    auto tagOrder = [](const FairTag& a, const FairTag& b) { return a.position < b.position; };
    for (FairNode& node : tree.nodes) {
        // Tags that already arrive in order cost one linear pass and no moves of their strings.
        if (!std::is_sorted(node.tags.begin(), node.tags.end(), tagOrder)) {
            std::sort(node.tags.begin(), node.tags.end(), tagOrder);
        }
    }
    connection.Run("COMMIT");
    return tree;
}

}  // namespace openbench
