
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include "adapter/core/Configuration.h"
#include "adapter/core/SecretMask.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

using historian::Configuration;

// Configuration takes runtime strings while the case tables are UTF-8 literals, so each text is
// converted here. The expected values stay UTF-8, so "Zürich" in a path has to survive the
// conversion in both directions.
runtime::String Text(const std::string& utf8) { return runtime::String::FromUtf8(utf8); }

// One text that must parse, with the values it must give. An empty `log` stands for a text without
// a Log key, and `Verbose` is what a text without a LogLevel key gets.
struct GoodCase {
    const char* text;
    const char* database;
    const char* log;
    orvid::LogLevel level;
};

// An entry is split at its first "=" only, so "Database=a=b.db" gives the path "a=b.db". Blanks
// and tabs around key and value are dropped, and the order of the keys does not matter. A level
// may be given by its name in any case or by its number: "loglevel=1" is Error.
TEST(HistorianConfiguration, ReadsKeysInAnyCaseWithBlanksAndEmptyEntries) {
    const GoodCase cases[] = {
        {"Database=plant.db", "plant.db", "", orvid::LogLevel::Verbose},
        {"  database = plant.db ; ", "plant.db", "", orvid::LogLevel::Verbose},
        {";;DATABASE=/data/Zürich plant.db;;", "/data/Zürich plant.db", "", orvid::LogLevel::Verbose},
        {"Log=a.log;LogLevel=warning;Database=p.db", "p.db", "a.log", orvid::LogLevel::Warning},
        {"Database=p.db;loglevel=1", "p.db", "", orvid::LogLevel::Error},
        {"Database=p.db;LOGLEVEL=Information", "p.db", "", orvid::LogLevel::Information},
        {"Database=a=b.db", "a=b.db", "", orvid::LogLevel::Verbose},
        {"\tDatabase\t=\tp.db\t", "p.db", "", orvid::LogLevel::Verbose},
    };
    for (const GoodCase& c : cases) {
        // The trace adds the text of the case to a failure, since the failing line is the same for
        // the whole table.
        SCOPED_TRACE(c.text);
        const Configuration configuration = Configuration::Parse(Text(c.text));
        EXPECT_EQ(configuration.databasePath, c.database);
        EXPECT_EQ(configuration.logPath, c.log);
        EXPECT_EQ(configuration.logLevel, c.level);
    }
}

// One text that must be refused. The expected exception type is kept as a pointer to a check
// function, because a table row cannot hold a type; `Is<E>` supplies the function for a type E.
struct BadCase {
    const char* text;
    // Compared as a substring, so a case can give just the telling piece and leave the rest of the
    // message free to change.
    const char* messagePart;  // what the message must name
    bool (*isExpectedType)(const runtime::Exception&);
};

// The cast looks at the dynamic type, so an exception derived from E passes too. The caller has to
// hand over the caught reference, since a copy into the base class would lose that type.
template <class E>
bool Is(const runtime::Exception& e) {
    return dynamic_cast<const E*>(&e) != nullptr;
}

// Parses a text that must be refused with an exception of the case's type
// whose message names the fault; returns the message.
std::string ExpectRefused(const BadCase& c) {
    SCOPED_TRACE(c.text);
    try {
        Configuration::Parse(Text(c.text));
        // Records the failure without leaving the function, so the remaining cases of the table
        // still run. Control then falls through to the empty return below.
        ADD_FAILURE() << "no exception";
    } catch (const runtime::Exception& e) {
        // An exception that is not a runtime::Exception is not caught here; it leaves the function
        // and GoogleTest fails the test with it.
        EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        EXPECT_TRUE(c.isExpectedType(e)) << typeid(e).name();
        return e.what();
    }
    // Reached only when nothing was thrown, which is already recorded as a failure; the empty text
    // is just there to have a result.
    return "";
}

