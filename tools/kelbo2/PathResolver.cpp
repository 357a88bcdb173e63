/*
 * Turns slash-separated paths into node and tag handles by descending one name at a time from the
 * top level. FindNode and FindTags split a path and let Walk follow its node names; for a tag, the
 * last name is then looked up among the tags of the node reached. NodesUnder and TagsOf keep the
 * lists they read in m_mapLevels, so paths that share a beginning reuse them. A miss travels up as
 * a reason string until a public method throws it as NotFoundError.
 */
#include "tools/kelbo2/PathResolver.h"

#include <algorithm>

#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/TextWidth.h"

namespace kelbo2cli {

namespace {

template <class Entries>
auto FindByName(const Entries& entries, const std::string& name) {
    return std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == name; });
}

// A key under which names that look alike but differ in their Unicode form
// meet: combining marks are dropped and the accented Latin letters of
// U+00C0 to U+00FF become their base letters, so that a decomposed "Fu\u0308"
// and a composed "F\u00FC" give the same key.  It only finds the name to show
// beside a miss; names still match code point by code point.
std::u32string LookalikeKey(const std::string& name) {
    // One character for each of the 64 code points, indexed by point - 0xC0; '.' marks a point
    // that has no base letter and stays as it is. For U+00FC the index is 60, which holds 'u'.
    static const char kBase[] = "AAAAAA.CEEEEIIII.NOOOOO..UUUUY..aaaaaa.ceeeeiiii.nooooo..uuuuy.y";
    std::u32string key;
    for (const std::int32_t point : CodePoints(name)) {
        if (point >= 0x0300 && point <= 0x036F) continue;
        if (point >= 0xC0 && point <= 0xFF && kBase[point - 0xC0] != '.') {
            key += static_cast<char32_t>(kBase[point - 0xC0]);
        } else {
            key += static_cast<char32_t>(point);
        }
    }
    return key;
}

// For a name that is not there: the one that looks the same but is written
// with other code points, told with both code point lists.
template <class Entries>
std::string LookalikeHint(const Entries& entries, const std::string& name) {
    const std::u32string key = LookalikeKey(name);
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& entry) { return LookalikeKey(entry.first) == key; });
    if (it == entries.end()) return {};
    return "; '" + it->first + "' there looks the same but is written with other code points (" +
           CodePointList(it->first) + ") than the name given (" + CodePointList(name) +
           "), as in another Unicode normalization form; names match code point by code point";
}

std::string Where(const std::vector<std::string>& names, std::size_t count) {
    if (count == 0) return "at the top level";
    return "in '" + FormatPath(std::vector<std::string>(names.begin(), names.begin() + count)) + "'";
}

}  // namespace

PathResolver::PathResolver(const Api& api, kelbo2_connection_struct* hConnection)
    : m_api(api), m_hConnection(hConnection) {}

const std::vector<std::pair<std::string, kelbo2_node_struct*>>& PathResolver::NodesUnder(
    kelbo2_node_struct* hParent) {
    // A null parent is the key of the top level. Adding to a std::map leaves its other elements in
    // place, so references returned earlier stay valid while deeper levels are read.
    Level& level = m_mapLevels[hParent];
    if (!level.nodes) {
        const TreeLevel where{m_hConnection, hParent};
        // The list is built aside and stored when complete, so an exception halfway leaves the
        // level unread, not half filled.
        std::vector<std::pair<std::string, kelbo2_node_struct*>> nodes;
        const unsigned int uCount = ChildNodeCount(m_api, where);
        for (unsigned int i = 0; i < uCount; ++i) {
            kelbo2_node_struct* hNode = ChildNode(m_api, where, i);
            nodes.emplace_back(NodeName(m_api, hNode), hNode);
        }
        level.nodes = std::move(nodes);
    }
    return *level.nodes;
}

const std::vector<std::pair<std::string, kelbo2_tag_struct*>>& PathResolver::TagsOf(kelbo2_node_struct* hNode) {
    Level& level = m_mapLevels[hNode];
    if (!level.tags) {
        std::vector<std::pair<std::string, kelbo2_tag_struct*>> tags;
        const unsigned int uCount = TagCount(m_api, hNode);
        for (unsigned int i = 0; i < uCount; ++i) {
            kelbo2_tag_struct* hTag = TagAt(m_api, hNode, i);
            tags.emplace_back(TagName(m_api, hTag), hTag);
        }
        level.tags = std::move(tags);
    }
    return *level.tags;
}

std::optional<kelbo2_node_struct*> PathResolver::Walk(const std::vector<std::string>& names, std::size_t count,
                                                      std::string& reason) {
    // With count 0 this null is returned as the top level, inside a filled optional; a miss is
    // nullopt instead.
    kelbo2_node_struct* hNode = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& nodes = NodesUnder(hNode);
        const auto it = FindByName(nodes, names[i]);
        if (it == nodes.end()) {
            // The slash hint below tests names.size(), not count, so it also covers the last node
            // name of a tag path. If node N has a tag 'A/B' and the path is N/A/B, the walk misses
            // 'A' at i = 1, and 2 < 3 adds the hint.
            reason = "no node '" + names[i] + "' " + Where(names, i) + LookalikeHint(nodes, names[i]);
            // A name may itself hold a slash, which a path must escape.
            if (i + 1 < names.size()) reason += " (a '/' inside a name is written \\/)";
            return std::nullopt;
        }
        hNode = it->second;
    }
    return hNode;
}

kelbo2_node_struct* PathResolver::FindNode(const std::string& path) {
    const std::vector<std::string> names = SplitPath(path);
    std::string reason;
    const auto hNode = Walk(names, names.size(), reason);
    if (!hNode) throw NotFoundError("'" + path + "' names no node: " + reason);
    return *hNode;
}

kelbo2_tag_struct* PathResolver::FindTag(const std::string& path, std::string& reason) {
    const std::vector<std::string> names = SplitPath(path);
    // One name alone would make Walk return the null top level, and TagsOf would then ask for the
    // tags of a null node.
    if (names.size() < 2) {
        reason = "a tag path names its node first, as in Area/Unit/Tag";
        return nullptr;
    }
    const auto hNode = Walk(names, names.size() - 1, reason);
    if (!hNode) return nullptr;
    const auto& tags = TagsOf(*hNode);
    const auto it = FindByName(tags, names.back());
    if (it == tags.end()) {
        reason = "no tag '" + names.back() + "' " + Where(names, names.size() - 1) + LookalikeHint(tags, names.back());
        return nullptr;
    }
    return it->second;
}

std::vector<kelbo2_tag_struct*> PathResolver::FindTags(const std::vector<std::string>& paths) {
    std::vector<kelbo2_tag_struct*> tags;
    std::string misses;
    for (const std::string& path : paths) {
        std::string reason;
        kelbo2_tag_struct* hTag = FindTag(path, reason);
        if (hTag == nullptr) {
            if (!misses.empty()) misses += "\n";
            misses += "'" + path + "' names no tag: " + reason;
        }
        // A miss puts a null here, but misses is then not empty and the throw below keeps the list
        // from being returned. Repeated paths give repeated handles, so results line up with paths
        // by index.
        tags.push_back(hTag);
    }
    if (!misses.empty()) throw NotFoundError(misses);
    return tags;
}

}  // namespace kelbo2cli
