/*
 * Turns the words of a command line into options and positional words by a table of rules, and
 * renders the same table as help text. ParseArgs stores an option under one name whichever
 * spelling was typed, so callers look up just that name. Words that break a rule end in
 * UsageError, whose text names the option or value concerned.
 */
#include "tools/kelbo2/Arguments.h"

#include <algorithm>

#include "tools/kelbo2/Errors.h"

namespace kelbo2cli {

namespace {

// The pointer leads into `rules`, so it holds only while that vector lives unchanged. Null means
// that no rule has this name.
const OptionRule* FindRule(const std::vector<OptionRule>& rules, const std::string& name) {
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return s.name == name; });
    return it == rules.end() ? nullptr : &*it;
}

bool IsOptionWord(const std::string& word) {
    // A lone "-" is an ordinary word, as is anything not starting with a dash.
    return word.size() > 1 && word[0] == '-';
}

}  // namespace

std::optional<std::string> ParsedArgs::Get(const std::string& name) const {
    const auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

ParsedArgs ParseArgs(const std::vector<std::string>& words, const std::vector<OptionRule>& rules,
                     bool stopAtPositional) {
    ParsedArgs parsed;
    std::size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            if (stopAtPositional) {
                // Steps past the "--" so that `consumed` counts it and the caller goes on at the
                // word after it.
                ++i;
                break;
            }
            parsed.positionals.insert(parsed.positionals.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      words.end());
            // The rest has been taken as positionals, so `consumed` must cover every word.
            i = words.size();
            break;
        }
        if (!IsOptionWord(word)) {
            if (stopAtPositional) break;
            parsed.positionals.push_back(word);
            continue;
        }
        const auto equals = word.find('=');
        // Without an "=", `equals` is npos and substr takes the whole word; "--end=5" gives the
        // name "--end".
        const std::string name = word.substr(0, equals);
        const OptionRule* rule = FindRule(rules, name);
        if (rule == nullptr) throw UsageError("unknown option " + name);
        const std::string stored = rule->aliasOf.empty() ? name : rule->aliasOf;
        std::string value;
        if (rule->takesValue) {
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < words.size()) {
                // The next word is taken whatever it looks like, so a value may begin with a dash:
                // "--end -5" stores "-5".
                value = words[++i];
            } else {
                throw UsageError(name + " needs a value");
            }
            // Both spellings share one key, so "--start 1 --from 2" is caught here. Flags skip
            // this check and may be repeated.
            if (parsed.Has(stored)) {
                throw UsageError(stored == name ? name + " is given twice"
                                                : name + " is given twice (it is another name for " + stored + ")");
            }
        } else if (equals != std::string::npos) {
            throw UsageError(name + " takes no value");
        }
        parsed.options[stored] = value;
    }
    parsed.consumed = i;
    return parsed;
}

std::string OptionHelp(const std::vector<OptionRule>& rules) {
    std::vector<std::pair<std::string, const OptionRule*>> lines;
    for (const OptionRule& rule : rules) {
        if (!rule.aliasOf.empty() || rule.help.empty()) continue;
        const auto spelled = [](const OptionRule& r) { return r.value.empty() ? r.name : r.name + " " + r.value; };
        std::string names = spelled(rule);
        for (const OptionRule& alias : rules) {
            if (alias.aliasOf == rule.name) names += ", " + spelled(alias);
        }
        lines.emplace_back(names, &rule);
    }
    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.first.size());
    // One long entry must not push every description to the right. Names over 20 characters get a
    // line of their own, and their help starts on the next.
    width = std::min<std::size_t>(width, 20);
    std::string text;
    for (const auto& [names, rule] : lines) {
        std::string indent(width + 4, ' ');
        std::string first = "  " + names;
        if (names.size() > width) {
            text += first + "\n" + indent;
        } else {
            text += first + std::string(width - names.size() + 2, ' ');
        }
        for (const char c : rule->help) {
            text += c;
            if (c == '\n') text += indent;
        }
        text += "\n";
    }
    return text;
}

unsigned int ParseCount(const std::string& text, const std::string& what, unsigned int maximum) {
    unsigned long long value = 0;
    // Ten digits hold any unsigned int, and the largest ten-digit number, 9999999999, cannot
    // overflow `value`. Leading zeros pass: "007" is 7.
    bool valid = !text.empty() && text.size() <= 10;
    for (char c : text) {
        if (c < '0' || c > '9') valid = false;
        if (valid) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (!valid || value == 0 || value > maximum)
        throw UsageError(what + ": '" + text + "' is not a whole number from 1 to " + std::to_string(maximum));
    return static_cast<unsigned int>(value);
}

}  // namespace kelbo2cli
