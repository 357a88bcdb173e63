/*
 * Gives the connection's top level and the nodes below it one common interface, and converts
 * between names and paths. A TreeLevel with a null hNode stands for the top level; otherwise hNode
 * alone decides. SplitPath undoes FormatPath for a non-empty list of names, because EscapeName
 * marks the characters that SplitPath treats specially.
 */
#include "tools/kelbo2/NodeTree.h"

#include "tools/kelbo2/Handles.h"

namespace kelbo2cli {

unsigned int ChildNodeCount(const Api& api, const TreeLevel& level) {
    unsigned int uCount = 0;
    if (level.hNode == nullptr) {
        Check(api.connectionGetNumNodes(level.hConnection, &uCount), "kelbo2_connectionGetNumNodes");
    } else {
        Check(api.nodeGetNumNodes(level.hNode, &uCount), "kelbo2_nodeGetNumNodes");
    }
    return uCount;
}

kelbo2_node_struct* ChildNode(const Api& api, const TreeLevel& level, unsigned int uIndex) {
    // The child is returned as a plain handle; the owners in Handles.h cover only strings, vectors
    // and connections.
    kelbo2_node_struct* hChild = nullptr;
    if (level.hNode == nullptr) {
        Check(api.connectionGetNode(level.hConnection, uIndex, &hChild), "kelbo2_connectionGetNode");
    } else {
        Check(api.nodeGetNode(level.hNode, uIndex, &hChild), "kelbo2_nodeGetNode");
    }
    return hChild;
}

unsigned int TagCount(const Api& api, kelbo2_node_struct* hNode) {
    unsigned int uCount = 0;
    Check(api.nodeGetNumTags(hNode, &uCount), "kelbo2_nodeGetNumTags");
    return uCount;
}

kelbo2_tag_struct* TagAt(const Api& api, kelbo2_node_struct* hNode, unsigned int uIndex) {
    kelbo2_tag_struct* hTag = nullptr;
    Check(api.nodeGetTag(hNode, uIndex, &hTag), "kelbo2_nodeGetTag");
    return hTag;
}

std::string NodeName(const Api& api, kelbo2_node_struct* hNode) {
    OwnedString name(api);
    Check(api.nodeGetName(hNode, name.Out()), "kelbo2_nodeGetName");
    // The copy is made before the owner frees the handle at the end of the function.
    return CopyString(api, name.Get());
}

std::string TagName(const Api& api, kelbo2_tag_struct* hTag) {
    OwnedString name(api);
    Check(api.tagGetName(hTag, name.Out()), "kelbo2_tagGetName");
    return CopyString(api, name.Get());
}

std::string EscapeName(const std::string& name) {
    if (name.find_first_of("/\\") == std::string::npos) return name;
    std::string escaped;
    for (char c : name) {
        // The backslash is escaped as well, or a name ending in one would swallow the separator
        // after it.
        if (c == '/' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string FormatPath(const std::vector<std::string>& names) {
    std::string path;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) path += '/';
        // The names "Area" and "Pump/1" give Area/Pump\/1.
        path += EscapeName(names[i]);
    }
    return path;
}

std::vector<std::string> SplitPath(const std::string& path) {
    // Starting with one empty name means an empty path gives one empty name, not an empty list;
    // "a//b" likewise gives "a", "" and "b".
    std::vector<std::string> names(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The character after a backslash is taken as it is, and the increment keeps it from being
        // seen as a separator. A backslash at the very end has nothing to escape and stays in the
        // name.
        if (path[i] == '\\' && i + 1 < path.size()) {
            names.back() += path[++i];
        } else if (path[i] == '/') {
            names.emplace_back();
        } else {
            names.back() += path[i];
        }
    }
    return names;
}

}  // namespace kelbo2cli
