// The server backend over TLS, through the plug-in loaded from disk, against
// the test server whose certificate for "localhost" a test authority signed:
// verify-full with the authority's certificate in folders named in ASCII, in
// letters of the Windows code page and in letters outside it, given with the
// system's own separators, in a keyword list and in a URI; and the refusals
// of a certificate for another name, of another authority and of a missing
// file, each saying why.  No password appears in any log line.
#include <string>
#include <vector>

#include "tests/integration/EndToEnd.h"
#include "tests/postgres/ConninfoQuoting.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/support/TestPlatform.h"

namespace endtoend {
namespace {

using pgtest::Cluster;
using pgtest::Quoted;
using pgtest::TestDatabase;

constexpr const char kPassword[] = "kelbo-test-secret";
constexpr const char kApplication[] = "kelbo_tls_test";

std::string PercentEncoded(const std::string& value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kDigits[c >> 4];
            encoded += kDigits[c & 15];
        }
    }
    return encoded;
}

class ServerTls : public EndToEnd {
protected:
    static void SetUpTestSuite() {
        EndToEnd::SetUpTestSuite();
        s_pDatabase = new TestDatabase(Cluster::SharedTls());
        s_pDatabase->Load(DatabasePath());
    }
    static void TearDownTestSuite() {
        delete s_pDatabase;
        s_pDatabase = nullptr;
        EndToEnd::TearDownTestSuite();
    }
    void SetUp() override {}
    void TearDown() override { Close(); }

    void Close() {
        if (m_hConnection != nullptr) F().connectionClose(m_hConnection);
        m_hConnection = nullptr;
    }

    // The database's keyword list with verify-full, reaching the server by
    // the name its certificate carries.
    static std::string ByName(const std::string& more) {
        return "host=localhost hostaddr=127.0.0.1 port=" + Cluster::SharedTls().primaryPort +
               " user=kelbo password=" + kPassword + " dbname=" + s_pDatabase->Name() +
               " connect_timeout=10 sslmode=verify-full application_name=" + kApplication + " " + more;
    }

    // A copy of a certificate in a folder of the test's own, by that name.
    static std::string Copy(const std::string& certificate, const std::string& folder, const std::string& name) {
        const std::string directory = testplatform::JoinPath(Directory().Path(), folder);
        testplatform::MakeDirectory(directory);
        const std::string path = testplatform::JoinPath(directory, name);
        testplatform::WriteWholeFile(path, testplatform::ReadWholeFile(certificate), 0644);
        return path;
    }

    kelbo2_status_enum Open(const std::string& conninfo, const std::string& log) {
        Close();
        const std::string configuration = TestDatabase::Configuration(conninfo) + ";Log=" + log;
        return F().connectionOpen(configuration.c_str(), &m_hConnection);
    }

    static TestDatabase* s_pDatabase;
};

TestDatabase* ServerTls::s_pDatabase = nullptr;

TEST_F(ServerTls, VerifyFullReadsWithTheAuthorityInAnyFolderAndRefusesWhatItCannotTrustSayingWhy) {
    const std::string authority = Cluster::SharedTls().caFile;
    const std::string plain = Copy(authority, "certificates", "ca.crt");
    // Letters of code page 1252, and letters that no single-byte code page
    // holds together, which reach libpq on Windows by the short 8.3 name.
    const std::string inCodePage = Copy(authority, "Zertifikate Grüße", "ca.crt");
    const std::string outside = Copy(authority, "証明書 сертификат", "Wurzel ü.crt");
    const std::string other = Copy(Cluster::SharedTls().otherCaFile, "Zertifikate Grüße", "andere.crt");
    const std::string missing = testplatform::JoinPath(testplatform::JoinPath(Directory().Path(), "証明書 сертификат"),
                                                       "fehlt.crt");
#if defined(_WIN32)
    const std::string missingReason = "the sslrootcert path '" + missing + "' cannot be given to libpq";
#else
    const std::string missingReason = "root certificate file \"" + missing + "\" does not exist";
#endif
    const struct {
        std::string what;
        std::string conninfo;
        std::string refusal;  // empty: it opens and reads
    } cases[] = {
        {"an ASCII folder", ByName("sslrootcert=" + Quoted(plain)), ""},
        {"a folder in the code page", ByName("sslrootcert=" + Quoted(inCodePage)), ""},
        {"a folder outside the code page", ByName("sslrootcert=" + Quoted(outside)), ""},
        {"a URI", "postgresql://kelbo:" + std::string(kPassword) + "@localhost:" + Cluster::SharedTls().primaryPort +
                      "/" + s_pDatabase->Name() + "?hostaddr=127.0.0.1&sslmode=verify-full&application_name=" +
                      kApplication + "&sslrootcert=" + PercentEncoded(outside),
         ""},
        {"another host name", "host=127.0.0.1 port=" + Cluster::SharedTls().primaryPort + " user=kelbo password=" +
                                  kPassword + " dbname=" + s_pDatabase->Name() +
                                  " sslmode=verify-full sslrootcert=" + Quoted(plain),
         "does not match host name \"127.0.0.1\""},
        {"another authority", ByName("sslrootcert=" + Quoted(other)), "certificate verify failed"},
        {"a missing file", ByName("sslrootcert=" + Quoted(missing)), missingReason},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what + ": " + c.conninfo);
        const std::string log = Directory().File("tls-" + std::to_string(number++) + ".log");
        const kelbo2_status_enum status = Open(c.conninfo, log);
        const std::string logged = testplatform::PathExists(log) ? testplatform::ReadWholeFile(log) : "";
        EXPECT_EQ(logged.find(kPassword), std::string::npos) << logged;
        if (!c.refusal.empty()) {
            EXPECT_EQ(status, KELBO2_STATUS_ERROR);
            EXPECT_NE(logged.find(c.refusal), std::string::npos) << logged;
            continue;
        }
        ASSERT_EQ(status, KELBO2_STATUS_OK) << logged;
        kelbo2_tag_struct* const hTag = Tag("Plant/Reactor R1/Temperature");
        kelbo2_vector_struct* hVector = nullptr;
        ASSERT_EQ(F().connectionReadCurrentData(m_hConnection, &hTag, 1, &hVector), KELBO2_STATUS_OK) << logged;
        EXPECT_EQ(TakeCells(hVector), std::vector<CellValue>{Float(80)});
        // The sessions of the connection are encrypted ones.
        EXPECT_EQ(pgtest::QueryText(Cluster::SharedTls().primary,
                                    std::string("SELECT bool_and(s.ssl) AND count(*) > 0 FROM pg_stat_ssl s JOIN "
                                                "pg_stat_activity a USING (pid) WHERE a.application_name = '") +
                                        kApplication + "'"),
                  "t");
        Close();
    }
}

}  // namespace
}  // namespace endtoend
