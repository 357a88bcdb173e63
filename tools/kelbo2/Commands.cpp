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
    static const std::vector<OptionRule> options = {
        {"--plugin", true, "PATH",
         "the plug-in file, or the folder that holds it\n"
         "(default: OrvidAccess.Kelbo in ../plugin/ from\n"
         "this program's directory, as built, or else in\n"
         "../lib/orvid-kelbo/, as installed)"},
        {"--config", true, "STRING", "the connection's configuration string"},
        {"--database", true, "FILE", "shorthand for --config Database=FILE"},
        {"--plant", true, "NAME",
         "the configuration of section [NAME] in\n"
         "${XDG_CONFIG_HOME:-$HOME/.config}/kelbo2/plants.conf\n"
         "(%APPDATA%\\kelbo2\\plants.conf on Windows)"},
        {"--csv", false, "",
         "write CSV instead of an aligned table: RFC 4180,\n"
         "so every line ends in CR LF, on every platform"},
        {"--json", false, "",
         "write one JSON document: an array of an object per\n"
         "row, numbers as numbers, nulls as null, times as\n"
         "ISO text"},
        {"--tz", true, "ZONE",
         "show times in the IANA zone ZONE (Europe/Zurich),\n"
         "with their offset, instead of in UTC"},
        {"--version", false, "", "show the version of kelbo2 and the plug-in's identity"},
        {"--help", false, "", "show this help, or a command's help after the command"},
        {"-h", false, "", "", "--help"},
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
        "Options (accepted before or after the command):\n" +
        OptionHelp(GlobalOptions()) +
        "\n"
        "Without --config, --database or --plant, the configuration string in the\n"
        "environment variable KELBO2_CONFIG is used.\n"
        "\n"
        "Commands:\n";
    for (const Command& command : AllCommands()) {
        text += "  kelbo2 " + command.usage + "\n      " + command.summary + "\n";
        // The command's options, indented under it.
        bool lineStart = true;
        for (const char c : OptionHelp(command.options)) {
            if (lineStart) text += "    ";
            text += c;
            lineStart = c == '\n';
        }
    }
    text +=
        "\n"
        "Tags and nodes are named by path, Area/Unit/Tag; a '/' or '\\' inside a name\n"
        "is written \\/ or \\\\.  A time T is ISO 8601 with a zone, 2026-11-30T12:00:00Z\n"
        "or 2026-11-30 13:00+01:00, or now, now-1d, now+2h (the machine's clock); a\n"
        "duration S is seconds, or a number with a unit s, min or m, h, d or w (90s,\n"
        "30min, 1.5h).  A missing time shows as -.\n"
        "\n"
        "Exit codes: 0 done, 1 a call failed, 2 a path names nothing, 64 bad usage.\n";
    return text;
}

std::string CommandHelp(const Command& command) {
    std::string summary = command.summary;
    if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    std::string text = "Usage: kelbo2 [OPTIONS] " + command.usage + "\n\n" + summary + ".\n\n" + command.details;
    if (!command.options.empty()) text += "\nOptions:\n" + OptionHelp(command.options);
    return text + "\nOptions of every command:\n" + OptionHelp(GlobalOptions());
}

}  // namespace kelbo2cli
