/*
 * Holds one path in static storage and, while armed, lets a signal handler unlink it before the
 * signal is raised again. RemoveOnSignal starts by calling KeepOnSignal, so a second call replaces
 * the first and g_previous does not end up holding this file's own handler.
 */
#include "tools/kelbo2/SignalCleanup.h"

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>

#include <cstring>
#endif

namespace kelbo2cli {

#if defined(_WIN32)

void RemoveOnSignal(const std::string&) {}
void KeepOnSignal() {}

#else

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

char g_path[4096];
volatile sig_atomic_t g_armed = 0;
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];

extern "C" void RemoveAndReraise(int signal) {
    if (g_armed != 0) unlink(g_path);
    // SA_RESETHAND has put back the default action, and SA_NODEFER lets the
    // signal through at once.
    raise(signal);
}

}  // namespace

void RemoveOnSignal(const std::string& path) {
    KeepOnSignal();
    // The terminating zero needs room too; a longer path leaves everything disarmed.
    if (path.size() >= sizeof g_path) return;
    std::memcpy(g_path, path.c_str(), path.size() + 1);
    // Set after the path is complete and before a handler is installed, so the handler cannot meet
    // a half-copied path.
    g_armed = 1;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveAndReraise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        g_installed[i] = sigaction(kSignals[i], &action, &g_previous[i]) == 0;
    }
}

void KeepOnSignal() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (g_installed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
        // Cleared so that a repeated call does not restore an outdated action.
        g_installed[i] = false;
    }
    g_armed = 0;
}

#endif

}  // namespace kelbo2cli
