// identity: the plug-in's identity text.
#include "tools/kelbo2/Commands.h"
#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/Handles.h"
#include "tools/kelbo2/Table.h"

namespace kelbo2cli {

namespace {

std::string Identity(CommandContext& context) {
    const Api& api = context.Plugin();
    OwnedString identity(api);
    Check(api.getIdentity(identity.Out()), "kelbo2_getIdentity");
    return CopyString(api, identity.Get());
}

int RunIdentity(CommandContext& context, const ParsedArgs& args) {
    if (!args.positionals.empty()) throw UsageError("identity takes no arguments");
    const std::string text = Identity(context);
    if (context.Format() != OutputFormat::Aligned) {
        Table table({"Identity"});
        table.AddRow({text});
        table.Write(context.Out(), context.Format());
    } else {
        context.Out() << text << '\n';
    }
    return kExitOk;
}

}  // namespace

int ShowVersion(CommandContext& context) {
    // The tool's own line first, so that it shows even when the plug-in does
    // not load.
    context.Out() << "kelbo2 " << KELBO2_TOOL_VERSION << '\n' << std::flush;
    context.Out() << Identity(context) << '\n';
    return kExitOk;
}

std::vector<Command> IdentityCommands() {
    return {{"identity", "identity", "show the plug-in's identity text",
             "Shows the identity text of the loaded plug-in: its product text and build\n"
             "date and time.  Needs no connection.\n",
             {},
             RunIdentity}};
}

}  // namespace kelbo2cli
