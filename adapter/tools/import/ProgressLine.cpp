/*
 * Draws and wipes one progress line on standard error. The constructor notes whether descriptor 2
 * is a terminal and starts the clock, Show redraws the line when it is due, and Finish wipes it;
 * the destructor calls Finish too, so leaving by an exception also clears the line.
 */
#include "adapter/tools/import/ProgressLine.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define KELBO_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define KELBO_ISATTY(fd) isatty(fd)
#endif

namespace import {

ProgressLine::ProgressLine()
    : m_terminal(KELBO_ISATTY(2) != 0), m_started(std::chrono::steady_clock::now()), m_last(m_started) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Show(const std::string& what, std::size_t done, std::size_t total) {
    if (!m_terminal) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_started < std::chrono::seconds(1) || now - m_last < std::chrono::milliseconds(200)) return;
    m_last = now;
    const double seconds = std::chrono::duration<double>(now - m_started).count();
    // Without a total the share stays 0 instead of dividing by zero; 1 of 3 is cut to 33.
    const int percent = total > 0 ? static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total)) : 0;
    std::fprintf(stderr, "\r\033[Kkelbo-import: %s %3d%% (%.0f s)", what.c_str(), percent, seconds);
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::Finish() {
    if (!m_shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}

}  // namespace import
