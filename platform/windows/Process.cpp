#include <windows.h>

#include <memory>
#include <vector>

#include "platform/windows/CommandLine.h"
#include "platform/windows/ProcessStart.h"
#include "platform/windows/WideText.h"
#include "platform/Platform.h"

namespace platform {

namespace {

// Closes a handle when it goes out of scope.
struct HandleCloser {
    void operator()(void* handle) const noexcept {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// An inheritable copy of one of the host's standard handles, or none when
// the host has none (a program without a console).
Handle InheritableStandardHandle(DWORD which) {
    const HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return Handle();
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return Handle();
    }
    return Handle(copy);
}

// The read end of a pipe that already holds the whole text, its write end
// closed.  The pipe's buffer is made as large as the text and the write end
// does not wait, so the host never waits for the program to read.
Handle FilledPipe(const std::string& text) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const DWORD size = static_cast<DWORD>(text.size() < 4096 ? 4096 : text.size());
    if (text.size() > 0x7FFFFFFF || !CreatePipe(&read, &write, &inheritable, size)) return Handle();
    Handle hRead(read);
    const Handle hWrite(write);
    // Only the read end goes to the program.
    SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    DWORD noWait = PIPE_NOWAIT;
    SetNamedPipeHandleState(write, &noWait, nullptr, nullptr);
    DWORD written = 0;
    if (!text.empty() && (!WriteFile(write, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
                          written != text.size())) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return Handle();
    }
    return hRead;
}

// Starts the program with the pipe as its standard input and the host's
// standard output and error, inheriting these three handles and no other.
BOOL StartWithInput(const std::wstring& program, std::wstring& rLine, HANDLE input, PROCESS_INFORMATION* pProcess) {
    const Handle hOutput = InheritableStandardHandle(STD_OUTPUT_HANDLE);
    const Handle hErrors = InheritableStandardHandle(STD_ERROR_HANDLE);
    std::vector<HANDLE> inherited{input};
    for (HANDLE handle : {hOutput.get(), hErrors.get()}) {
        if (handle != nullptr) inherited.push_back(handle);
    }
    SIZE_T bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
    std::vector<unsigned char> storage(bytes);
    auto* pAttributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(pAttributes, 1, 0, &bytes)) return FALSE;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = hOutput.get();
    startup.StartupInfo.hStdError = hErrors.get();
    startup.lpAttributeList = pAttributes;
    BOOL started = UpdateProcThreadAttribute(pAttributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                             inherited.size() * sizeof(HANDLE), nullptr, nullptr);
    if (started) {
        started = StartProcessRetrying(program.c_str(), rLine.data(), TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                       nullptr, &startup.StartupInfo, pProcess);
    }
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(pAttributes);
    SetLastError(error);
    return started;
}

}  // namespace

bool StartProcess(const std::string& programPath, const std::string& argument, const std::string* pStandardInput,
                  std::string* pError) {
    const std::wstring program = Widen(programPath);
    // The program name is parsed without escapes, and a Windows path cannot
    // hold a quote, so plain quotes around it suffice.
    std::wstring line = L"\"" + program + L"\" ";
    AppendQuotedArgument(line, Widen(argument));

    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    if (pStandardInput == nullptr) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // The program is named exactly; no shell, no search.
        started = StartProcessRetrying(program.c_str(), line.data(), FALSE, 0, nullptr, nullptr, &startup, &process);
    } else {
        const Handle hInput = FilledPipe(*pStandardInput);
        started = hInput && StartWithInput(program, line, hInput.get(), &process);
    }
    if (!started) {
        if (pError) *pError = LastErrorText();
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace platform
