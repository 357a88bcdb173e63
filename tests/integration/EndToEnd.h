// A test fixture that reads the small historian of historian.sql through the
// plug-in loaded from disk: the plug-in is initialized once for the suite and
// every test gets a connection of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/integration/HistorianFixture.h"
#include "tests/integration/PluginFunctions.h"
#include "tests/postgres/TestBackends.h"

namespace endtoend {

// One cell as the host sees it.  Floats compare equal within a relative 1e-6,
// since interpolated values need not round the same way on every machine.
struct CellValue {
    kelbo2_value_type_enum type = KELBO2_VALUE_NULL;
    float number = 0;
    std::string text;
};
bool operator==(const CellValue& left, const CellValue& right);
void PrintTo(const CellValue& cell, std::ostream* out);
CellValue Null();
CellValue Float(float value);
CellValue Text(const std::string& value);

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static const PluginFunctions& F() { return Plugin(); }
    static std::string DatabasePath();
    static std::string LogPath();
    static std::string Configuration();
    // The fixture's configuration for a backend; the server's database is
    // made and loaded from the fixture file at the first call of the suite.
    static std::string ConfigurationFor(pgtest::Backend backend);
    static TempDirectory& Directory();

    // Node and tag by path ("Plant/Reactor R1/Temperature"), walking names.
    kelbo2_node_struct* Node(const std::string& path) const;
    kelbo2_tag_struct* Tag(const std::string& path) const;
    std::vector<kelbo2_tag_struct*> Tags(const std::vector<std::string>& paths) const;

    // The bytes of a string handle, which is freed.
    static std::string Take(kelbo2_string_struct* hString);
    // The cells of a vector handle, which is freed.
    static std::vector<CellValue> TakeCells(kelbo2_vector_struct* hVector);

    kelbo2_connection_struct* m_hConnection = nullptr;

private:
    static std::unique_ptr<TempDirectory> s_pDirectory;
};

// The same tests against each backend: the connection of each test reads the
// fixture from the backend of its parameter.
class BackendEndToEnd : public EndToEnd, public ::testing::WithParamInterface<pgtest::Backend> {
protected:
    static void TearDownTestSuite();
    void SetUp() override;
};

}  // namespace endtoend
