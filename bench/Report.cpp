/*
 * Turns measured figures into short texts and prints them as rows of a markdown table. Duration,
 * Bytes and Ratio scale a number and leave the rounding to Fixed, while PrintRow takes finished
 * texts and adds only the column bars.
 */
#include "bench/Report.h"

#include <cstdio>

namespace bench {

void PrintRow(const std::string& work, const std::string& plugin, const std::string& reference,
              const std::string& ratio, const std::string& figure, const std::string& target) {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", work.c_str(), plugin.c_str(), reference.c_str(), ratio.c_str(),
                figure.c_str(), target.c_str());
    // Flushed per row, so the finished rows are out even if a later measurement ends the program.
    std::fflush(stdout);
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Duration(double ns) {
    // The unit is chosen before rounding, so 999.96 ns prints as 1000.0 ns.
    if (ns >= 1e9) return Fixed(ns / 1e9, 2) + " s";
    if (ns >= 1e6) return Fixed(ns / 1e6, 1) + " ms";
    if (ns >= 1e3) return Fixed(ns / 1e3, 1) + " µs";
    return Fixed(ns, 1) + " ns";
}

std::string Ratio(double numerator, double denominator) {
    return denominator > 0 ? Fixed(numerator / denominator, 2) + "×" : "-";
}

std::string Bytes(double bytes) {
    // Units are powers of 1000, not 1024: 1500000 bytes print as 1.5 MB.
    if (bytes >= 1e9) return Fixed(bytes / 1e9, 2) + " GB";
    if (bytes >= 1e6) return Fixed(bytes / 1e6, 1) + " MB";
    if (bytes >= 1e3) return Fixed(bytes / 1e3, 1) + " kB";
    return Fixed(bytes, 0) + " B";
}

}  // namespace bench
