// Finds nodes and tags by path ("Area/Unit/Tag") by walking names down from
// the top level.  Where siblings share a name, the first one counts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/kelbo2/Api.h"
#include "tools/kelbo2/NodeTree.h"

namespace kelbo2cli {

class PathResolver {
public:
    PathResolver(const Api& api, kelbo2_connection_struct* hConnection);

    // Throws NotFoundError saying which name along the path is missing.
    kelbo2_node_struct* FindNode(const std::string& path);
    // The tags in the order of `paths`; every path that names no tag is
    // reported in one NotFoundError.
    std::vector<kelbo2_tag_struct*> FindTags(const std::vector<std::string>& paths);

private:
    // The names under one node (or the top level), each list read once from
    // the plug-in when first needed.
    struct Level {
        std::optional<std::vector<std::pair<std::string, kelbo2_node_struct*>>> nodes;
        std::optional<std::vector<std::pair<std::string, kelbo2_tag_struct*>>> tags;
    };

    const std::vector<std::pair<std::string, kelbo2_node_struct*>>& NodesUnder(kelbo2_node_struct* hParent);
    const std::vector<std::pair<std::string, kelbo2_tag_struct*>>& TagsOf(kelbo2_node_struct* hNode);
    // The node named by the first `count` names; on a miss, nullopt and the
    // reason in `reason`.
    std::optional<kelbo2_node_struct*> Walk(const std::vector<std::string>& names, std::size_t count,
                                            std::string& reason);
    kelbo2_tag_struct* FindTag(const std::string& path, std::string& reason);

    const Api& m_api;
    kelbo2_connection_struct* m_hConnection;
    std::map<kelbo2_node_struct*, Level> m_mapLevels;
};

}  // namespace kelbo2cli
