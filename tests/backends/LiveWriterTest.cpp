// A program writes to the historian while the connection reads it, in both of
// SQLite's journal modes, with reads on one session and split over several:
// every read must see exactly one commit, and no read may fail because the
// writer holds a lock for a moment.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>

#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/SharedFileSnapshot.h"
#include "runtime/Array.h"
#include "adapter/tools/generate-plant/HistorianWriter.h"

extern char** environ;

namespace historian_test {
namespace {

constexpr int kTags = 50;

// Tags 1 to 50, each with the sample (time 0, value 0): generation 0.
void WriteGenerationZero(const std::string& path, const char* journalMode) {
    {
        plant::HistorianWriter writer(path);
        const auto node = writer.AddNode(std::nullopt, "Anlage");
        for (int i = 0; i < kTags; ++i) {
            const auto tag = writer.AddTag(node, "T" + std::to_string(i), historian::TagValueType::Double);
            writer.AddSample(tag, 0, 0.0);
        }
        writer.Commit();
    }
    historian::sqlite::Database::OpenForWriting(path).Execute((std::string("PRAGMA journal_mode = ") + journalMode).c_str());
}

pid_t StartWriter(const std::string& path, int milliseconds, const std::string& countFile) {
    const std::string tags = std::to_string(kTags);
    const std::string duration = std::to_string(milliseconds);
    char* const argv[] = {const_cast<char*>(KELBO_GENERATION_WRITER), const_cast<char*>(path.c_str()),
                          const_cast<char*>(tags.c_str()), const_cast<char*>(duration.c_str()),
                          const_cast<char*>(countFile.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, KELBO_GENERATION_WRITER, nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

struct ReadCounts {
    long reads = 0;
    long torn = 0;
    long failed = 0;
    long split = 0;  // reads that ran on more than one session
    std::set<double> generations;
};

// The generation that every cell shows, or -1 when the cells differ.
double SingleGeneration(const runtime::ObjectArray& values) {
    const double first = values[0].IsNull() ? -2 : values[0].UnboxDouble();
    for (const runtime::Object& value : values) {
        if (value.IsNull() || value.UnboxDouble() != first) return -1;
    }
    return first;
}

// How the reads are made: serially, each tag once and one row; or large
// enough to be split over several sessions, each tag many times in the
// current read and many rows at one time in the historical read.
struct Shape {
    const char* journalMode;
    int parallelReads;
    int repeats;  // entries of each tag in the current read
    int rows;     // of the historical read
};

std::ostream& operator<<(std::ostream& rOut, const Shape& shape) {
    return rOut << shape.journalMode << (shape.parallelReads > 0 ? " with parallel reads" : "");
}

// Reads all tags, current and historical by turns, until the writer ends.
ReadCounts ReadWhileWriting(historian::sqlite::SqliteConnection& rConnection, const Shape& shape, pid_t writer,
                            int& rStatus) {
    const auto hNode = FindNode(rConnection, "Anlage");
    const int entries = kTags * shape.repeats;
    auto hMany = runtime::NewArray<runtime::Ref<orvid::ITag>>(entries);
    for (int i = 0; i < entries; ++i) (*hMany)[i] = hNode->GetTag(i % kTags);
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(kTags);
    for (int i = 0; i < kTags; ++i) (*hTags)[i] = hNode->GetTag(i);
    ReadCounts counts;
    while (waitpid(writer, &rStatus, WNOHANG) == 0) {
        try {
            double generation = 0;
            if (counts.reads % 2 == 0) {
                auto hValues = runtime::NewArray<runtime::Object>(entries);
                rConnection.ReadCurrentData(hMany, hValues);
                generation = SingleGeneration(*hValues);
            } else {
                auto hRows = runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(shape.rows);
                rConnection.ReadHistoricalData(hTags, hRows, At(1e9), runtime::TimeSpan(0));
                generation = SingleGeneration(*(*hRows)[0]);
                for (const auto& hRow : *hRows) {
                    if (SingleGeneration(*hRow) != generation) generation = -1;
                }
            }
            if (generation < 0) ++counts.torn;
            counts.generations.insert(generation);
            if (rConnection.Data().SessionsOfLastRead() > 1) ++counts.split;
        } catch (const std::exception&) {
            ++counts.failed;
        }
        ++counts.reads;
    }
    return counts;
}

class HistorianLiveWriter : public ::testing::TestWithParam<Shape> {};

TEST_P(HistorianLiveWriter, EveryReadSeesOneCommitAndNoneFails) {
    const Shape& shape = GetParam();
    ScratchDirectory dir;
    const std::string path = dir.File("live.db");
    WriteGenerationZero(path, shape.journalMode);
    const auto hConnection = OpenFixture(path, ";ParallelReads=" + std::to_string(shape.parallelReads));
    const pid_t writer = StartWriter(path, 1500, dir.File("commits"));
    ASSERT_GT(writer, 0);
    int status = 0;
    const ReadCounts counts = ReadWhileWriting(*hConnection, shape, writer, status);
    long commits = 0;
    std::ifstream(dir.File("commits")) >> commits;
    std::printf("journal mode %s, ParallelReads=%d: %ld commits, %ld reads (%ld split), %ld torn, %ld failed, %zu "
                "generations seen\n",
                shape.journalMode, shape.parallelReads, commits, counts.reads, counts.split, counts.torn, counts.failed,
                counts.generations.size());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
    EXPECT_EQ(counts.torn, 0);
    EXPECT_EQ(counts.failed, 0);
    // The reads overlapped the writing: they saw many commits, not one.
    EXPECT_GT(commits, 10);
    EXPECT_GT(counts.generations.size(), 2u);
    // A rollback journal's reads are split under the first session's lock;
    // a WAL file's only with SQLite's snapshot functions.
    if (std::getenv("KELBO_EXPECT_SNAPSHOT_FUNCTIONS") != nullptr) {
        ASSERT_TRUE(historian::sqlite::SharedFileSnapshot::HasSnapshotFunctions());
    }
    const bool canSplit = std::string(shape.journalMode) != "WAL" ||
                          historian::sqlite::SharedFileSnapshot::HasSnapshotFunctions();
    if (shape.parallelReads > 1 && canSplit) {
        EXPECT_GT(counts.split, 0);
    } else {
        EXPECT_EQ(counts.split, 0);
    }

    auto hValues = runtime::NewArray<runtime::Object>(kTags);
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(kTags);
    for (int i = 0; i < kTags; ++i) (*hTags)[i] = FindNode(*hConnection, "Anlage")->GetTag(i);
    hConnection->ReadCurrentData(hTags, hValues);
    EXPECT_EQ(SingleGeneration(*hValues), static_cast<double>(commits));
}

// The parallel reads hold 35000 current and 100000 historical cells: two
// and four sessions.
INSTANTIATE_TEST_SUITE_P(JournalModes, HistorianLiveWriter,
                         ::testing::Values(Shape{"WAL", 0, 1, 1}, Shape{"DELETE", 0, 1, 1}, Shape{"WAL", 4, 700, 2000},
                                           Shape{"DELETE", 4, 700, 2000}));

}  // namespace
}  // namespace historian_test
