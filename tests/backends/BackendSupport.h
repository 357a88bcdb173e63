// The backends that the read tests run against: the historian file, and the
// same file loaded into a database of the PostgreSQL test server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/IConnection.h"
#include "tests/postgres/TestBackends.h"

namespace pgtest {
class TestDatabase;
}

namespace historian_test {

using pgtest::AllBackends;
using pgtest::Backend;
using pgtest::BackendName;

// A connection to the fixture file at `path` through one backend; the server
// backend gets a database of its own, dropped with this object.
class BackendFixture {
public:
    BackendFixture();
    ~BackendFixture();
    runtime::Ref<orvid::IConnection> Open(Backend backend, const std::string& path, const std::string& extra = "");
    // The libpq connection string of the server's database the last Open
    // loaded; throws when none was.
    std::string Conninfo() const;

private:
    std::unique_ptr<pgtest::TestDatabase> m_hDatabase;
};

}  // namespace historian_test