// FormatException stands for an entry or value that cannot be read, ArgumentException for readable
// entries that do not fit: a key missing, unknown, repeated or meant for the other backend.
// Several values sit just past a bound. 18446744073709551616 is 2^64, and 17179869184G is 2^34
// times 2^30, so it overflows only once the suffix is applied. ReadTimeout=2147484 would be
// 2147484000 milliseconds, more than the 2147483647 of a signed 32-bit number, though the seconds
// alone would fit.
TEST(HistorianConfiguration, RefusesFaultsWithAMessageNamingThem) {
    const BadCase cases[] = {
        {"", "no Database key", Is<runtime::ArgumentException>},
        {" ; ;", "no Database key", Is<runtime::ArgumentException>},
        {"Log=a.log", "no Database key", Is<runtime::ArgumentException>},
        {"Database", "'Database' is not of the form key=value", Is<runtime::FormatException>},
        {"Database=p.db;garbage", "'garbage' is not of the form key=value", Is<runtime::FormatException>},
        {"=p.db", "'=p.db' is not of the form key=value", Is<runtime::FormatException>},
        {"Database=", "'Database' has an empty value", Is<runtime::FormatException>},
        {"Database=p.db;Colour=blue", "Unknown configuration key 'Colour'", Is<runtime::ArgumentException>},
        {"Database=p.db;database=q.db", "'database' is given twice", Is<runtime::ArgumentException>},
        {"Database=p.db;LogLevel=loud", "LogLevel='loud'", Is<runtime::FormatException>},
        {"Database=p.db;LogLevel=5", "LogLevel='5'", Is<runtime::FormatException>},
        {"Database=p.db;MemoryLimit=0", "MemoryLimit='0'", Is<runtime::FormatException>},
        {"Database=p.db;MemoryLimit=12T", "MemoryLimit='12T'", Is<runtime::FormatException>},
        {"Database=p.db;MemoryLimit=G", "MemoryLimit='G'", Is<runtime::FormatException>},
        {"Database=p.db;MemoryLimit=-5", "MemoryLimit='-5'", Is<runtime::FormatException>},
        {"Database=p.db;MemoryLimit=18446744073709551616", "MemoryLimit='18446744073709551616'",
         Is<runtime::FormatException>},
        {"Database=p.db;MemoryLimit=17179869184G", "MemoryLimit='17179869184G'", Is<runtime::FormatException>},
        {"Database=p.db;BusyTimeout=-1", "BusyTimeout='-1' is not a number of milliseconds",
         Is<runtime::FormatException>},
        {"Database=p.db;BusyTimeout=2147483648", "BusyTimeout='2147483648'", Is<runtime::FormatException>},
        {"Database=p.db;BusyTimeout=5 s", "BusyTimeout='5 s'", Is<runtime::FormatException>},
        {"Database=p.db;BusyTimeout=1;busytimeout=2", "'busytimeout' is given twice", Is<runtime::ArgumentException>},
        // Far more digits than any bound: refused, never read into an overflow.
        {"Database=p.db;BusyTimeout=99999999999999999999999", "BusyTimeout='99999999999999999999999'",
         Is<runtime::FormatException>},
        {"Database=p.db;Sessions=0", "Sessions='0' is not a number of sessions from 1 to 64",
         Is<runtime::FormatException>},
        {"Database=p.db;Sessions=65", "Sessions='65'", Is<runtime::FormatException>},
        {"Database=p.db;Sessions=99999999999999999999999", "Sessions='99999999999999999999999'",
         Is<runtime::FormatException>},
        {"Database=p.db;ParallelReads=-1", "ParallelReads='-1'", Is<runtime::FormatException>},
        {"Database=p.db;ParallelReads=8 threads", "ParallelReads='8 threads'", Is<runtime::FormatException>},
        {"Backend=PostgreSQL;Connection=host=h;ReadTimeout=2147484", "ReadTimeout='2147484' is not a number of seconds",
         Is<runtime::FormatException>},
        {"Backend=PostgreSQL;Connection=host=h;ReadTimeout=1.5", "ReadTimeout='1.5'", Is<runtime::FormatException>},
        {"Backend=PostgreSQL;Connection=host=h;MaxStandbyLag=0", "MaxStandbyLag='0' is not a number of seconds from 1",
         Is<runtime::FormatException>},
        {"Database=p.db;ReadTimeout=30", "ReadTimeout, MaxStandbyLag and PreparedStatements are for Backend=PostgreSQL",
         Is<runtime::ArgumentException>},
        {"Database=p.db;MaxStandbyLag=30", "ReadTimeout, MaxStandbyLag and PreparedStatements are for Backend=PostgreSQL",
         Is<runtime::ArgumentException>},
        {"Database=p.db;PreparedStatements=Off", "are for Backend=PostgreSQL", Is<runtime::ArgumentException>},
        {"Backend=PostgreSQL;Connection=host=h;PreparedStatements=no", "PreparedStatements='no' is not On or Off",
         Is<runtime::FormatException>},
    };
    // The returned message is not needed here; ExpectRefused has already checked both the type and
    // the message part.
    for (const BadCase& c : cases) ExpectRefused(c);
}

