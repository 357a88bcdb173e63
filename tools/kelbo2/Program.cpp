#include "tools/kelbo2/Program.h"

#include <new>
#include <sstream>
#include <stdexcept>

#include "tools/kelbo2/Commands.h"
#include "tools/kelbo2/Errors.h"

namespace kelbo2cli {

namespace {

struct Invocation {
    const Command* command = nullptr;  // null: global help
    ParsedArgs args;                   // global and command options together
};

// Global options may come before the command; after it they mix with the
// command's own options.
// The command is stored as soon as it is known, so that a usage error after
// it can point to the command's own help.
void ParseInvocation(const std::vector<std::string>& words, Invocation& invocation) {
    const ParsedArgs leading = ParseArgs(words, GlobalOptions(), true);
    std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(leading.consumed), words.end());
    if (rest.empty()) {
        if (leading.Has("--help") || leading.Has("--version")) {
            invocation.args = leading;
            return;
        }
        throw UsageError("no command given");
    }
    std::string name = rest.front();
    rest.erase(rest.begin());
    if (name == "help") {
        // "kelbo2 help" and "kelbo2 help COMMAND" are the same as --help.
        if (rest.size() > 1) throw UsageError("help takes at most one command name");
        if (rest.empty()) return;
        name = rest.front();
        rest.assign({"--help"});
    }
    invocation.command = FindCommand(name);
    if (invocation.command == nullptr) throw UsageError("unknown command '" + name + "'");
    std::vector<OptionRule> rules = GlobalOptions();
    rules.insert(rules.end(), invocation.command->options.begin(), invocation.command->options.end());
    invocation.args = ParseArgs(rest, rules);
    for (const auto& [option, value] : leading.options) {
        if (!invocation.args.options.emplace(option, value).second && !value.empty())
            throw UsageError(option + " is given twice");
    }
}

int Execute(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    // The context closes the connection and ends the plug-in session when the
    // command is done, also when it fails.
    CommandContext context(invocation.args, out, err);
    try {
        if (invocation.args.Has("--version")) return ShowVersion(context);
        return invocation.command->run(context, invocation.args);
    } catch (const StatusError& e) {
        throw std::runtime_error(context.Explain(e));
    }
}

void Report(std::ostream& err, const std::string& message) {
    std::istringstream lines(message);
    std::string line;
    while (std::getline(lines, line)) err << "kelbo2: " << line << '\n';
}

}  // namespace

int RunProgram(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    Invocation invocation;
    const Command*& command = invocation.command;
    try {
        ParseInvocation(words, invocation);
        const bool version = invocation.args.Has("--version");
        if (command == nullptr && !version) {
            out << GlobalHelp();
            return kExitOk;
        }
        if (command != nullptr && invocation.args.Has("--help")) {
            out << CommandHelp(*command);
            return kExitOk;
        }
        const int code = Execute(invocation, out, err);
        out.flush();
        return code;
    } catch (const UsageError& e) {
        Report(err, e.what());
        err << "Try 'kelbo2 " << (command ? command->name + " " : std::string()) << "--help'.\n";
        return kExitUsage;
    } catch (const NotFoundError& e) {
        Report(err, e.what());
        return kExitNotFound;
    } catch (const std::bad_alloc&) {
        Report(err, "out of memory");
        return kExitFailure;
    } catch (const std::exception& e) {
        Report(err, e.what());
        return kExitFailure;
    } catch (...) {
        Report(err, "unexpected failure");
        return kExitFailure;
    }
}

}  // namespace kelbo2cli
