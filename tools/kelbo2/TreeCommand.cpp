// tree: the node and tag tree, with the number of child nodes and tags of
// every node.
#include <climits>

#include "tools/kelbo2/Commands.h"
#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/NodeTree.h"
#include "tools/kelbo2/PathResolver.h"
#include "tools/kelbo2/Table.h"

namespace kelbo2cli {

namespace {

struct TreeListing {
    const Api& api;
    Table& table;
    bool fullPaths;
    unsigned int maxDepth;
    unsigned long long nodes = 0;
    unsigned long long tags = 0;
};

// The cell that names an entry: its full path in CSV and JSON, where rows
// must stand alone; its name indented by its depth in the table.
std::string NameCell(const TreeListing& listing, const std::vector<std::string>& names, unsigned int level) {
    if (listing.fullPaths) return FormatPath(names);
    return std::string(2 * (level - 1), ' ') + names.back();
}

// Lists one node and everything under it down to the depth limit; below the
// limit the nodes and tags are still counted for the totals.
// `level` counts from 1 for the first node listed.
void ListNode(TreeListing& listing, kelbo2_node_struct* hNode, std::vector<std::string>& names,
              unsigned int level) {
    const bool shown = level <= listing.maxDepth;
    const bool childrenShown = level < listing.maxDepth;
    const unsigned int uNodes = ChildNodeCount(listing.api, TreeLevel{nullptr, hNode});
    const unsigned int uTags = TagCount(listing.api, hNode);
    ++listing.nodes;
    listing.tags += uTags;
    if (shown) {
        listing.table.AddRow({NameCell(listing, names, level), "node", Field::Number(std::to_string(uNodes)),
                              Field::Number(std::to_string(uTags))});
    }
    if (childrenShown) {
        for (unsigned int i = 0; i < uTags; ++i) {
            names.push_back(TagName(listing.api, TagAt(listing.api, hNode, i)));
            listing.table.AddRow({NameCell(listing, names, level + 1), "tag"});
            names.pop_back();
        }
    }
    for (unsigned int i = 0; i < uNodes; ++i) {
        kelbo2_node_struct* hChild = ChildNode(listing.api, TreeLevel{nullptr, hNode}, i);
        // Names are fetched only for rows that are shown.
        names.push_back(childrenShown ? NodeName(listing.api, hChild) : std::string());
        ListNode(listing, hChild, names, level + 1);
        names.pop_back();
    }
}

int RunTree(CommandContext& context, const ParsedArgs& args) {
    if (args.positionals.size() > 1) throw UsageError("tree takes at most one node path");
    const auto depth = args.Get("--depth");
    const unsigned int maxDepth = depth ? ParseCount(*depth, "--depth", UINT_MAX) : UINT_MAX;
    kelbo2_connection_struct* hConnection = context.Connection();
    const Api& api = context.Plugin();
    const bool aligned = context.Format() == OutputFormat::Aligned;
    Table table({aligned ? "Name" : "Path", "Kind", "Nodes", "Tags"});
    table.SetAlign(2, Align::Right);
    table.SetAlign(3, Align::Right);
    TreeListing listing{api, table, !aligned, maxDepth};
    if (args.positionals.empty()) {
        const TreeLevel top{hConnection, nullptr};
        const unsigned int uCount = ChildNodeCount(api, top);
        for (unsigned int i = 0; i < uCount; ++i) {
            kelbo2_node_struct* hNode = ChildNode(api, top, i);
            std::vector<std::string> names{NodeName(api, hNode)};
            ListNode(listing, hNode, names, 1);
        }
    } else {
        PathResolver resolver(api, hConnection);
        kelbo2_node_struct* hNode = resolver.FindNode(args.positionals.front());
        // The listing starts at the node asked for, as if it stood at the top.
        std::vector<std::string> names = SplitPath(args.positionals.front());
        ListNode(listing, hNode, names, 1);
    }
    table.Write(context.Out(), context.Format());
    if (aligned) context.Out() << listing.nodes << " nodes, " << listing.tags << " tags\n";
    return kExitOk;
}

}  // namespace

std::vector<Command> TreeCommands() {
    return {{"tree", "tree [--depth N] [NODE]", "show the node and tag tree with counts",
             "Lists every node with the number of its child nodes and tags, and under it\n"
             "its tags, then its child nodes.  With NODE, only that node and what lies\n"
             "under it.  The table indents names by depth and ends with the totals; CSV\n"
             "and JSON give each node's and tag's full path instead.\n",
             {{"--depth", true, "N",
               "show N levels (1: the top-level nodes only); the\n"
               "totals still count everything"}},
             RunTree}};
}

}  // namespace kelbo2cli
