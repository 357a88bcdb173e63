// A scenario larger than the memory the process can get: the open must end
// in OutOfMemoryException, wherever the memory runs out (reading the file,
// parsing it, building the model or freeing what was built), and never abort
// the host.  Each open runs in a program of its own (OpenUnderLimit.cpp)
// whose address space is limited to a little more than it holds at its
// start.
#include <gtest/gtest.h>

#include <string>

#include "runtime/Exception.h"
#include "adapter/scenario/ScenarioConnection.h"
#include "tests/support/TestPlatform.h"

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space
// for their shadow memory, so a limited address space is not for them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELBO_SANITIZED_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELBO_SANITIZED_ADDRESS_SPACE 1
#endif
#endif

namespace {

#if defined(KELBO_OPEN_UNDER_LIMIT) && !defined(KELBO_SANITIZED_ADDRESS_SPACE)

// 10,000 tags of 20 samples each: about 7 MB of text, and some ten times
// that once parsed.
std::string LargeScenario() {
    std::string text = R"({"now": "2026-12-01T00:00:00Z", "nodes": [{"name": "N", "tags": [)";
    for (int t = 0; t < 10'000; ++t) {
        text += (t == 0 ? "" : ",") + std::string(R"({"name": "t)") + std::to_string(t) +
                R"(", "type": "double", "history": {"samples": [)";
        for (int s = 0; s < 20; ++s) {
            const std::string second = (s < 10 ? "0" : "") + std::to_string(s);
            text += (s == 0 ? "[" : ",[") + std::string("\"2026-11-30T00:00:") + second + "Z\", " + std::to_string(t) +
                    ".5]";
        }
        text += "]}}";
    }
    return text + "]}]}";
}

// How an open ended in a process of its own whose address space held
// `spareMegabytes` beyond what it held at its start (0: no limit).
testplatform::ProgramRun OpenUnderLimit(const std::string& configuration, const std::string& directory,
                                        std::size_t spareMegabytes) {
    return testplatform::RunProgram({KELBO_OPEN_UNDER_LIMIT, configuration, std::to_string(spareMegabytes)}, directory);
}

TEST(ScenarioMemory, AnOpenThatRunsOutOfMemoryRaisesOutOfMemoryException) {
    const std::string directory = testplatform::MakeTempDirectory("scenario-memory-");
    const std::string file = testplatform::JoinPath(directory, "large.json");
    testplatform::WriteWholeFile(file, LargeScenario(), 0644);
    const std::string configuration =
        "Backend=Scenario;File=" + file + ";Log=" + testplatform::JoinPath(directory, "log.txt");
    const std::string message = "The scenario file '" + file + "' needs more memory than the process can get.";

    // From too little for the text to enough for the open (about 65 MB), so
    // that the memory runs out at every stage of the open in one of them.
    const testplatform::ProgramRun unlimited = OpenUnderLimit(configuration, directory, 0);
    EXPECT_EQ(unlimited.exitCode, 0) << unlimited.output << unlimited.errors;
    int outOfMemory = 0;
    for (std::size_t megabytes = 2; megabytes <= 80; megabytes += 4) {
        const testplatform::ProgramRun run = OpenUnderLimit(configuration, directory, megabytes);
        if (run.exitCode == 1) {
            ++outOfMemory;
            EXPECT_EQ(run.output, message) << megabytes << " MB";
        } else {
            EXPECT_EQ(run.exitCode, 0) << megabytes << " MB: " << run.output << run.errors;
        }
    }
    EXPECT_GE(outOfMemory, 5);
    testplatform::RemoveTree(directory);
}

#else

TEST(ScenarioMemory, AnOpenThatRunsOutOfMemoryRaisesOutOfMemoryException) {
    GTEST_SKIP() << "needs a limit on the address space, which this platform or sanitizer does not allow";
}

#endif

}  // namespace
