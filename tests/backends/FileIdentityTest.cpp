// A connection reads the one file it opened for as long as it lives.  On
// POSIX another file may be renamed over its path, and the file may be
// deleted or moved away while it is open: every later read then fails and
// says so, on every thread, whether the read gets a session that was open
// already or a new one.  On Windows none of that can happen while the
// connection holds the file: the change is refused and the connection reads
// on.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "adapter/tools/generate-plant/HistorianWriter.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "tests/support/TestPlatform.h"

namespace historian_test {
namespace {

constexpr int kTags = 20;
constexpr int kThreads = 8;

// Tags T0 to T19 of one node, each with one sample of `value`.  The writer
// writes beside the path and renames the file over it.
void WriteFile(const std::string& path, double value) {
    plant::HistorianWriter writer(path);
    const auto node = writer.AddNode(std::nullopt, "Anlage");
    for (int i = 0; i < kTags; ++i) {
        writer.AddSample(writer.AddTag(node, "T" + std::to_string(i), historian::TagValueType::Double), 0, value);
    }
    writer.Commit();
}

// Holds threads at a line until all of them have come.
class Barrier {
public:
    explicit Barrier(int count) : m_count(count) {}
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int round = m_round;
        if (++m_arrived == m_count) {
            m_arrived = 0;
            ++m_round;
            m_changed.notify_all();
            return;
        }
        m_changed.wait(lock, [&] { return m_round != round; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_count;
    int m_arrived = 0;
    int m_round = 0;
};

// What the reads of the threads saw after the file went.
struct Outcome {
    std::atomic<int> reads{0};
    std::atomic<int> values{0};    // reads that answered the opened file's value
    std::atomic<int> reasoned{0};  // reads that failed with the expected reason
    std::mutex mutex;
    std::vector<std::string> otherFailures;  // guarded by mutex
};

// One read of every tag: the value they all show, or throws.
double ReadAll(historian::sqlite::SqliteConnection& rConnection, const runtime::Ref<orvid::ITagArray>& tags) {
    auto hValues = runtime::NewArray<runtime::Object>(kTags);
    rConnection.ReadCurrentData(tags, hValues);
    return (*hValues)[0].IsNull() ? -1 : (*hValues)[0].UnboxDouble();
}

struct Change {
    const char* what;
    std::function<void(const std::string& path, const ScratchDirectory& dir)> apply;
    const char* reason;  // part of the message of every read afterwards
};

void PrintTo(const Change& change, std::ostream* pStream) { *pStream << change.what; }

// Applies the change; false when the system refused it.
bool Applied(const Change& change, const std::string& path, const ScratchDirectory& dir) {
    try {
        change.apply(path, dir);
        return true;
    } catch (const std::exception& e) {
        std::printf("%s was refused: %s\n", change.what, e.what());
        return false;
    }
}

#if defined(_WIN32)
constexpr bool kOpenFilesCanBeReplaced = false;
#else
constexpr bool kOpenFilesCanBeReplaced = true;
#endif

class HistorianFileIdentity : public ::testing::TestWithParam<Change> {};

// Two threads read first, so that the connection holds two sessions; then
// the file goes, and eight threads read at once: two on the sessions that
// were open, the rest on sessions opened after the change.  Every read must
// fail with the reason, each failure is logged, and later reads fail the
// same way.  Where the change is refused, every read answers from the file.
TEST_P(HistorianFileIdentity, EveryReadAfterTheChangeFailsWithTheReason) {
    ScratchDirectory dir;
    const std::string path = dir.File("plant.db");
    const std::string log = dir.File("reads.log");
    WriteFile(path, 1.0);
    const auto hConnection = OpenFixture(path, ";Sessions=16;Log=" + log);
    std::vector<std::string> names;
    for (int i = 0; i < kTags; ++i) names.push_back("Anlage/T" + std::to_string(i));
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(kTags);
    for (int i = 0; i < kTags; ++i) (*hTags)[i] = FindTag(*hConnection, names[static_cast<std::size_t>(i)]);

    // Until two reads have overlapped, which takes a second session.
    std::vector<std::thread> early;
    for (int t = 0; t < 2; ++t) {
        early.emplace_back([&] {
            for (int i = 0; i < 100'000 && hConnection->Data().SessionsOpened() < 2; ++i) {
                EXPECT_EQ(ReadAll(*hConnection, hTags), 1.0);
            }
        });
    }
    for (std::thread& thread : early) thread.join();
    ASSERT_GE(hConnection->Data().SessionsOpened(), 2u);

    const bool changed = Applied(GetParam(), path, dir);
    EXPECT_EQ(changed, kOpenFilesCanBeReplaced);

    Outcome outcome;
    Barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.Wait();
            for (int i = 0; i < 20; ++i) {
                ++outcome.reads;
                try {
                    if (ReadAll(*hConnection, hTags) == 1.0) ++outcome.values;
                } catch (const runtime::Exception& e) {
                    const std::string message = e.what();
                    if (message.find(GetParam().reason) != std::string::npos &&
                        message.find("plant.db'") != std::string::npos) {
                        ++outcome.reasoned;
                    } else {
                        std::lock_guard<std::mutex> lock(outcome.mutex);
                        outcome.otherFailures.push_back(message);
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(outcome.otherFailures.empty()) << outcome.otherFailures.front();
    if (!changed) {
        EXPECT_EQ(outcome.values, outcome.reads.load());
        return;
    }
    EXPECT_EQ(outcome.values, 0);
    EXPECT_EQ(outcome.reasoned, outcome.reads.load());

    // The connection stays lost, also where a tag's own read asks for it.
    try {
        (*hTags)[3]->GetUpdateTime();
        ADD_FAILURE() << "an update time was read after the change";
    } catch (const runtime::IOException& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
    hConnection->Dispose();
    // Every failed read wrote its line with the reason.
    const std::string written = testplatform::ReadWholeFile(log);
    std::size_t lines = 0;
    for (std::size_t at = written.find(GetParam().reason); at != std::string::npos;
         at = written.find(GetParam().reason, at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(outcome.reads + 1));
    EXPECT_NE(written.find("Error SqliteConnection::ReadCurrentData: "), std::string::npos);
}

const Change kChanges[] = {
    {"ReplacedByRename", [](const std::string& path, const ScratchDirectory&) { WriteFile(path, 2.0); },
     "has been replaced by another file since the connection opened"},
    {"ReplacedByTheSameContent",
     [](const std::string& path, const ScratchDirectory& dir) {
         std::filesystem::copy_file(path, dir.File("copy.db"));
         std::filesystem::rename(dir.File("copy.db"), path);
     },
     "has been replaced by another file since the connection opened"},
    {"Deleted", [](const std::string& path, const ScratchDirectory&) { std::filesystem::remove(path); },
     "has been deleted or moved away since the connection opened"},
    {"MovedAway",
     [](const std::string& path, const ScratchDirectory& dir) { std::filesystem::rename(path, dir.File("old.db")); },
     "has been deleted or moved away since the connection opened"},
};

INSTANTIATE_TEST_SUITE_P(Changes, HistorianFileIdentity, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& change) { return change.param.what; });

// A file written in place is the same file: the connection reads on and
// sees the new commit.
TEST(HistorianFileIdentityKept, AFileChangedInPlaceIsStillRead) {
    ScratchDirectory dir;
    const std::string path = dir.File("plant.db");
    WriteFile(path, 1.0);
    const auto hConnection = OpenFixture(path);
    auto hTags = Tags(*hConnection, {"Anlage/T0"});
    auto hValues = runtime::NewArray<runtime::Object>(1);
    hConnection->ReadCurrentData(hTags, hValues);
    EXPECT_EQ(Describe((*hValues)[0]), "Double 1");
    historian::sqlite::Database::OpenForWriting(path).Execute("UPDATE samples SET value = 3.5");
    hConnection->ReadCurrentData(hTags, hValues);
    EXPECT_EQ(Describe((*hValues)[0]), "Double 3.5");
}

// Makes `folder` the working folder for the life of the object.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(std::filesystem::u8path(folder));
    }
    ~WorkingFolder() { std::filesystem::current_path(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

// A relative path names the file it named at the open: sessions that the
// connection opens after the host changed its working folder, to one that
// holds a file of the same name, still read the first file.
TEST(HistorianFileIdentityKept, ARelativePathKeepsNamingTheFileOfTheOpen) {
    ScratchDirectory dir;
    testplatform::MakeDirectory(dir.File("a"));
    testplatform::MakeDirectory(dir.File("b"));
    WriteFile(dir.File("a/plant.db"), 1.0);
    WriteFile(dir.File("b/plant.db"), 2.0);
    runtime::Ref<historian::sqlite::SqliteConnection> hConnection;
    {
        const WorkingFolder inA(dir.File("a"));
        hConnection = OpenFixture("plant.db");
    }
    const WorkingFolder inB(dir.File("b"));
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(kTags);
    for (int i = 0; i < kTags; ++i) (*hTags)[i] = FindTag(*hConnection, "Anlage/T" + std::to_string(i));
    std::atomic<int> reads{0};
    std::atomic<int> answers{0};
    std::atomic<int> wrong{0};
    Barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.Wait();
            // Until a second session has served, or a read went wrong.  (A
            // read in flight on another thread is not a wrong one: comparing
            // the counts of all threads here stopped the loop as soon as two
            // reads overlapped, before the overlap opened a second session.)
            for (int i = 0; i < 20 || (i < 100'000 && wrong == 0 && hConnection->Data().SessionsOpened() < 2); ++i) {
                ++reads;
                try {
                    if (ReadAll(*hConnection, hTags) == 1.0) {
                        ++answers;
                    } else {
                        ++wrong;
                    }
                } catch (const std::exception& e) {
                    ++wrong;
                    std::printf("a read failed: %s\n", e.what());
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answers, reads.load());
    EXPECT_GT(hConnection->Data().SessionsOpened(), 1u);
    hConnection->Dispose();
}

}  // namespace
}  // namespace historian_test