// Pins the defaults, then the accepted values at or near the bounds that the refusal table probes
// from outside: 64 sessions pass where 65 are refused, and 1 passes where 0 is refused.
TEST(HistorianConfiguration, ReadsTheSessionAndTimeoutKeysWithTheirDefaults) {
    const Configuration plain = Configuration::Parse(Text("Database=p.db"));
    // A count of 0 means that no Sessions key was given, which a text cannot say itself because
    // "Sessions=0" is refused. SessionLimit() turns it into a usable number, so only its range is
    // checked here and not an exact value.
    EXPECT_EQ(plain.sessions, 0);
    EXPECT_GE(plain.SessionLimit(), 1);
    EXPECT_LE(plain.SessionLimit(), Configuration::kMostSessions);
    EXPECT_EQ(plain.parallelReads, 0);
    EXPECT_EQ(plain.readTimeoutSeconds, 300);
    // Zero can only mean that the key is absent, since "MaxStandbyLag=0" is refused.
    EXPECT_EQ(plain.maxStandbyLagSeconds, 0);
    EXPECT_TRUE(plain.preparedStatements);

    // A given Sessions value is passed through SessionLimit() unchanged, here at its upper bound.
    const Configuration file = Configuration::Parse(Text("Database=p.db;Sessions=64;ParallelReads=8"));
    EXPECT_EQ(file.SessionLimit(), 64);
    EXPECT_EQ(file.parallelReads, 8);
    const Configuration server =
        Configuration::Parse(Text("Backend=PostgreSQL;Connection=host=h;Sessions=1;ReadTimeout=0;MaxStandbyLag=15;"
                                  "PreparedStatements=off"));
    EXPECT_EQ(server.SessionLimit(), 1);
    // Unlike MaxStandbyLag, a ReadTimeout of 0 is a valid setting, and it must not be replaced by
    // the default of 300.
    EXPECT_EQ(server.readTimeoutSeconds, 0);
    EXPECT_EQ(server.maxStandbyLagSeconds, 15);
    EXPECT_FALSE(server.preparedStatements);
}

