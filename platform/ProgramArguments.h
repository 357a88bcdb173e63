// A program's arguments in UTF-8, on every platform.  On Windows the narrow
// argv is in the ANSI code page, which cannot hold every path or text, so the
// arguments come from the program's UTF-16 command line instead, split by the
// system's own rules.  And its standard input, as the bytes it holds.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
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

// Everything on standard input up to its end, byte for byte: on Windows not
// in text mode, which would drop carriage returns and stop at a Ctrl-Z.
inline std::string ReadStandardInput() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::string bytes;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, got);
    return bytes;
}

}  // namespace platform
