#include <windows.h>

#include "platform/windows/CommandLine.h"
#include "platform/windows/ProcessStart.h"
#include "platform/windows/WideText.h"
#include "platform/Platform.h"

namespace platform {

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
    if (!StartProcessRetrying(program.c_str(), line.data(), FALSE, 0, nullptr, nullptr, &startup, &process)) {
        if (pError) *pError = LastErrorText();
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace platform