// Without a Backend key the file backend is chosen, and "HISTORIAN" names the same one. An
// unbraced value ends at the next ";" but keeps further "=" signs, so "host=db port=5433" arrives
// whole. Braces let a value contain ";". In "{}}}" the first brace opens, the next two give one
// "}", and the last one closes, which leaves "}".
TEST(HistorianConfiguration, ChoosesTheBackendAndReadsBracedValuesWithSemicolons) {
    using Backend = Configuration::Backend;
    const struct {
        const char* text;
        Backend backend;
        const char* database;
        const char* connection;
    } cases[] = {
        {"Database=p.db", Backend::Sqlite, "p.db", ""},
        {"backend=HISTORIAN;Database=p.db", Backend::Sqlite, "p.db", ""},
        {"Backend=PostgreSQL;Connection=host=db port=5433", Backend::PostgreSQL, "", "host=db port=5433"},
        {"Connection=postgresql://u@h1,h2/plant?target_session_attrs=prefer-standby;BACKEND=postgresql",
         Backend::PostgreSQL, "", "postgresql://u@h1,h2/plant?target_session_attrs=prefer-standby"},
        {"Backend=PostgreSQL;Connection={host=db options='-c search_path=a;b'};Log=x.log", Backend::PostgreSQL, "",
         "host=db options='-c search_path=a;b'"},
        // Inside braces "}}" is one "}", blanks are kept, and "=" and "{" are plain.
        {"Backend=PostgreSQL; Connection = { password='a}}b{c=d' } ; ", Backend::PostgreSQL, "",
         " password='a}b{c=d' "},
        {"Database={/data/a;b.db}", Backend::Sqlite, "/data/a;b.db", ""},
        {"Database={}}}", Backend::Sqlite, "}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Configuration configuration = Configuration::Parse(Text(c.text));
        EXPECT_EQ(configuration.backend, c.backend);
        EXPECT_EQ(configuration.databasePath, c.database);
        EXPECT_EQ(configuration.connection, c.connection);
        // ParseBackend reads the same full text on its own and must come to the same answer as
        // Parse, even where the Backend key stands after the Connection.
        EXPECT_EQ(Configuration::ParseBackend(Text(c.text)), c.backend);
    }
    // "Log=no" lies inside the braces and so belongs to the connection value; only the entry after
    // them is a Log key. The text has no Backend key, so Parse would refuse it, but ParseLogTarget
    // still finds the log path.
    EXPECT_EQ(Configuration::ParseLogTarget(Text("Connection={a;Log=no};Log=yes.log")).logPath, "yes.log");
}

// A refusal may name the key and the kind of fault, but must not quote a connection value. The two
// brace faults carry the password "geheim" because they concern the raw text of that value.
TEST(HistorianConfiguration, RefusesBackendFaultsWithoutShowingAPassword) {
    const BadCase cases[] = {
        {"Backend=Oracle;Database=p.db", "Backend='Oracle'", Is<runtime::FormatException>},
        {"Backend=PostgreSQL", "no Connection key", Is<runtime::ArgumentException>},
        {"Backend=PostgreSQL;Connection=host=a;Database=p.db", "Database is for the historian",
         Is<runtime::ArgumentException>},
        {"Database=p.db;Connection=host=a", "Connection is for Backend=PostgreSQL", Is<runtime::ArgumentException>},
        {"Backend=PostgreSQL;Connection=host=a;BusyTimeout=10", "BusyTimeout is for a historian file",
         Is<runtime::ArgumentException>},
        {"Backend=PostgreSQL;Connection={host=a password=geheim", "without its closing '}'",
         Is<runtime::FormatException>},
        {"Backend=PostgreSQL;Connection={host=a password=geheim} x", "text after its closing '}'",
         Is<runtime::FormatException>},
        {"Backend=PostgreSQL;Connection=", "'Connection' has an empty value", Is<runtime::FormatException>},
        {"Backend=PostgreSQL;Connection={}", "'Connection' has an empty value", Is<runtime::FormatException>},
        {"Backend=PostgreSQL;Connection=a;connection=b", "'connection' is given twice",
         Is<runtime::ArgumentException>},
    };
    // ExpectRefused checks type and message part, and its returned message is then searched for
    // the password.
    for (const BadCase& c : cases) EXPECT_EQ(ExpectRefused(c).find("geheim"), std::string::npos);
    // A malformed text still names its backend, so its fault is reported by it.
    EXPECT_EQ(Configuration::ParseBackend(Text("Backend=PostgreSQL;garbage")), Configuration::Backend::PostgreSQL);
    // A value whose brace is never closed is not taken as a backend name, so the default remains.
    EXPECT_EQ(Configuration::ParseBackend(Text("Backend={PostgreSQL")), Configuration::Backend::Sqlite);
}

// By the syntax alone, without knowing any password (the configuration is
// empty): every form that libpq takes.
TEST(SecretMask, HidesEveryPasswordOfKeywordListsAndUris) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"host=a password=geheim user=u", "host=a password=*** user=u"},
        {"host=a PASSWORD = 'ge heim\\' x' user=u", "host=a PASSWORD = *** user=u"},
        {"sslpassword=k1 password=k2", "sslpassword=*** password=***"},
        {"Connection={host=a password=geheim};Log=x", "Connection={host=a password=***};Log=x"},
        {"postgresql://kelbo:geheim@h1:5432,h2/db", "postgresql://kelbo:***@h1:5432,h2/db"},
        {"postgres://u:p%40ss@[::1]/db?password=q&sslmode=require", "postgres://u:***@[::1]/db?password=***&sslmode=require"},
        {"postgresql://kelbo@h/db", "postgresql://kelbo@h/db"},
        {"postgresql://h:5432/db", "postgresql://h:5432/db"},
        {"no secret here; password", "no secret here; password"},
        {"password=", "password="},
        // ";", "&" and "}" are a password's own characters, unless an option
        // follows them; so is a blank escaped by a backslash, and so are the
        // words after it that libpq would refuse as options.
        {"The configuration entry 'Connection={host=a password=ab;cd}ef&gh' has a '{' without its closing '}'.",
         "The configuration entry 'Connection={host=a password=*** has a '{' without its closing '}'."},
        {"entry 'Connection={host=a password=ab}cdSECRET}' has text after its closing '}'.",
         "entry 'Connection={host=a password=*** has text after its closing '}'."},
        {"Connection=host=a password=geheim;Log=x", "Connection=host=a password=***;Log=x"},
        {"host=a password=ab\\ cd port=5", "host=a password=*** port=5"},
        {"host=a password=SECRET PART2 dbname=x", "host=a password=*** dbname=x"},
        {"host=a password=SECRET PART2=x port = 5", "host=a password=*** port = 5"},
        {"password = 'unterminated \\' x y", "password = ***"},
        // A URI's query keys are percent-decoded; a user part is whatever
        // lies before its last "@".
        {"postgresql://u@h/db?pass%77ord=SECRET%zz&x", "postgresql://u@h/db?pass%77ord=***"},
        {"postgresql://u:pa/ss@h/db", "postgresql://u:***@h/db"},
        {"postgresql://u:pa ss@h/db", "postgresql://u:***@h/db"},
        {"postgresql://u:p@ss@h/db", "postgresql://u:***@h/db"},
        // libpq's messages about a text it cannot parse quote a piece of it.
        {"invalid percent-encoded token: \"SECRET%zz\"", "invalid percent-encoded token: \"***\""},
        {"forbidden value %00 in percent-encoded value: \"SE%00\"", "forbidden value %00 in percent-encoded value: \"***\""},
        {"Cannot connect: missing \"=\" after \"PART2\" in connection info string",
         "Cannot connect: missing \"=\" after \"***\" in connection info string"},
        {"missing key/value separator \"=\" in URI query parameter: \"Tail\"",
         "missing key/value separator \"=\" in URI query parameter: \"***\""},
        {"unexpected character \"x\" at position 9 in URI (expected \":\" or \"/\"): \"postgresql://u:SECRET@h:5x/db\"",
         "unexpected character \"x\" at position 9 in URI (expected \":\" or \"/\"): \"postgresql://u:***@h:5x/db\""},
        // What names no password stays.
        {"password authentication failed for user \"kelbo\"", "password authentication failed for user \"kelbo\""},
        {"invalid connection option \"nonsense_option\"", "invalid connection option \"nonsense_option\""},
    };
    // The input is printed with each failure, since many cases differ by just a few characters.
    for (const auto& c : cases) {
        EXPECT_EQ(historian::MaskSecrets(c.text, ""), c.masked) << c.text;
        // Masking again changes nothing: a log line may take a masked message.
        EXPECT_EQ(historian::MaskSecrets(c.masked, ""), c.masked) << c.text;
    }
}

