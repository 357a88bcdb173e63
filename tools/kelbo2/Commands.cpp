/*
 * Gathers the command families into one table and writes the help texts from it. FindCommand and
 * GlobalHelp read the same table, so a command that can be found is also listed, in the order of
 * the Append calls. The table lives until the program ends and is not changed after it is built,
 * which keeps the pointers from FindCommand valid.
 */
#include "tools/kelbo2/Commands.h"

#include <algorithm>
#include <cctype>

namespace kelbo2cli {

namespace {

void Append(std::vector<Command>& all, std::vector<Command> family) {
    for (Command& command : family) all.push_back(std::move(command));
}

}  // namespace

const std::vector<Command>& AllCommands() {
    // Built on the first call, and the lambda lets the finished vector be const. A new family must
    // be appended here to be found or listed.
    static const std::vector<Command> commands = [] {
        std::vector<Command> all;
        Append(all, TreeCommands());
        Append(all, ReadCommands());
        Append(all, BatchCommands());
        Append(all, IdentityCommands());
        Append(all, CheckCommands());
        return all;
    }();
    return commands;
}

const Command* FindCommand(const std::string& name) {
    const auto& commands = AllCommands();
    // The match is exact and case-sensitive; an unknown name gives null, which the caller must
    // test for.
    const auto it = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

const std::vector<OptionRule>& GlobalOptions() {
    // The flag is true for the options that the help shows with a value.
    static const std::vector<OptionRule> options = {
        {"--plugin", true}, {"--config", true}, {"--database", true},
        {"--csv", false},   {"--help", false},  {"-h", false},
    };
    return options;
}

std::string GlobalHelp() {
    std::string text =
        "Usage: kelbo2 [OPTIONS] COMMAND [ARGS...]\n"
        "\n"
        "Browses and reads process data through the OrvidAccess.Kelbo plug-in, loaded\n"
        "from its file as a host application loads it.\n"
        "\n"
        "Options (accepted before or after the command):\n"
        "  --plugin PATH      the plug-in file (default: OrvidAccess.Kelbo in\n"
        "                     ../plugin/ from this program's directory, as built,\n"
        "                     or else in ../lib/orvid-kelbo/, as installed)\n"
        "  --config STRING    the connection's configuration string\n"
        "  --database FILE    shorthand for --config Database=FILE\n"
        "  --csv              write CSV instead of an aligned table: RFC 4180, so\n"
        "                     every line ends in CR LF, on every platform\n"
        "  -h, --help         show this help, or a command's help after the command\n"
        "\n"
        "Commands:\n";
    for (const Command& command : AllCommands()) {
        std::string name = "  " + command.name;
        // Summaries start at column 14 with at least two blanks before them. "check" is 7
        // characters with its indent and is padded to 14; a name longer than ten letters pushes
        // its own summary to the right instead of being cut.
        name.resize(std::max<std::size_t>(name.size() + 2, 14), ' ');
        text += name + command.summary + "\n";
    }
    text +=
        "\n"
        "Tags and nodes are named by path, Area/Unit/Tag; a '/' or '\\' inside a name\n"
        "is written \\/ or \\\\.  Times are UTC in ISO 8601: 2026-11-30T12:00:00Z, or\n"
        "2026-11-30 for midnight; a missing time shows as -.\n"
        "\n"
        "Exit codes: 0 done, 1 a call failed, 2 a path names nothing, 64 bad usage.\n";
    return text;
}

std::string CommandHelp(const Command& command) {
    std::string summary = command.summary;
    // The empty test guards the access to the first character, and the cast is needed because
    // toupper is undefined for negative char values.
    if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    return "Usage: kelbo2 [OPTIONS] " + command.usage + "\n\n" + summary + ".\n\n" + command.details +
           "\nSee kelbo2 --help for the options every command takes.\n";
}

}  // namespace kelbo2cli
