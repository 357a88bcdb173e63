#include "tests/integration/HistorianFixture.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/TestPlatform.h"

namespace endtoend {

TempDirectory::TempDirectory() : m_strPath(testplatform::MakeTempDirectory("kelbo-e2e-")) {}

TempDirectory::~TempDirectory() { testplatform::RemoveTree(m_strPath); }

std::string TempDirectory::File(const std::string& name) const { return testplatform::JoinPath(m_strPath, name); }

void RunSql(const std::string& databasePath, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(databasePath.c_str(), &db) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + databasePath + ": " + message);
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("SQL failed on " + databasePath + ": " + message);
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFixtureHistorian(const std::string& databasePath) {
    RunSql(databasePath, ReadTextFile(KELBO_SCHEMA_SQL_FILE) + ReadTextFile(KELBO_FIXTURE_SQL_FILE));
}

}  // namespace endtoend
