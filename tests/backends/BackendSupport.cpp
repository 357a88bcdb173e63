// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include "tests/backends/BackendSupport.h"

#include <stdexcept>

#ifdef KELBO_HAVE_POSTGRESQL
#include "adapter/postgres/PostgresConnection.h"
#include "tests/postgres/PostgresTestServer.h"
#else
// A build without the server backend never makes a test database; the
// fixture's holder only needs the type to be complete.
namespace pgtest {
class TestDatabase {};
}  // namespace pgtest
#endif

namespace historian_test {

BackendFixture::BackendFixture() = default;
BackendFixture::~BackendFixture() = default;

runtime::Ref<orvid::IConnection> BackendFixture::Open(Backend backend, const std::string& path,
                                                      const std::string& extra) {
    if (backend == Backend::SQLite) return OpenFixture(path, extra);
#ifdef KELBO_HAVE_POSTGRESQL
    m_hDatabase = std::make_unique<pgtest::TestDatabase>();
    m_hDatabase->Load(path);
    return historian::postgres::PostgresConnection::Open(
        runtime::String::FromUtf8(pgtest::TestDatabase::Configuration(m_hDatabase->Primary()) + extra));
#else
    throw std::runtime_error("this build has no PostgreSQL backend");
#endif
}

std::string BackendFixture::Conninfo() const {
#ifdef KELBO_HAVE_POSTGRESQL
    if (m_hDatabase) return m_hDatabase->Primary();
#endif
    throw std::runtime_error("no server database was opened");
}

}  // namespace historian_test
