// A program that writes to a historian while tests read it: every commit
// stores one generation number as a new sample of every tag, so a reader that
// sees two generations in one read has seen two commits.
//
//   historian_generation_writer FILE TAGS MILLISECONDS COUNT_FILE
//
// Tags 1 to TAGS get the sample (time g, value g) in commit g = 1, 2, ...,
// one commit about every millisecond for MILLISECONDS; the number of commits is written to COUNT_FILE.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bool Run(sqlite3* pDatabase, const char* sql) {
    char* pMessage = nullptr;
    if (sqlite3_exec(pDatabase, sql, nullptr, nullptr, &pMessage) == SQLITE_OK) return true;
    std::fprintf(stderr, "historian_generation_writer: %s: %s\n", sql, pMessage != nullptr ? pMessage : "?");
    sqlite3_free(pMessage);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: historian_generation_writer FILE TAGS MILLISECONDS COUNT_FILE\n");
        return 2;
    }
    const long tags = std::strtol(argv[2], nullptr, 10);
    const auto duration = std::chrono::milliseconds(std::strtol(argv[3], nullptr, 10));
    sqlite3* pDatabase = nullptr;
    if (sqlite3_open_v2(argv[1], &pDatabase, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "historian_generation_writer: cannot open %s\n", argv[1]);
        return 1;
    }
    // Readers hold the file's shared lock only briefly; the writer waits for them.
    sqlite3_busy_timeout(pDatabase, 10'000);
    // No waiting for the disk: the commits come quickly, and the locks are
    // the same.
    Run(pDatabase, "PRAGMA synchronous = OFF");
    sqlite3_stmt* pInsert = nullptr;
    sqlite3_prepare_v2(pDatabase, "INSERT INTO samples (tag, time, value) VALUES (?1, ?2, ?2)", -1, &pInsert, nullptr);
    long commits = 0;
    bool ok = pInsert != nullptr;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (ok && std::chrono::steady_clock::now() < end) {
        const long generation = commits + 1;
        ok = Run(pDatabase, "BEGIN IMMEDIATE");
        for (long tag = 1; ok && tag <= tags; ++tag) {
            sqlite3_reset(pInsert);
            sqlite3_bind_int64(pInsert, 1, tag);
            sqlite3_bind_int64(pInsert, 2, generation);
            ok = sqlite3_step(pInsert) == SQLITE_DONE;
        }
        ok = ok && Run(pDatabase, "COMMIT");
        if (ok) commits = generation;
        // A steady writer, not a flood: readers of a rollback-journal file
        // get the file between commits.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sqlite3_finalize(pInsert);
    sqlite3_close(pDatabase);
    if (std::FILE* pCount = std::fopen(argv[4], "w")) {
        std::fprintf(pCount, "%ld\n", commits);
        std::fclose(pCount);
    }
    return ok ? 0 : 1;
}
