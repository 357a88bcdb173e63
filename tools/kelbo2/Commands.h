// The commands of kelbo2 and what each needs to run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/kelbo2/Arguments.h"
#include "tools/kelbo2/CommandContext.h"

namespace kelbo2cli {

struct Command {
    std::string name;
    std::string usage;    // the synopsis after "kelbo2 "
    std::string summary;  // one line for the global help
    std::string details;  // the rest of the command's help
    std::vector<OptionRule> options;
    int (*run)(CommandContext& context, const ParsedArgs& args);
};

// The families of commands, each defined in a file of its own.
std::vector<Command> TreeCommands();
std::vector<Command> ReadCommands();   // current, history
std::vector<Command> BatchCommands();  // batches, batch, discrete
std::vector<Command> IdentityCommands();
std::vector<Command> CheckCommands();

// --version: the tool's version and the plug-in's identity.
int ShowVersion(CommandContext& context);

// Every command, in the order the help lists them.
const std::vector<Command>& AllCommands();
const Command* FindCommand(const std::string& name);

// The options every command accepts, and the help texts.
const std::vector<OptionRule>& GlobalOptions();
std::string GlobalHelp();
std::string CommandHelp(const Command& command);

}  // namespace kelbo2cli
