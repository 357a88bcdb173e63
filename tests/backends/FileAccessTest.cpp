// How the connection shares the file with other programs and users: a lock
// is waited for as long as the busy timeout and then reported as a lock, a
// file the user may not read is refused with the system's reason, and a file
// in write-ahead-log mode opens in a folder that cannot be written.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "adapter/sqlite/Database.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

using historian::sqlite::Database;
using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string CurrentTemperature(historian::sqlite::SqliteConnection& rConnection) {
    auto hValues = runtime::NewArray<runtime::Object>(1);
    rConnection.ReadCurrentData(Tags(rConnection, {"Zürich/Reaktor R1/Temperatur"}), hValues);
    return Describe((*hValues)[0]);
}

TEST(HistorianLocks, ALockIsWaitedForUpToTheBusyTimeoutAndThenCalledALock) {
    ScratchDirectory dir;
    const std::string path = dir.File("plant.db");
    WriteFixture(path);
    const Database writer = Database::OpenForWriting(path);
    writer.Execute("BEGIN EXCLUSIVE");

    Clock::time_point start = Clock::now();
    try {
        OpenFixture(path, ";BusyTimeout=200");
        ADD_FAILURE() << "opened a locked file";
    } catch (const runtime::IOException& e) {
        EXPECT_NE(std::string(e.what()).find("plant.db' is locked by another connection or program that is writing "
                                             "to it: it stayed locked for longer than the busy timeout of 200 ms"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_GE(MillisecondsSince(start), 190);

    // A lock that ends within the timeout is only waited for.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        writer.Execute("COMMIT");
    });
    const auto hConnection = OpenFixture(path, ";BusyTimeout=100000");
    release.join();
    EXPECT_EQ(CurrentTemperature(*hConnection), "Double 80");

    // The same holds for reads; after a failed read the connection reads on.
    const auto hImpatient = OpenFixture(path, ";BusyTimeout=0");
    writer.Execute("BEGIN EXCLUSIVE");
    start = Clock::now();
    try {
        CurrentTemperature(*hImpatient);
        ADD_FAILURE() << "read a locked file";
    } catch (const runtime::IOException& e) {
        EXPECT_NE(std::string(e.what()).find("The historian file is locked by another connection or program"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_LT(MillisecondsSince(start), 1000);
    release = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        writer.Execute("COMMIT");
    });
    EXPECT_EQ(CurrentTemperature(*hConnection), "Double 80");
    release.join();
    EXPECT_EQ(CurrentTemperature(*hImpatient), "Double 80");
}

// Runs `check` in a child process that, when this one runs as root, gives up
// root, so that folder permissions hold for it; the child's exit code is 0
// when the check held.
int RunWithoutRoot(const std::function<int()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        int code = 91;
        try {
            code = check();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the check raised: %s\n", e.what());
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

// A file that the user may not read, or one in a folder that the user may
// not search, is refused with the system's reason: SQLite alone says only
// that it is "unable to open database file".
TEST(HistorianFileRights, AFileThatMayNotBeReadIsRefusedWithTheSystemsReason) {
    ScratchDirectory dir;
    const std::string unreadable = dir.File("unreadable.db");
    const std::string closed = dir.File("closed");
    WriteFixture(unreadable);
    std::filesystem::create_directory(closed);
    WriteFixture(closed + "/plant.db");
    chmod(dir.File("").c_str(), 0755);
    chmod(unreadable.c_str(), 0200);
    chmod(closed.c_str(), 0666);
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {unreadable, "The historian file '" + unreadable + "' cannot be opened: Permission denied."},
        {closed + "/plant.db", "The historian file '" + closed + "/plant.db' cannot be examined: Permission denied."},
    };
    for (const Case& c : cases) {
        const int code = RunWithoutRoot([&] {
            try {
                OpenFixture(c.path);
                return 30;
            } catch (const runtime::IOException& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return std::string(e.what()).find(c.message) != std::string::npos ? 0 : 31;
            }
        });
        EXPECT_EQ(code, 0) << c.path;
    }
    chmod(closed.c_str(), 0755);
}

class HistorianReadOnlyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(folder);
        WriteFixture(complete);
        Database::OpenForWriting(complete).Execute("PRAGMA journal_mode = WAL");
        // A file whose write-ahead log still holds a commit: copied beside it
        // while the writer keeps the log from being merged.
        WriteFixture(dir.File("source.db"));
        {
            const Database writer = Database::OpenForWriting(dir.File("source.db"));
            writer.Execute("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                           "INSERT INTO samples VALUES (1, 1606694400000 + 900000, 99.0)");
            std::filesystem::copy_file(dir.File("source.db"), pending);
            std::filesystem::copy_file(dir.File("source.db-wal"), pending + "-wal");
        }
        chmod(dir.File("").c_str(), 0755);
        chmod(folder.c_str(), 0555);
    }
    void TearDown() override { chmod(folder.c_str(), 0755); }

    ScratchDirectory dir;
    std::string folder = dir.File("read-only");
    std::string complete = folder + "/plant.db";
    std::string pending = folder + "/pending.db";
};

TEST_F(HistorianReadOnlyFolder, AWalFileWithoutPendingChangesOpensAsImmutable) {
    const int code = RunWithoutRoot([&] {
        // The folder is really read-only for this process.
        if (std::FILE* pProbe = std::fopen((folder + "/probe").c_str(), "w")) {
            std::fclose(pProbe);
            return 10;
        }
        const auto hConnection = OpenFixture(complete);
        if (CurrentTemperature(*hConnection) != "Double 80") return 11;
        hConnection->Dispose();
        return std::filesystem::exists(complete + "-shm") ? 12 : 0;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(HistorianReadOnlyFolder, AWalFileWithPendingChangesIsRefusedSayingWhy) {
    const int code = RunWithoutRoot([&] {
        try {
            OpenFixture(pending);
            return 20;
        } catch (const runtime::FileLoadException& e) {
            const std::string message = e.what();
            std::fprintf(stderr, "%s\n", e.what());
            return message.find("pending.db-wal' holds changes that the file alone does not. Open the file once "
                                "where it can be written") != std::string::npos
                       ? 0
                       : 21;
        }
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace historian_test
