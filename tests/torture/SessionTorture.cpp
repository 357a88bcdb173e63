// The torture test: one whole host session run again and again, with the
// N-th allocation failing for every N until a session runs through without
// reaching its N, then with the N-th call into SQLite failing, for each error
// such a call can give.  Every call must answer OK or ERROR, an OK must give
// what the session without faults gave, and nothing may leak (LeakSanitizer
// checks that at the end in the sanitized build).  Prints the number of
// points tried.
//   KELBO_PLUGIN_DIR=build/plugin build/tests/torture/session_torture
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "tests/integration/HistorianFixture.h"
#include "tests/integration/PluginFunctions.h"
#include "tests/torture/FaultPoints.h"
#include "tests/torture/Session.h"

namespace {

// The fixture historian with names and texts too long for a string to keep
// in place.
const char* const kLengthen =
    "UPDATE nodes SET name = name || ' of a name long enough for the heap';"
    "UPDATE tags SET name = name || ' of a name long enough for the heap';"
    "UPDATE samples SET value = value || ' and a text long enough for the heap' WHERE typeof(value) = 'text';";

// Zero bytes and line breaks made visible.
std::string Visible(const std::string& text) {
    std::string visible;
    for (char c : text) {
        if (c == '\0') {
            visible += "\\0";
        } else if (c == '\n') {
            visible += "\\n";
        } else {
            visible += c;
        }
    }
    return visible;
}

// What a session under faults did wrong, compared with the one without.
int Compare(const torture::SessionResult& reference, const torture::SessionResult& run, const std::string& point) {
    int wrong = 0;
    for (const std::string& fault : run.faults) {
        std::printf("%s: %s\n", point.c_str(), fault.c_str());
        ++wrong;
    }
    for (const auto& outcome : run.outcomes) {
        const auto expected = reference.outcomes.find(outcome.first);
        if (expected != reference.outcomes.end() && expected->second != outcome.second) {
            std::printf("%s: %s gave\n  %s\ninstead of\n  %s\n", point.c_str(), outcome.first.c_str(),
                        Visible(outcome.second).c_str(), Visible(expected->second).c_str());
            ++wrong;
        }
    }
    return wrong;
}

// Runs the session with the N-th counted call failing, N = 0, 1, ... until
// the failure no longer comes; gives the number of points.
long Torture(const endtoend::PluginFunctions& f, const std::string& configuration,
             const torture::SessionResult& reference, torture::FaultKind kind, int sqliteError, const char* name,
             int& rWrong, long& rErrors) {
    for (long n = 0;; ++n) {
        torture::Arm(kind, n, sqliteError);
        const torture::SessionResult run = torture::RunSession(f, configuration);
        const bool fired = torture::Fired();
        torture::Disarm();
        if (!fired) return n;
        rErrors += run.errors;
        rWrong += Compare(reference, run, std::string(name) + " " + std::to_string(n));
    }
}

}  // namespace

int main() {
    endtoend::TempDirectory directory;
    const std::string database = directory.File("torture.db");
    endtoend::WriteFixtureHistorian(database);
    endtoend::RunSql(database, kLengthen);
    // The module's log goes to a file: a failed open writes its reason there.
    const std::string configuration = "Database=" + database + ";Log=" + directory.File("torture.log");
    const endtoend::PluginFunctions& f = endtoend::Plugin();

    torture::Arm(torture::FaultKind::Allocation, -1);
    const torture::SessionResult reference = torture::RunSession(f, configuration);
    const long allocations = torture::Counted();
    torture::Disarm();
    int wrong = Compare(reference, reference, "reference");
    if (reference.outcomes.size() < 30) {
        std::printf("the session without faults kept only %zu outcomes\n", reference.outcomes.size());
        ++wrong;
    }

    const struct {
        torture::FaultKind kind;
        int error;
        const char* name;
    } passes[] = {
        {torture::FaultKind::Allocation, 0, "allocation"},
        {torture::FaultKind::SqliteCall, SQLITE_NOMEM, "SQLite call, SQLITE_NOMEM,"},
        {torture::FaultKind::SqliteCall, SQLITE_BUSY, "SQLite call, SQLITE_BUSY,"},
        {torture::FaultKind::SqliteCall, SQLITE_IOERR_READ, "SQLite call, SQLITE_IOERR_READ,"},
    };
    long total = 0;
    for (const auto& pass : passes) {
        long errors = 0;
        const long points = Torture(f, configuration, reference, pass.kind, pass.error, pass.name, wrong, errors);
        std::printf("%-32s %6ld points, %6ld calls answered ERROR\n", pass.name, points, errors);
        // Every point fails something the host sees, or is caught inside
        // the tree build; a pass with no ERROR at all reached nothing.
        if (points > 0 && errors == 0) ++wrong;
        total += points;
    }
    std::printf("%ld points in all; a session makes %ld allocations and keeps %zu outcomes; %d wrong\n", total,
                allocations, reference.outcomes.size(), wrong);
    // A leak found at exit ends the process without flushing the output.
    std::fflush(stdout);
    return wrong == 0 ? 0 : 1;
}
