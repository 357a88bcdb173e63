// SQLite's column accessors answer an allocation failure with a default value
// (a null text, 0); the module must take that for the failure it is, never for
// an empty name or text.  SQLite's allocator is replaced by one that fails
// while the test arms it.  (The torture test makes the accessors fail in every
// read of a whole session.)
#include "tests/backends/HistorianTestSupport.h"

#include <sqlite3.h>

#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/Statement.h"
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

private:
    static bool Fails() { return s_failFrom >= 0 && s_count++ >= s_failFrom; }

    static inline sqlite3_mem_methods s_real{};
    static inline long s_count = 0;
    static inline long s_failFrom = -1;
};

class ColumnMemory : public ::testing::Test {
protected:
    void SetUp() override { WriteFixture(database); }
    ScratchDirectory dir;
    std::string database = dir.File("plant.db");
};

TEST_F(ColumnMemory, AccessorsThrowWhereSqliteGivesADefaultForWantOfMemory) {
    FailingSqliteAllocator allocator;
    historian::sqlite::Database db = historian::sqlite::Database::OpenReadOnly(database, historian::sqlite::ReadMode::Shared, 0);
    historian::sqlite::Statement statement = db.Prepare("SELECT 1234567890123, NULL, 0, '', 0.0");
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
    // The same through a column looked up once.
    EXPECT_THROW(armedRow()->At(0).Text(), runtime::OutOfMemoryException);
    EXPECT_EQ(armedRow()->At(1).Text(), "");
    EXPECT_EQ(armedRow()->At(3).Text(), "");
    EXPECT_EQ(armedRow()->At(0).Int64(), 1234567890123);
    EXPECT_EQ(armedRow()->At(2).Int64(), 0);
    allocator.Disarm();
    EXPECT_EQ(statement.ColumnText(0), "1234567890123");
    statement.Start();
}

}  // namespace
}  // namespace historian_test
