// A line on standard error that says how far a long import has come, kept
// on one line with carriage returns.  It shows only on a terminal, and only
// once the import has taken a second, so short imports and logs stay quiet.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace import {

class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // "reading plant.csv", 40 of 100: written at most five times a second.
    void Show(const std::string& what, std::size_t done, std::size_t total);
    // Ends the line, if one was shown.
    void Finish();

private:
    bool m_terminal;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace import
