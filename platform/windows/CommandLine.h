// Building a Windows command line that the program's own parsing (the C
// runtime's, or CommandLineToArgvW) splits back into exactly the arguments
// given.
#pragma once

#include <string>

namespace platform {

// Appends one argument in quotes: backslashes are literal except before a
// quote, where each must be doubled, and a quote inside is escaped by a
// backslash; backslashes before the closing quote are doubled too.
inline void AppendQuotedArgument(std::wstring& line, const std::wstring& argument) {
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line.push_back(c);
    }
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

}  // namespace platform
