// A value in quotes for libpq's keyword lists, where a backslash escapes: the
// tests write paths with spaces and letters beyond ASCII into them.
#pragma once

#include <string>

namespace pgtest {

inline std::string Quoted(const std::string& value) {
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

}  // namespace pgtest
