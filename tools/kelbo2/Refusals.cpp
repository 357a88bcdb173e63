#include "tools/kelbo2/Refusals.h"

namespace kelbo2cli {

namespace {

std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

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
    const bool read = function == "kelbo2_connectionReadCurrentData" ||
                      function == "kelbo2_connectionReadHistoricalDataEx" ||
                      function == "kelbo2_connectionReadBatchData" ||
                      function == "kelbo2_connectionReadBatchDataEx" ||
                      function == "kelbo2_connectionReadDiscreteData";
    if (read) {
        std::string reasons = "the result would not fit in memory: it would need more than the process can get "
                              "(kelbo2 asked for " +
                              ReadSize(function, size) + ")";
        if (function == "kelbo2_connectionReadHistoricalDataEx") reasons += ", or the series is too large";
        return reasons + "; or a value could not be converted";
    }
    if (function == "kelbo2_nodeGetActiveBatches") return "the list of batches could not be converted";
    if (function == "kelbo2_nodeGetName" || function == "kelbo2_tagGetName" || function == "kelbo2_vectorGetString")
        return "memory ran out";
    return {};
}

}  // namespace

std::string PluginRefusal(const std::string& function, const CallSize& size) {
    const std::string reasons = DocumentedReasons(function, size);
    std::string message =
        "the access library module logged nothing during the call: the plug-in itself refused it, and it logs no "
        "reason for its own refusals";
    if (reasons.empty()) return message + "\nthe interface documents no refusal of the plug-in's own for " + function;
    return message + "\nthe interface documents these reasons for " + function + ": " + reasons;
}

}  // namespace kelbo2cli