// Zero is a setting of its own and must not fall back to 5000. The largest accepted value is
// 2147483647, the top of a signed 32-bit number; the refusal table holds the next one, 2147483648.
TEST(HistorianConfiguration, BusyTimeoutIsMillisecondsWithADefaultOfFiveSeconds) {
    EXPECT_EQ(Configuration::Parse(Text("Database=p.db")).busyTimeoutMilliseconds, 5000);
    EXPECT_EQ(Configuration::Parse(Text("Database=p.db;BusyTimeout=0")).busyTimeoutMilliseconds, 0);
    EXPECT_EQ(Configuration::Parse(Text("Database=p.db; busytimeout = 250")).busyTimeoutMilliseconds, 250);
    EXPECT_EQ(Configuration::Parse(Text("Database=p.db;BusyTimeout=2147483647")).busyTimeoutMilliseconds,
              2147483647);
}

// The suffixes k, M and G multiply by 2^10, 2^20 and 2^30, and a blank may stand before them:
// "64k" is 65536 bytes and "512 M" is 536870912. The last case is 2^64 - 1, the largest value the
// 64-bit field can hold.
TEST(HistorianConfiguration, MemoryLimitTakesBytesOrABinarySuffix) {
    const struct {
        const char* value;
        std::uint64_t bytes;
    } cases[] = {{"1", 1},
                 {"500000000", 500000000},
                 {"64k", 64ull << 10},
                 {"512 M", 512ull << 20},
                 {"2G", 2ull << 30},
                 {"18446744073709551615", 18446744073709551615ull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Configuration::Parse(Text(std::string("Database=p.db;MemoryLimit=") + c.value)).memoryLimit, c.bytes);
    }
    // Zero stands for a text without the key. It cannot be confused with a given limit, because
    // "MemoryLimit=0" is refused.
    EXPECT_EQ(Configuration::Parse(Text("Database=p.db")).memoryLimit, 0u);
}

// A default-constructed runtime::String is null, which is not the same as the empty text: that one
// is refused for its missing Database key instead.
TEST(HistorianConfiguration, RefusesANullText) {
    EXPECT_THROW(Configuration::Parse(runtime::String()), runtime::ArgumentNullException);
}

}  // namespace
}  // namespace historian_test
