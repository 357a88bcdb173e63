// SQLite's column accessors answer an allocation failure with a default value
// (a null text, 0); the module must take that for the failure it is, never for
// an empty name or text.  SQLite's allocator is replaced by one that fails
// while the test arms it.
#include "tests/historian/HistorianTestSupport.h"

#include <sqlite3.h>

#include "adapter/Database.h"
#include "adapter/Statement.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

// Fails every allocation from the `failFrom`-th on, counting while armed.
class FailingSqliteAllocator {
public:
    FailingSqliteAllocator() {
        Disarm();
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_GETMALLOC, &s_real);
        sqlite3_mem_methods failing = s_real;
        failing.xMalloc = [](int size) { return Fails() ? nullptr : s_real.xMalloc(size); };
        failing.xRealloc = [](void* p, int size) { return Fails() ? nullptr : s_real.xRealloc(p, size); };
        sqlite3_config(SQLITE_CONFIG_MALLOC, &failing);
        sqlite3_initialize();
    }
    ~FailingSqliteAllocator() {
        Disarm();
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_MALLOC, &s_real);
        sqlite3_initialize();
    }
    FailingSqliteAllocator(const FailingSqliteAllocator&) = delete;
    FailingSqliteAllocator& operator=(const FailingSqliteAllocator&) = delete;

    void Arm(long failFrom) {
        s_count = 0;
        s_failFrom = failFrom;
    }
    void Disarm() { s_failFrom = -1; }
    bool Failed() const { return s_failFrom >= 0 && s_count > s_failFrom; }

private:
    static bool Fails() { return s_failFrom >= 0 && s_count++ >= s_failFrom; }

    static inline sqlite3_mem_methods s_real{};
    static inline long s_count = 0;
    static inline long s_failFrom = -1;
};

class ColumnMemory : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFixture(database);
        // A string tag whose sample is stored as an integer: its text is
        // made, with an allocation, when the column is read.
        historian::Database writer = historian::Database::OpenForWriting(database);
        writer.Prepare("INSERT INTO tags (id, node, position, name, value_type) "
                       "SELECT 900, node, 99, 'Nummer', 'string' FROM tags LIMIT 1").Run();
        writer.Prepare("INSERT INTO samples VALUES (900, 0, 1234567890123)").Run();
    }
    ScratchDirectory dir;
    std::string database = dir.File("plant.db");
};

TEST_F(ColumnMemory, AccessorsThrowWhereSqliteGivesADefaultForWantOfMemory) {
    FailingSqliteAllocator allocator;
    historian::Database db = historian::Database::OpenReadOnly(database);
    historian::Statement statement = db.Prepare("SELECT 1234567890123, NULL, 0, '', 0.0");
    // Each check reads a fresh row with every allocation failing.
    auto armedRow = [&] {
        allocator.Disarm();
        statement.Start();
        EXPECT_TRUE(statement.Step());
        allocator.Arm(0);
        return &statement;
    };
    EXPECT_THROW(armedRow()->ColumnText(0), runtime::OutOfMemoryException);
    // A NULL, a zero and an empty text are values, not failures.
    EXPECT_EQ(armedRow()->ColumnText(1), "");
    EXPECT_EQ(armedRow()->ColumnInt64(2), 0);
    EXPECT_EQ(armedRow()->ColumnText(3), "");
    EXPECT_EQ(armedRow()->ColumnDouble(4), 0.0);
    EXPECT_EQ(armedRow()->ColumnInt64(0), 1234567890123);
    allocator.Disarm();
    EXPECT_EQ(statement.ColumnText(0), "1234567890123");
    statement.Start();
}

// Whichever allocation fails, a read ends in an exception or in the right
// text; it never answers an empty one.
TEST_F(ColumnMemory, AFailedAllocationInAStringReadIsAnErrorNeverAnEmptyText) {
    FailingSqliteAllocator allocator;
    const auto hConnection = OpenFixture(database);
    const auto hTags = Tags(*hConnection, {"Zürich/Reaktor R1/Nummer"});
    int failures = 0;
    for (long n = 0;; ++n) {
        auto hValues = runtime::NewArray<runtime::Object>(1);
        allocator.Arm(n);
        try {
            hConnection->ReadCurrentData(hTags, hValues);
        } catch (const runtime::Exception&) {
            ++failures;
            continue;
        }
        const bool failed = allocator.Failed();
        allocator.Disarm();
        EXPECT_EQ(Describe((*hValues)[0]), "String 1234567890123") << "allocation " << n;
        if (!failed) break;
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace historian_test
