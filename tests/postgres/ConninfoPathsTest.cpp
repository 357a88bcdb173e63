// The paths of a connection string as the Windows build hands them to libpq,
// which opens them with the C runtime's narrow calls: each must open the file
// the UTF-8 path names, from the string itself, a URI or the service file,
// and a path that cannot be handed over is refused naming its keyword and
// the reason.  The test reads each file back through fopen, as libpq does.
#include <libpq-fe.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "adapter/postgres/ConninfoPaths.h"
#include "runtime/Exception.h"
#include "tests/postgres/ConninfoQuoting.h"
#include "tests/support/TestPlatform.h"

namespace {

using historian::postgres::WithOpenablePaths;
using pgtest::Quoted;
using testplatform::JoinPath;

// A folder named in letters of code page 1252 (and of most single-byte
// code pages of Europe), and one in letters that no one code page holds.
const char kInCodePage[] = "Zertifikate Grüße";
const char kOutside[] = "証明書 сертификат";

// The value libpq reads for a keyword from a connection string; "(none)"
// when it has none.
std::string Value(const std::string& conninfo, const std::string& keyword) {
    char* pError = nullptr;
    PQconninfoOption* pOptions = PQconninfoParse(conninfo.c_str(), &pError);
    if (pOptions == nullptr) {
        const std::string reason = pError != nullptr ? pError : "";
        PQfreemem(pError);
        return "(unparsable: " + reason + ")";
    }
    std::string value = "(none)";
    for (const PQconninfoOption* p = pOptions; p->keyword != nullptr; ++p) {
        if (keyword == p->keyword && p->val != nullptr) value = p->val;
    }
    PQconninfoFree(pOptions);
    return value;
}

// What the narrow fopen reads from `name`, as libpq and OpenSSL open it.
std::string ReadNarrow(const std::string& name) {
    FILE* pFile = std::fopen(name.c_str(), "rb");
    if (pFile == nullptr) return "(cannot be opened)";
    std::string content;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0;) content.append(buffer, n);
    std::fclose(pFile);
    return content;
}

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::string RefusalOf(const std::string& conninfo) {
    try {
        WithOpenablePaths(conninfo);
    } catch (const runtime::IOException& e) {
        return e.Message().ToUtf8();
    }
    return "(not refused)";
}

class ConninfoPaths : public ::testing::Test {
protected:
    void SetUp() override { m_root = testplatform::MakeTempDirectory("kelbo-paths-"); }
    void TearDown() override {
        testplatform::UnsetEnv("PGSERVICEFILE");
        testplatform::RemoveTree(m_root);
    }

    std::string Folder(const std::string& name) const {
        const std::string path = JoinPath(m_root, name);
        testplatform::MakeDirectory(path);
        return path;
    }
    std::string File(const std::string& folder, const std::string& name, const std::string& content) const {
        const std::string path = JoinPath(Folder(folder), name);
        testplatform::WriteWholeFile(path, content, 0644);
        return path;
    }

    std::string m_root;
};

TEST_F(ConninfoPaths, EveryPathKeywordOpensTheFileItNamesAndTheRestStaysAsGiven) {
    for (const char* folder : {kInCodePage, kOutside}) {
        for (const char* keyword : {"sslrootcert", "sslcert", "sslkey", "sslcrl", "passfile"}) {
            SCOPED_TRACE(std::string(keyword) + " in " + folder);
            const std::string content = std::string("the ") + keyword + " of " + folder;
            const std::string path = File(folder, std::string(keyword) + " ü.pem", content);
            const std::string conninfo = "host=db.example port=5433 user=analyst password='ge heim' " +
                                         std::string(keyword) + "=" + Quoted(path) + " application_name='Zürich'";
            const std::string result = WithOpenablePaths(conninfo);
            EXPECT_EQ(ReadNarrow(Value(result, keyword)), content) << result;
            EXPECT_EQ(Value(result, "password"), "ge heim");
            EXPECT_EQ(Value(result, "port"), "5433");
            // Not a path: the server gets it as UTF-8.
            EXPECT_EQ(Value(result, "application_name"), "Zürich");
        }
    }
    const std::string crls = Folder(std::string(kOutside) + "/Sperrlisten");
    const std::string directory = Value(WithOpenablePaths("sslcrldir=" + Quoted(crls)), "sslcrldir");
    const DWORD attributes = GetFileAttributesA(directory.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) << directory;
}

TEST_F(ConninfoPaths, ANameTheCodePageWritesIsGivenInItAndAnyOtherByItsShortName) {
    const std::string inCodePage = File(kInCodePage, "ca.crt", "in the code page");
    const std::string outside = File(kOutside, "ca.crt", "outside");
    const std::string fitting = Value(WithOpenablePaths("sslrootcert=" + Quoted(inCodePage)), "sslrootcert");
    const std::string shortName = Value(WithOpenablePaths("sslrootcert=" + Quoted(outside)), "sslrootcert");
    const std::wstring wide = testplatform::Widen(inCodePage);
    BOOL lossy = FALSE;
    char narrow[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, narrow, sizeof narrow, nullptr, &lossy);
    if (!lossy) {
        EXPECT_EQ(fitting, narrow) << "code page " << GetACP();
    }
    EXPECT_TRUE(IsAscii(shortName)) << shortName;
    EXPECT_NE(shortName.find('~'), std::string::npos) << shortName;
    EXPECT_EQ(ReadNarrow(shortName), "outside");
}

