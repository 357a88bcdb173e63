/*
 * Explains a failed call for which the module logged nothing. PluginRefusal first compares a
 * read's estimated memory with what the process can get and, when the estimate is larger, gives
 * both figures. Otherwise it falls back to the reasons tied to the function's name, or says that
 * there are none. Functions are told apart by comparing their names as strings, so a name must
 * match in full. The estimate saturates instead of wrapping, so an enormous request still compares
 * as enormous.
 */
#include "tools/kelbo2/Refusals.h"

#include <limits>

namespace kelbo2cli {

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

// A product that does not fit in 64 bits becomes kMost. Dividing the limit by `a` finds that out
// without overflowing, and the test for zero keeps the division valid.
std::uint64_t Times(std::uint64_t a, std::uint64_t b) { return a != 0 && b > kMost / a ? kMost : a * b; }
std::uint64_t Plus(std::uint64_t a, std::uint64_t b) { return b > kMost - a ? kMost : a + b; }

bool IsRead(const std::string& function) {
    return function == "kelbo2_connectionReadCurrentData" || function == "kelbo2_connectionReadHistoricalDataEx" ||
           function == "kelbo2_connectionReadBatchData" || function == "kelbo2_connectionReadBatchDataEx" ||
           function == "kelbo2_connectionReadDiscreteData";
}

// The bytes that the plug-in counts for the read before it asks the module,
// by the estimate interface/kelbo2.h gives for a 64-bit build: 24 per tag,
// 176 per row and 64 per cell; a discrete read 200 per tag.
std::uint64_t ReadEstimate(const std::string& function, const CallSize& size) {
    if (function == "kelbo2_connectionReadDiscreteData") return Times(size.tags, 200);
    // The other reads count as a single row, whatever `points` holds. A history of 10 tags with
    // 1000 points comes to 240 + 176000 + 640000 = 816240 bytes.
    const std::uint64_t rows = function == "kelbo2_connectionReadHistoricalDataEx" ? size.points : 1;
    return Plus(Plus(Times(size.tags, 24), Times(rows, 176)), Times(Times(rows, size.tags), 64));
}

// Below this the plug-in does not check a read against what the process can
// get.
constexpr std::uint64_t kCheckedAbove = std::uint64_t{64} << 20;

std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Puts the request into words, such as "2 tags x 3 points = 6 cells" for a history.
std::string ReadSize(const std::string& function, const CallSize& size) {
    const std::string tags = Plural(size.tags, "tag", "tags");
    if (function == "kelbo2_connectionReadHistoricalDataEx")
        return tags + " x " + Plural(size.points, "point", "points") + " = " +
               Plural(size.tags * size.points, "cell", "cells");
    if (function == "kelbo2_connectionReadDiscreteData") return "the discrete data of " + tags;
    return tags + " = " + Plural(size.tags, "cell", "cells");
}

// The reasons the header gives for the plug-in's own ERROR of the function.
std::string DocumentedReasons(const std::string& function, const CallSize& size) {
    if (IsRead(function)) {
        // PluginRefusal gets here when its own estimate did not settle the matter, so memory is
        // named only as one of several possible reasons.
        std::string reasons = "the result would not fit in memory: it would need more than the process can get "
                              "(kelbo2 asked for " +
                              ReadSize(function, size) + ")";
        if (function == "kelbo2_connectionReadHistoricalDataEx") reasons += ", or the series is too large";
        return reasons + "; or a value could not be converted";
    }
    if (function == "kelbo2_nodeGetActiveBatches") return "the list of batches could not be converted";
    if (function == "kelbo2_nodeGetName" || function == "kelbo2_tagGetName" || function == "kelbo2_vectorGetString")
        return "memory ran out";
    // Empty tells PluginRefusal that it has no reason to quote for this function.
    return {};
}

}  // namespace

std::string PluginRefusal(const std::string& function, const CallSize& size, std::uint64_t obtainableBytes) {
    std::string message =
        "the access library module logged nothing during the call: the plug-in itself refused it, and it logs no "
        "reason for its own refusals";
    if (IsRead(function)) {
        const std::uint64_t needed = ReadEstimate(function, size);
        // Both bounds are strict. For a discrete read, 335545 tags need 67109000 bytes, just above
        // the 67108864 of kCheckedAbove, so from there on the obtainable memory decides.
        if (needed > kCheckedAbove && needed > obtainableBytes) {
            return message + "\nthe plug-in refused the read for memory: it needs about " + std::to_string(needed) +
                   " bytes by the estimate the interface documents (kelbo2 asked for " + ReadSize(function, size) +
                   "), more than the " + std::to_string(obtainableBytes) +
                   " bytes this process can get now (the memory available, and the limits of the process and its "
                   "control group)";
        }
    }
    const std::string reasons = DocumentedReasons(function, size);
    if (reasons.empty()) return message + "\nthe interface documents no refusal of the plug-in's own for " + function;
    return message + "\nthe interface documents these reasons for " + function + ": " + reasons;
}

}  // namespace kelbo2cli
