// check: the plug-in folder as a host finds it, and whether the configuration
// opens through it.
#include "tools/kelbo2/Commands.h"
#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/Handles.h"
#include "tools/kelbo2/NodeTree.h"
#include "tools/kelbo2/PluginFolder.h"
#include "tools/kelbo2/Table.h"

namespace kelbo2cli {

namespace {

struct TreeCounts {
    unsigned long long nodes = 0;
    unsigned long long tags = 0;
};

// Walks the tree depth first and adds to `counts`; the level passed in is not counted itself, just
// what lies below it. Only the top call carries a connection, deeper ones carry a node. A
// connection with one node that has 3 tags and a child with 2 tags gives 2 nodes and 5 tags. The
// recursion goes as deep as the tree.
void CountTree(const Api& api, const TreeLevel& level, TreeCounts& counts) {
    const unsigned int uNodes = ChildNodeCount(api, level);
    for (unsigned int i = 0; i < uNodes; ++i) {
        kelbo2_node_struct* hNode = ChildNode(api, level, i);
        ++counts.nodes;
        counts.tags += TagCount(api, hNode);
        CountTree(api, TreeLevel{nullptr, hNode}, counts);
    }
}

// Collects one row per check and remembers whether any failed. One bad row settles the exit code;
// later good rows do not clear it.
class Checklist {
public:
    void Add(const std::string& item, bool good, const std::string& state, const std::string& details) {
        m_table.AddRow({item, state, details});
        m_bAllGood = m_bAllGood && good;
    }
    // The failure's lines as one cell: the call and its status, then the reasons.
    void AddFailure(const std::string& item, const std::string& message) {
        std::string details;
        // Line breaks become "; " so the message stays in one cell: a status line followed by a
        // log line reads "status; log line".
        for (char c : message) details += c == '\n' ? std::string("; ") : std::string(1, c);
        Add(item, false, "failed", details);
    }
    int Finish(CommandContext& context) const {
        m_table.Write(context.Out(), context.Format());
        return m_bAllGood ? kExitOk : kExitFailure;
    }

private:
    Table m_table{{"Check", "State", "Details"}};
    bool m_bAllGood = true;
};

// Looks at the files without using the plug-in's functions, so these rows appear even when the
// plug-in cannot be loaded. A problem adds a bad row and the checks go on, so one run shows them
// all.
void CheckFiles(const PluginFolder& folder, Checklist& checklist) {
    if (folder.Exists()) {
        checklist.Add("folder", true, "ok", folder.Directory());
    } else {
        checklist.Add("folder", false, "missing", folder.Directory() + ": there is no such folder");
    }
    for (const FolderFile& file : folder.Files()) {
        if (!file.present) {
            checklist.Add(file.name, false, "missing", file.role);
        } else if (!file.readProblem.empty()) {
            checklist.Add(file.name, false, "unreadable", file.role + ": " + file.readProblem);
        } else {
            checklist.Add(file.name, true, "present", file.role);
        }
    }
    // A missing module, one that is there but does not load, and one that loads are told apart in
    // this order; the name and boundary version are read only from a loaded one.
    const ModuleInfo module = folder.InspectModule();
    if (!module.present) {
        checklist.Add("module", false, "missing", "no access library module to inspect");
    } else if (!module.loaded) {
        checklist.Add("module", false, "failed", folder.DescribeProblem(module));
    } else {
        checklist.Add("module", true, "ok",
                      module.fullName + ", boundary version " + std::to_string(module.interfaceVersion));
    }
}

void CheckConnection(CommandContext& context, Checklist& checklist) {
    if (!context.HasConfiguration()) {
        // Added as good: checking a folder without a configuration must still be able to exit with
        // 0.
        checklist.Add("configuration", true, "skipped", "none given (--database FILE or --config STRING)");
        return;
    }
    try {
        const Api& api = context.Plugin();
        TreeCounts counts;
        // Counting visits the whole tree, so a failure while reading a node shows up here as well
        // as a failing open. The top level is given by the connection, with no node.
        CountTree(api, TreeLevel{context.Connection(), nullptr}, counts);
        checklist.Add("configuration", true, "ok",
                      "opens: " + std::to_string(counts.nodes) + " nodes, " + std::to_string(counts.tags) + " tags");
    } catch (const StatusError& e) {
        checklist.AddFailure("configuration", context.Explain(e));
    }
}

// Goes from the outside in: files, then loading and identity, then the configuration. Each stage
// needs the one before it to be worth trying, apart from the file checks, whose failures do not
// stop the run.
int RunCheck(CommandContext& context, const ParsedArgs& args) {
    if (!args.positionals.empty()) throw UsageError("check takes no arguments");
    const PluginFolder folder(context.PluginPath());
    Checklist checklist;
    CheckFiles(folder, checklist);
    try {
        const Api& api = context.Plugin();
        OwnedString identity(api);
        Check(api.getIdentity(identity.Out()), "kelbo2_getIdentity");
        checklist.Add("identity", true, "ok", CopyString(api, identity.Get()));
    } catch (const std::exception& e) {
        // Catches a failed load as well as a failed identity call. The connection check needs the
        // same plug-in, so the table ends here with the rows gathered so far.
        checklist.AddFailure("plug-in", e.what());
        return checklist.Finish(context);
    }
    CheckConnection(context, checklist);
    return checklist.Finish(context);
}

}  // namespace

std::vector<Command> CheckCommands() {
    return {{"check", "check", "check the plug-in folder and the configuration",
             "Reports the plug-in's folder as a host finds it: the folder itself, present\n"
             "or missing; each file that must lie beside the plug-in, present, missing or\n"
             "unreadable; the access library module's declared name and boundary version,\n"
             "or why it does not load (naming a library it needs that the system lacks);\n"
             "the plug-in's identity; and, when a configuration is given, whether it opens\n"
             "and how many nodes and tags its tree has.  Exits with 1 when anything is\n"
             "missing or fails.\n",
             {},
             RunCheck}};
}

}  // namespace kelbo2cli
