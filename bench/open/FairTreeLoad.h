// What a direct program must read of a historian file's tree before it can
// find a tag by its path and read its values: every node's id, parent,
// position and name, and every tag's id, node, position, name, value type
// and interpolation, with siblings and a node's tags in position order.
// SQLite is opened as the module opens it (read-only, without its mutex),
// and the whole tree is read in one transaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace openbench {

enum class ValueType : std::uint8_t { Float, Double, String, Integer };

struct FairTag {
    std::int64_t id = 0;
    std::int64_t position = 0;
    std::string name;
    ValueType type = ValueType::Double;
    bool step = false;
};

struct FairNode {
    std::int64_t id = 0;
    std::int64_t position = 0;
    std::string name;
    std::vector<std::size_t> children;  // indexes into FairTree::nodes
    std::vector<FairTag> tags;
};

struct FairTree {
    std::vector<FairNode> nodes;
    std::vector<std::size_t> roots;
    std::size_t numTags = 0;
};

// Throws std::runtime_error when the file cannot be read.
FairTree LoadFairTree(const std::string& path);

}  // namespace openbench
