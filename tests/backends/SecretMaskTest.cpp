// A password never leaves the module: not in a message that quotes all of it,
// a piece of it or its escaped form, whether the module's configuration
// parser, libpq or a translation of libpq's message wrote it.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "adapter/Backends.h"
#include "adapter/core/SecretMask.h"

namespace historian_test {
namespace {

// With the configuration known, a message that quotes any piece of its
// password hides it, in whatever words the message is written.
TEST(SecretMask, HidesEveryPieceOfAKnownPassword) {
    const struct {
        const char* configuration;
        const char* message;
        const char* masked;
    } cases[] = {
        // The module's own split of an unbraced ";", and a key made of the
        // rest.
        {"Backend=PostgreSQL;Connection=host=a password=ab;cdZq7Secret",
         "The configuration entry 'cdZq7Secret' is not of the form key=value.",
         "The configuration entry '***' is not of the form key=value."},
        {"Backend=PostgreSQL;Connection=host=a password=ab;cdZq7Secret=1",
         "Unknown configuration key 'cdZq7Secret'; the keys are Backend, Database",
         "Unknown configuration key '***'; the keys are Backend, Database"},
        // libpq's keyword of a password's second word, in English and in a
        // translation; a short piece only where it stands quoted.
        {"host=a password=Zq7Secret Wx9Tail=x", "invalid connection option \"Wx9Tail\"",
         "invalid connection option \"***\""},
        {"host=a password=Zq7Secret Wx9Tail", "fehlendes \xC2\xBB=\xC2\xAB nach \xC2\xBBWx9Tail\xC2\xAB in der Zeichenkette",
         "fehlendes \xC2\xBB=\xC2\xAB nach \xC2\xBB***\xC2\xAB in der Zeichenkette"},
        {"host=a password=Zq7Secret ab", "ung\xC3\xBCltige Verbindungsoption \xE2\x80\x9E" "ab\xE2\x80\x9C, about ab",
         "ung\xC3\xBCltige Verbindungsoption \xE2\x80\x9E***\xE2\x80\x9C, about ab"},
        // A URI query's parameters after "&", escaped and braced forms.
        {"postgresql://h/db?password=Zq7Secret&Wx9Tail=1", "invalid URI query parameter: \"Wx9Tail\"",
         "invalid URI query parameter: \"***\""},
        {"postgresql://kelbo:Zq7%53ecret@h/db", "token Zq7Secret and Zq7%53ecret", "token *** and ***"},
        {"Connection={host=a password=Zq7}}Secret}", "the password Zq7}Secret", "the password ***"},
        {"host=a password=Zq7\\ Secret", "word \"Zq7\\\" then \"Zq7 Secret\"", "word \"***\" then \"***\""},
        // A user part that libpq reads otherwise than meant.
        {"postgresql://kelbo:Zq7/Secret@h/db", "invalid integer value \"Zq7\" for connection option \"port\"",
         "invalid integer value \"***\" for connection option \"port\""},
        // A run of 8 characters or more of a password is hidden; a user or
        // database name that shares a shorter word with it stays.
        {"host=a password=Zq7SecretLonger", "x Zq7SecretL y", "x *** y"},
        {"host=h user=kelbo password=kelbo-test-secret dbname=kelbo_test_1",
         "password authentication failed for user \"kelbo\", database 'kelbo_test_1'",
         "password authentication failed for user \"kelbo\", database 'kelbo_test_1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        EXPECT_EQ(historian::MaskSecrets(c.message, c.configuration), c.masked);
    }
}

// What RememberSecrets was given masks every later message of the process.
TEST(SecretMask, RemembersThePasswordsOfAConfiguration) {
    const std::string message = "invalid connection option \"Rm4Tail\"";
    EXPECT_EQ(historian::MaskSecrets(message), message);
    historian::RememberSecrets("Backend=PostgreSQL;Connection={host=a password=Rm4Secret Rm4Tail=1}");
    EXPECT_EQ(historian::MaskSecrets(message), "invalid connection option \"***\"");
    // A configuration without a password adds nothing.
    historian::RememberSecrets("Database=plant.db");
    EXPECT_EQ(historian::MaskSecrets("Database plant.db"), "Database plant.db");
}

std::string ReadIfThere(const std::string& path) {
    return testplatform::PathExists(path) ? testplatform::ReadWholeFile(path) : std::string();
}

// Every configuration of the table fails to open, and neither the exception,
// nor the log, nor the configuration tool's output shows its password, which
// is "{S}" and "{T}" in these texts: each case has passwords of its own, so
// that one case's knowledge does not help another.
TEST(SecretMask, NoMessageShowsAPasswordOfTheConfiguration) {
    const struct {
        const char* connection;
        const char* reason;  // what the message still says, with libpq
    } cases[] = {
        {"{host=127.0.0.1 port=1 password=ab;cd{S}", "has a '{' without its closing '}'"},
        {"{host=127.0.0.1 port=1 password=ab}cd{S}}", "has text after its closing '}'"},
        {"{host=127.0.0.1 port=1 password={S}&{T}", "has a '{' without its closing '}'"},
        {"host=127.0.0.1 port=1 password=ab;{S}", "is not of the form key=value"},
        {"host=127.0.0.1 port=1 password=ab;{S}=1", "Unknown configuration key"},
        {"postgresql://kelbo:{S}%zz@127.0.0.1:1/db", "invalid percent-encoded token"},
        {"postgresql://kelbo@127.0.0.1:1/db?password={S}%zz", "invalid percent-encoded token"},
        {"postgresql://kelbo@127.0.0.1:1/db?pass%77ord={S}%zz", "invalid percent-encoded token"},
        {"postgresql://kelbo@127.0.0.1:1/db?password={S}&{T}", "missing key/value separator"},
        {"postgresql://kelbo@127.0.0.1:1/db?password={S}&{T}=1", "invalid URI query parameter"},
        {"postgresql://kelbo:{S}/{T}@127.0.0.1:1/db", "invalid integer value"},
        {"postgresql://kelbo:{S}@[::1/db", "matching \"]\""},
        {"{host=127.0.0.1 port=1 password={S} {T}}", "missing \"=\" after"},
        {"{host=127.0.0.1 port=1 password={S} {T}=x}", "invalid connection option"},
        {"{host=127.0.0.1 port=1 sslpassword={S} {T}}", "missing \"=\" after"},
        {"{host=127.0.0.1 port=1 password={S}}}{T} x}", "missing \"=\" after"},
        {"{host=127.0.0.1 port=1 password = '{S} \\' {T}}", "unterminated quoted string"},
        {"{host=127.0.0.1 port=1 password={S}\\ {T}}", "Connection refused"},
    };
    const char* plugin = std::getenv("KELBO_PLUGIN_DIR");
    ASSERT_NE(plugin, nullptr);
    const std::string tool = testplatform::JoinPath(plugin, "OrvidAccess.Config.exe");
    ScratchDirectory dir;
    int number = 0;
    for (const auto& c : cases) {
        const std::string head = "Sq" + std::to_string(++number) + "Head";
        const std::string tail = "Tq" + std::to_string(number) + "Tail";
        std::string connection = c.connection;
        for (const auto& [name, value] : {std::pair{"{S}", head}, std::pair{"{T}", tail}}) {
            for (std::size_t at; (at = connection.find(name)) != std::string::npos;) connection.replace(at, 3, value);
        }
        SCOPED_TRACE(connection);
        const std::string log = dir.File("log-" + std::to_string(number) + ".txt");
        // The log key first: an unclosed brace takes the rest of the text.
        const std::string configuration = "Backend=PostgreSQL;Connection=" + connection;
        std::string message;
        try {
            historian::OpenConnection(runtime::String::FromUtf8("Log=" + log + ";" + configuration));
            ADD_FAILURE() << "opened";
        } catch (const std::exception& e) {
            message = e.what();
        }
        // Without a Log entry the module writes to standard error.
        ::testing::internal::CaptureStderr();
        try {
            historian::OpenConnection(runtime::String::FromUtf8(configuration));
        } catch (const std::exception&) {
        }
        const std::string errors = ::testing::internal::GetCapturedStderr();
        const testplatform::ProgramRun run = testplatform::RunProgram({tool, configuration}, dir.File(""));
        std::vector<std::pair<const char*, std::string>> shown = {{"exception", message},
                                                                   {"log", ReadIfThere(log)},
                                                                   {"standard error", errors},
                                                                   {"tool", run.output + run.errors}};
#if !defined(_WIN32)
        testplatform::WriteWholeFile(dir.File("input.txt"), configuration, 0600);
        const testplatform::ProgramRun fromInput = testplatform::RunProgram(
            {"/bin/sh", "-c", "exec \"$0\" - < \"$1\"", tool, dir.File("input.txt")}, dir.File(""));
        shown.emplace_back("tool reading its input", fromInput.output + fromInput.errors);
        EXPECT_EQ(fromInput.exitCode, 1);
#endif
        EXPECT_EQ(run.exitCode, 1);
        for (const auto& [source, text] : shown) {
            EXPECT_EQ(text.find(head), std::string::npos) << source << ": " << text;
            EXPECT_EQ(text.find(tail), std::string::npos) << source << ": " << text;
#if defined(KELBO_HAVE_POSTGRESQL)
            EXPECT_NE(text.find(c.reason), std::string::npos) << source << ": " << text;
#else
            EXPECT_NE(text.find("This build has no PostgreSQL backend."), std::string::npos) << source << ": " << text;
#endif
        }
    }
}

}  // namespace
}  // namespace historian_test
