/*
 * Builds nested JSON texts and matching node paths with plain loops, so even a great depth needs
 * no recursion here.
 */
#include "tests/scenario/ScenarioTexts.h"

namespace scenariotest {

std::string ChainScenario(int depth, const std::string& top, const std::string& bottom, const std::string& extra) {
    std::string text = R"({"now": "2026-12-01T00:00:00Z", "nodes": [)";
    for (int i = 1; i < depth; ++i) {
        text += R"({"name": "n)" + std::to_string(i) + "\"" + (i == 1 ? top : std::string()) + R"(, "nodes": [)";
    }
    // The deepest node has no "nodes" list, so it is written apart; at depth 1 it is also n1 and
    // takes top.
    text += R"({"name": "n)" + std::to_string(depth) + "\"" + (depth == 1 ? top : std::string()) + bottom + "}";
    for (int i = 1; i < depth; ++i) text += "]}";
    return text + "]" + extra + "}";
}

std::string ChainPath(int from, int to) {
    std::string path;
    // 2 to 4 gives n2/n3/n4; from above to gives an empty path.
    for (int i = from; i <= to; ++i) path += (i == from ? "n" : "/n") + std::to_string(i);
    return path;
}

std::string NestedArrays(std::size_t depth, const std::string& inner) {
    std::string text;
    // Each level adds 11 opening and 2 closing characters, hence 13.
    text.reserve(depth * 13 + inner.size());
    for (std::size_t i = 0; i < depth; ++i) text += R"({"Array": [)";
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += "]}";
    return text;
}

}  // namespace scenariotest
