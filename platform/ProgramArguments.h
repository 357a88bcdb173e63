// A program's arguments in UTF-8, on every platform.  On Windows the narrow
// argv is in the ANSI code page, which cannot hold every path or text, so the
// arguments come from the program's UTF-16 command line instead, split by the
// system's own rules.
#pragma once

#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "platform/windows/WideText.h"
#endif

namespace platform {

// The arguments after the program's name.
inline std::vector<std::string> ProgramArguments(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> words;
        for (int i = 1; i < count; ++i) words.push_back(Narrow(wide[i]));
        LocalFree(wide);
        return words;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace platform
