// Parsing of the command line: long options ("--name value" or
// "--name=value"), flags, positional words, and "--" ending the options.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelbo2cli {

struct OptionRule {
    OptionRule(std::string optionName, bool hasValue, std::string valueName = {}, std::string helpText = {},
               std::string aliasFor = {})
        : name(std::move(optionName)), takesValue(hasValue), value(std::move(valueName)), help(std::move(helpText)),
          aliasOf(std::move(aliasFor)) {}

    std::string name;  // with its dashes: "--start", "-h"
    bool takesValue;
    std::string value;  // what the help calls its value: "T", "N"
    std::string help;   // one or more lines for the help; empty for an alias
    std::string aliasOf;  // for another spelling: the option it stands for, under whose name it is stored
};

struct ParsedArgs {
    std::map<std::string, std::string> options;  // a flag maps to ""
    std::vector<std::string> positionals;
    std::size_t consumed = 0;  // words read, for a parse that stops at a positional

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> Get(const std::string& name) const;
};

// Parses `words` against `rules`.  An option not in `rules`, a value option
// without its value, a value given to a flag or a value option given twice
// (under any of its spellings) throws UsageError.  An alias is stored under
// the name of the option it stands for.  With `stopAtPositional` the parse ends before the first
// positional word, leaving it and the rest unread.
ParsedArgs ParseArgs(const std::vector<std::string>& words, const std::vector<OptionRule>& rules,
                     bool stopAtPositional = false);

// The help lines for the options, aliases beside the option they stand for:
// "  --start T, --from T  the first point...".
std::string OptionHelp(const std::vector<OptionRule>& rules);

// A positive whole number no larger than `maximum`, for options like --count.
unsigned int ParseCount(const std::string& text, const std::string& what, unsigned int maximum);

}  // namespace kelbo2cli