TEST_F(ConninfoPaths, ATextWhosePathsNeedNoChangeComesBackAsItIs) {
    const std::string ascii = File("certificates", "ca.crt", "ascii");
    for (const std::string& conninfo : std::vector<std::string>{
             "host=db.example dbname=plant user=analyst password=secret",
             "host=db.example sslmode=verify-full sslrootcert=" + Quoted(ascii) + " passfile=" + Quoted(ascii),
             "postgresql://analyst:secret@db.example/plant?sslrootcert=C%3A%5Cssl%5Cca.crt",
             // A name outside ASCII that is no path, and text libpq cannot
             // parse, whose refusal is libpq's own.
             "host=db.example application_name='Grüße 証明書'",
             "host=db.example sslrootcert='" + std::string(kOutside) + "/unterminated",
         }) {
        EXPECT_EQ(WithOpenablePaths(conninfo), conninfo);
    }
}

TEST_F(ConninfoPaths, AUriIsReadAsLibpqReadsItWithItsPathsConverted) {
    const std::string path = File(kOutside, "ca.crt", "from a URI");
    std::string encoded;
    for (const unsigned char c : path) {
        static const char kDigits[] = "0123456789ABCDEF";
        encoded += std::string("%") + kDigits[c >> 4] + kDigits[c & 15];
    }
    const std::string result = WithOpenablePaths("postgresql://analyst:se%20cret@db1:5433,db2/plant"
                                                 "?sslmode=verify-full&sslrootcert=" + encoded);
    EXPECT_EQ(ReadNarrow(Value(result, "sslrootcert")), "from a URI") << result;
    EXPECT_EQ(Value(result, "host"), "db1,db2");
    EXPECT_EQ(Value(result, "port"), "5433,");
    EXPECT_EQ(Value(result, "dbname"), "plant");
    EXPECT_EQ(Value(result, "user"), "analyst");
    EXPECT_EQ(Value(result, "password"), "se cret");
    EXPECT_EQ(Value(result, "sslmode"), "verify-full");
}

TEST_F(ConninfoPaths, TheServicesPathsAreConvertedUnlessTheTextGivesItsOwn) {
    const std::string root = File(kOutside, "ca.crt", "the service's authority");
    const std::string passwords = File(kInCodePage, "pgpass.conf", "the service's passwords");
    const std::string ascii = File("certificates", "ca.crt", "the string's own");
    const std::string serviceFile = File("services", "pg_service.conf",
                                         "# services\r\n[other]\r\nsslrootcert=" + ascii + "\r\n\r\n[plant]\r\n"
                                         "  host=db.example\r\nsslrootcert=" + root + "  \r\npassfile=" + passwords +
                                         "\r\n[later]\r\nsslcert=" + root + "\r\n");
    testplatform::SetEnv("PGSERVICEFILE", serviceFile);
    const std::string result = WithOpenablePaths("service=plant dbname=plant");
    EXPECT_EQ(Value(result, "service"), "plant") << result;
    EXPECT_EQ(ReadNarrow(Value(result, "sslrootcert")), "the service's authority") << result;
    EXPECT_EQ(ReadNarrow(Value(result, "passfile")), "the service's passwords") << result;
    // Only the paths: the rest the service gives is left to libpq.
    EXPECT_EQ(Value(result, "host"), "(none)");
    EXPECT_EQ(Value(result, "sslcert"), "(none)");

    const std::string own = WithOpenablePaths("service=plant sslrootcert=" + Quoted(ascii));
    EXPECT_EQ(Value(own, "sslrootcert"), ascii) << own;
    EXPECT_EQ(ReadNarrow(Value(own, "passfile")), "the service's passwords") << own;
    // A service whose paths need nothing.
    EXPECT_EQ(WithOpenablePaths("service=other"), "service=other");
}

TEST_F(ConninfoPaths, APathThatCanBeGivenInNeitherFormIsRefusedNamingTheKeywordAndWhy) {
    const std::string missingFile = JoinPath(Folder(kOutside), "fehlt.crt");
    const std::string missingFolder = JoinPath(JoinPath(m_root, "Ωμέγα 証明書"), "key.pem");
    const struct {
        std::string conninfo;
        std::string keyword;
        std::string path;
    } cases[] = {
        {"host=db.example password=secret sslrootcert=" + Quoted(missingFile), "sslrootcert", missingFile},
        {"host=db.example sslcert=" + Quoted(File(kOutside, "client.crt", "here")) + " sslkey=" +
             Quoted(missingFolder), "sslkey", missingFolder},
    };
    for (const auto& c : cases) {
        const std::string refusal = RefusalOf(c.conninfo);
        EXPECT_NE(refusal.find("the " + c.keyword + " path '" + c.path + "' cannot be given to libpq"),
                  std::string::npos) << refusal;
        EXPECT_NE(refusal.find("there is no such file"), std::string::npos) << refusal;
        EXPECT_EQ(refusal.find("secret"), std::string::npos) << refusal;
    }
}

}  // namespace
