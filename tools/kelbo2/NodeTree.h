// Walking a connection's node and tag tree through the plug-in, and writing
// the paths that name its nodes and tags.
#pragma once

#include <string>
#include <vector>

#include "tools/kelbo2/Api.h"

namespace kelbo2cli {

// A node's place in the tree: its handle, or for the top level a null node
// with the connection.
struct TreeLevel {
    kelbo2_connection_struct* hConnection = nullptr;
    kelbo2_node_struct* hNode = nullptr;  // null: the connection's top-level nodes
};

unsigned int ChildNodeCount(const Api& api, const TreeLevel& level);
kelbo2_node_struct* ChildNode(const Api& api, const TreeLevel& level, unsigned int uIndex);
unsigned int TagCount(const Api& api, kelbo2_node_struct* hNode);
kelbo2_tag_struct* TagAt(const Api& api, kelbo2_node_struct* hNode, unsigned int uIndex);
std::string NodeName(const Api& api, kelbo2_node_struct* hNode);
std::string TagName(const Api& api, kelbo2_tag_struct* hTag);

// Paths join names with '/'; a '/' or '\' inside a name is written with a
// backslash before it, so that every path reads back as the names it was
// made of.
std::string EscapeName(const std::string& name);
std::string FormatPath(const std::vector<std::string>& names);
// The names of a path; a backslash takes the character after it literally.
std::vector<std::string> SplitPath(const std::string& path);

}  // namespace kelbo2cli
