#include <windows.h>

#include "WideText.h"
#include "platform/Platform.h"

namespace platform {

namespace {

// Quotes one argument so that the C runtime's and CommandLineToArgvW's parsing
// give it back unchanged: backslashes are literal except before a quote, where
// each must be doubled, and a quote inside is escaped by a backslash.
void AppendQuotedArgument(std::wstring& line, const std::wstring& argument) {
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line.push_back(c);
    }
    // Backslashes before the closing quote are doubled too.
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

}  // namespace

bool StartProcess(const std::string& programPath, const std::string& argument, std::string* pError) {
    const std::wstring program = Widen(programPath);
    // The program name is parsed without escapes, and a Windows path cannot
    // hold a quote, so plain quotes around it suffice.
    std::wstring line = L"\"" + program + L"\" ";
    AppendQuotedArgument(line, Widen(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program is named exactly; no shell, no search.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        if (pError) *pError = LastErrorText();
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace platform
