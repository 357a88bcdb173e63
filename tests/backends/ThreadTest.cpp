// Threads reading through the plug-in loaded from disk, over a generated
// historian: threads sharing one connection, threads with a connection each,
// and threads that initialize and uninitialize the plug-in around their own
// work.  Every answer must equal the one a single thread gets.  These tests
// also run under ThreadSanitizer (CTest label "thread").
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/PluginFunctions.h"
#include "adapter/tools/generate-plant/PlantGenerator.h"

namespace historian_test {
namespace {

using endtoend::Plugin;
using endtoend::PluginFunctions;

constexpr int kThreads = 8;
constexpr kelbo2_long kEnd = 1'796'083'200;  // the plant's last sample, 2026-12-01T00:00:00Z
constexpr kelbo2_long kHint = kEnd - 12 * 3600;

const PluginFunctions& F() { return Plugin(); }

// A cell as text: its type and its exact bytes or float bits.
std::string Cell(kelbo2_vector_struct* hVector, unsigned int index) {
    kelbo2_value_type_enum type = KELBO2_VALUE_NULL;
    if (F().vectorGetType(hVector, index, &type) != KELBO2_STATUS_OK) return "?";
    if (type == KELBO2_VALUE_FLOAT) {
        float value = 0;
        F().vectorGetFloat(hVector, index, &value);
        char text[32];
        std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
        return text;
    }
    if (type != KELBO2_VALUE_STRING) return "null";
    kelbo2_string_struct* hString = nullptr;
    if (F().vectorGetString(hVector, index, &hString) != KELBO2_STATUS_OK) return "?";
    char buffer[256];
    unsigned int length = sizeof buffer;
    F().stringCopy(hString, buffer, &length);
    F().stringFree(hString);
    return "'" + std::string(buffer, length < sizeof buffer ? length : sizeof buffer) + "'";
}

// The cells of the vector, which is freed.
std::string Cells(kelbo2_vector_struct* hVector) {
    unsigned int length = 0;
    F().vectorGetLength(hVector, &length);
    std::string text = "[";
    for (unsigned int i = 0; i < length; ++i) text += Cell(hVector, i) + " ";
    F().vectorFree(hVector);
    return text + "]";
}

struct Tree {
    std::vector<kelbo2_node_struct*> nodes;
    std::vector<kelbo2_tag_struct*> tags;
};

void Walk(kelbo2_node_struct* hNode, Tree& rTree) {
    rTree.nodes.push_back(hNode);
    unsigned int count = 0;
    F().nodeGetNumTags(hNode, &count);
    for (unsigned int i = 0; i < count; ++i) {
        kelbo2_tag_struct* hTag = nullptr;
        if (F().nodeGetTag(hNode, i, &hTag) == KELBO2_STATUS_OK) rTree.tags.push_back(hTag);
    }
    F().nodeGetNumNodes(hNode, &count);
    for (unsigned int i = 0; i < count; ++i) {
        kelbo2_node_struct* hChild = nullptr;
        if (F().nodeGetNode(hNode, i, &hChild) == KELBO2_STATUS_OK) Walk(hChild, rTree);
    }
}

Tree WalkTree(kelbo2_connection_struct* hConnection) {
    Tree tree;
    unsigned int count = 0;
    F().connectionGetNumNodes(hConnection, &count);
    for (unsigned int i = 0; i < count; ++i) {
        kelbo2_node_struct* hNode = nullptr;
        if (F().connectionGetNode(hConnection, i, &hNode) == KELBO2_STATUS_OK) Walk(hNode, tree);
    }
    return tree;
}

std::string Status(const char* call, kelbo2_status_enum status) {
    return status == KELBO2_STATUS_OK ? "" : std::string(call) + " answered " + std::to_string(status) + "\n";
}

// Everything the plug-in reads through the connection, as one text: the four
// reads over every tag, every tag's update time, every node's batches and the
// times of one batch.
std::string Answers(kelbo2_connection_struct* hConnection, const Tree& tree) {
    const unsigned int count = static_cast<unsigned int>(tree.tags.size());
    std::string text;
    kelbo2_vector_struct* hVector = nullptr;
    kelbo2_status_enum status = F().connectionReadCurrentData(hConnection, tree.tags.data(), count, &hVector);
    text += status == KELBO2_STATUS_OK ? "current " + Cells(hVector) + "\n" : Status("current", status);

    std::vector<kelbo2_vector_struct*> rows(24);
    status = F().connectionReadHistoricalDataEx(hConnection, tree.tags.data(), count, kEnd - 86'400 + 1'234, 3'600,
                                                24, rows.data());
    text += Status("historical", status);
    for (kelbo2_vector_struct* hRow : rows) text += status == KELBO2_STATUS_OK ? Cells(hRow) + "\n" : "";

    status = F().connectionReadBatchDataEx(hConnection, tree.tags.data(), count, "R101-0001", kHint, &hVector);
    text += status == KELBO2_STATUS_OK ? "batch " + Cells(hVector) + "\n" : Status("batch", status);

    std::vector<kelbo2_vector_struct*> series(count);
    status = F().connectionReadDiscreteData(hConnection, tree.tags.data(), count, "Reinigung R101", kHint,
                                            series.data());
    text += Status("discrete", status);
    for (kelbo2_vector_struct* hSeries : series) text += status == KELBO2_STATUS_OK ? Cells(hSeries) + "\n" : "";

    for (kelbo2_tag_struct* hTag : tree.tags) {
        kelbo2_long time = 0;
        status = F().tagGetUpdateTime(hTag, &time);
        text += std::to_string(time) + Status(" update time", status) + " ";
    }
    for (kelbo2_node_struct* hNode : tree.nodes) {
        status = F().nodeGetActiveBatches(hNode, 0, 0x7FFFFFFF, &hVector);
        text += status == KELBO2_STATUS_OK ? "batches " + Cells(hVector) + "\n" : Status("batches", status);
        kelbo2_long begin = 0;
        kelbo2_long end = 0;
        status = F().nodeGetBatchTimes(hNode, "R101-0002", kHint, &begin, &end);
        text += std::to_string(begin) + " " + std::to_string(end) + " " + std::to_string(status) + "\n";
    }
    return text;
}

kelbo2_connection_struct* Open(const std::string& path) {
    kelbo2_connection_struct* hConnection = nullptr;
    const std::string configuration = "Database=" + path;
    if (F().connectionOpen(configuration.c_str(), &hConnection) != KELBO2_STATUS_OK) return nullptr;
    return hConnection;
}

// Runs `work` on kThreads threads at once; the number of answers that
// differed from the single-threaded one.
int RunThreads(const std::function<int(int)>& work) {
    std::atomic<int> differences{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            differences += work(t);
        });
    }
    for (std::thread& thread : threads) thread.join();
    return differences;
}

class HistorianThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pDirectory = new ScratchDirectory();
        plant::PlantOptions options;
        options.small = true;
        plant::GeneratePlant(Path(), options);
        ASSERT_EQ(F().resolved, 41);
        // The answers of one thread alone, the measure for all the others.
        F().initialize();
        kelbo2_connection_struct* hConnection = Open(Path());
        ASSERT_NE(hConnection, nullptr);
        s_expected = Answers(hConnection, WalkTree(hConnection));
        F().connectionClose(hConnection);
        F().uninitialize();
    }
    static void TearDownTestSuite() {
        delete s_pDirectory;
        s_pDirectory = nullptr;
    }
    static std::string Path() { return s_pDirectory->File("plant.db"); }

    static ScratchDirectory* s_pDirectory;
    static std::string s_expected;
};

ScratchDirectory* HistorianThreads::s_pDirectory = nullptr;
std::string HistorianThreads::s_expected;

TEST_F(HistorianThreads, TheSingleThreadedAnswersHoldEveryRead) {
    // The measure itself is a full answer: no read failed, every part is there.
    EXPECT_EQ(s_expected.find("answered"), std::string::npos);
    EXPECT_NE(s_expected.find("'R101-0001"), std::string::npos);
    EXPECT_GT(s_expected.size(), 5'000u);
}

TEST_F(HistorianThreads, ThreadsSharingOneConnectionGetTheSingleThreadedAnswers) {
    F().initialize();
    const int descriptors = OpenDescriptorCount();
    kelbo2_connection_struct* hConnection = Open(Path());
    ASSERT_NE(hConnection, nullptr);
    const Tree tree = WalkTree(hConnection);
    std::atomic<int> mostDescriptors{0};
    const int differences = RunThreads([&](int) {
        int differ = 0;
        for (int i = 0; i < 10; ++i) differ += Answers(hConnection, tree) != s_expected ? 1 : 0;
        const int now = OpenDescriptorCount();
        for (int most = mostDescriptors; now > most && !mostDescriptors.compare_exchange_weak(most, now);) {
        }
        return differ;
    });
    EXPECT_EQ(differences, 0);
    // Reads that overlapped ran on SQLite connections of their own (the
    // module keeps them open until the connection closes), not one after
    // another on one; closing the connection closes every one of them.
    EXPECT_GT(mostDescriptors, descriptors + 1);
    F().connectionClose(hConnection);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    F().uninitialize();
}

TEST_F(HistorianThreads, ThreadsWithAConnectionEachGetTheSingleThreadedAnswers) {
    F().initialize();
    const int differences = RunThreads([&](int) {
        kelbo2_connection_struct* hConnection = Open(Path());
        if (hConnection == nullptr) return 100;
        const Tree tree = WalkTree(hConnection);
        int differ = 0;
        for (int i = 0; i < 5; ++i) differ += Answers(hConnection, tree) != s_expected ? 1 : 0;
        F().connectionClose(hConnection);
        return differ;
    });
    EXPECT_EQ(differences, 0);
    F().uninitialize();
}

TEST_F(HistorianThreads, ThreadsThatInitializeAndUninitializeAroundTheirWork) {
    const int differences = RunThreads([&](int) {
        int differ = 0;
        for (int i = 0; i < 3; ++i) {
            if (F().initialize() != KELBO2_STATUS_OK) ++differ;
            kelbo2_connection_struct* hConnection = Open(Path());
            if (hConnection == nullptr) {
                ++differ;
            } else {
                differ += Answers(hConnection, WalkTree(hConnection)) != s_expected ? 1 : 0;
                F().connectionClose(hConnection);
            }
            if (F().uninitialize() != KELBO2_STATUS_OK) ++differ;
        }
        return differ;
    });
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace historian_test
