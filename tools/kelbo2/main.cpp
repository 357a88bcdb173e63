#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "platform/windows/WideText.h"
#endif

#include "tools/kelbo2/Program.h"

namespace {

// The command's words in UTF-8.  On Windows the narrow argv is in the ANSI
// code page, which cannot hold every path, so the words come from the
// program's UTF-16 command line instead.
std::vector<std::string> CommandWords(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> words;
        for (int i = 1; i < count; ++i) words.push_back(platform::Narrow(wide[i]));
        LocalFree(wide);
        return words;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return kelbo2cli::RunProgram(CommandWords(argc, argv), std::cout, std::cerr);
}
