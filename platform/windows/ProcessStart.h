// Starting a program on Windows.
#pragma once

#include <windows.h>

namespace platform {

// CreateProcessW, tried again when the new process died while it started:
// the system then answers ERROR_INTERNAL_ERROR and no program of ours has
// run.  Wine does that now and then for a process it starts under load (its
// loader could not set up the new process); a second start succeeds.  Any
// other failure is returned at once.
inline BOOL StartProcessRetrying(const wchar_t* program, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                                 void* environment, const wchar_t* directory, STARTUPINFOW* pStartup,
                                 PROCESS_INFORMATION* pProcess) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(program, commandLine, nullptr, nullptr, inheritHandles, flags, environment, directory,
                           pStartup, pProcess)) {
            return TRUE;
        }
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kAttempts) return FALSE;
        Sleep(static_cast<DWORD>(50 * attempt));
    }
}

}  // namespace platform
