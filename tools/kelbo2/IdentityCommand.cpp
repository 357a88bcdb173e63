// identity: the plug-in's identity text.
#include "tools/kelbo2/Commands.h"
#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/Handles.h"
#include "tools/kelbo2/Table.h"

namespace kelbo2cli {

namespace {

int RunIdentity(CommandContext& context, const ParsedArgs& args) {
    // Tested before Plugin(), so a usage mistake is reported without loading anything.
    if (!args.positionals.empty()) throw UsageError("identity takes no arguments");
    const Api& api = context.Plugin();
    OwnedString identity(api);
    Check(api.getIdentity(identity.Out()), "kelbo2_getIdentity");
    // The text is a copy, so it does not depend on the handle, which the owner frees on return or
    // when a call throws.
    const std::string text = CopyString(api, identity.Get());
    // CSV needs the table for its header and quoting; otherwise the bare text is written without a
    // heading.
    if (context.Csv()) {
        Table table({"Identity"});
        table.AddRow({text});
        table.WriteCsv(context.Out());
    } else {
        context.Out() << text << '\n';
    }
    return kExitOk;
}

}  // namespace

std::vector<Command> IdentityCommands() {
    return {{"identity", "identity", "show the plug-in's identity text",
             "Shows the identity text of the loaded plug-in: its product text and build\n"
             "date and time.  Needs no connection.\n",
             {},
             RunIdentity}};
}

}  // namespace kelbo2cli
