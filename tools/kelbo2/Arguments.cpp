/*
 * Splits a list of words into options and positional words in one pass from left to right,
 * checking each option against the caller's rules. Errors leave as UsageError, so a caller never
 * sees a half-filled result. The consumed count lets a caller parse leading options first and hand
 * the remaining words to a second parse with other rules.
 */
#include "tools/kelbo2/Arguments.h"

#include <algorithm>

#include "tools/kelbo2/Errors.h"

namespace kelbo2cli {

namespace {

// The result points into rules and holds only while that vector is unchanged; null means there is
// no such option.
const OptionRule* FindRule(const std::vector<OptionRule>& rules, const std::string& name) {
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return s.name == name; });
    return it == rules.end() ? nullptr : &*it;
}

bool IsOptionWord(const std::string& word) {
    // A lone "-" is an ordinary word, as is anything not starting with a dash.
    return word.size() > 1 && word[0] == '-';
}

}  // namespace

// An absent option gives nullopt, while a flag that was given yields an empty string.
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
                // Counts the "--" as read, so the caller's remaining words start after it.
                ++i;
                break;
            }
            parsed.positionals.insert(parsed.positionals.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      words.end());
            i = words.size();
            break;
        }
        if (!IsOptionWord(word)) {
            // Leaves i on the positional word, so consumed does not include it.
            if (stopAtPositional) break;
            parsed.positionals.push_back(word);
            continue;
        }
        const auto equals = word.find('=');
        // Only the first '=' splits, so "--from=a=b" gives "--from" and "a=b". Without one, equals
        // is npos and substr returns the whole word.
        const std::string name = word.substr(0, equals);
        const OptionRule* rule = FindRule(rules, name);
        if (rule == nullptr) throw UsageError("unknown option " + name);
        std::string value;
        if (rule->takesValue) {
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < words.size()) {
                // The next word is taken as it is, even if it starts with a dash.
                value = words[++i];
            } else {
                throw UsageError(name + " needs a value");
            }
            // Only options with a value are checked; repeating a flag is harmless.
            if (parsed.Has(name)) throw UsageError(name + " is given twice");
        } else if (equals != std::string::npos) {
            throw UsageError(name + " takes no value");
        }
        parsed.options[name] = value;
    }
    parsed.consumed = i;
    return parsed;
}

unsigned int ParseCount(const std::string& text, const std::string& what, unsigned int maximum) {
    unsigned long long value = 0;
    // Ten digits hold the largest 32-bit number, 4294967295, and ten nines still fit value, so it
    // cannot overflow before the comparison with maximum. Leading zeros count towards the length.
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
