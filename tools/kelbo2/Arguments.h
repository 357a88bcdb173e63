// Parsing of the command line: long options ("--name value" or
// "--name=value"), flags, positional words, and "--" ending the options.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelbo2cli {

struct OptionRule {
    std::string name;  // with its dashes: "--start", "-h"
    bool takesValue;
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
// throws UsageError.  With `stopAtPositional` the parse ends before the first
// positional word, leaving it and the rest unread.
ParsedArgs ParseArgs(const std::vector<std::string>& words, const std::vector<OptionRule>& rules,
                     bool stopAtPositional = false);

// A positive whole number no larger than `maximum`, for options like --count.
unsigned int ParseCount(const std::string& text, const std::string& what, unsigned int maximum);

}  // namespace kelbo2cli
