// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "adapter/core/LogWriter.h"
#include "adapter/core/MemoryCap.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

// std::getline strips the line end, and a final newline adds no empty entry. A file that does not
// exist gives an empty vector, so a missing log shows up in the callers' size checks.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(HistorianLogWriter, OneLineOfTimeLevelSourceAndMessage) {
    // The time is in milliseconds since 1970: 1'796'083'200 whole seconds are midnight of
    // 2026-12-01, and the remaining 250 become the fraction. Each line break character turns into
    // one space, so \n leaves one space and \r\n leaves two, which keeps an entry on a single
    // line.
    EXPECT_EQ(historian::LogWriter::FormatLine(1'796'083'200'250, u"Connection::Connection", u"Error: a\nb\r\nc",
                                               orvid::LogLevel::Error),
              "2026-12-01T00:00:00.250Z Error Connection::Connection: Error: a b  c");
    // A time before 1970 must round down to the earlier second: -1 is second -1 plus 999 ms, not
    // second 0 minus 1 ms. An empty message still leaves the colon and the space after the source.
    EXPECT_EQ(historian::LogWriter::FormatLine(-1, u"Node::Node", u"", orvid::LogLevel::Verbose),
              "1969-12-31T23:59:59.999Z Verbose Node::Node: ");
    // A level outside the named ones is written as its number, so the entry is kept and still
    // shows what was passed.
    EXPECT_EQ(historian::LogWriter::FormatLine(0, u"S", u"m", static_cast<orvid::LogLevel>(7)),
              "1970-01-01T00:00:00.000Z Level7 S: m");
}

class HistorianLogging : public ::testing::Test {
protected:
    void SetUp() override { WriteFixture(database); }
    // Members are initialized in the order of their declaration, and the two paths below call
    // dir.File, so the directory has to come first.
    ScratchDirectory dir;
    std::string database = dir.File("plant.db");
    std::string log = dir.File("kelbo.log");
};

TEST_F(HistorianLogging, AppendsToTheLogFileLineByLine) {
    // The temporary stream is closed at the end of this statement, so the line is on disk before
    // the connection opens the file. It would be lost if the log were truncated instead of
    // appended to.
    std::ofstream(log) << "earlier line\n";
    const auto hConnection = OpenFixture(database, ";Log=" + log);
    hConnection->LogMessage(u"Connection::Connection", u"Error: Zürich fehlt", orvid::LogLevel::Error);
    hConnection->LogMessage(u"Node::Node", u"Error: x, TagIndex: 3", orvid::LogLevel::Information);
    // The connection is still open here, so each line must have reached the file by the time
    // LogMessage returned, not only at Dispose.
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier line");
    // The stamp has 24 characters and is followed by one space, which is why the text after it is
    // compared from position 25 throughout these tests.
    const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    EXPECT_TRUE(std::regex_search(lines[1], stamp)) << lines[1];
    EXPECT_EQ(lines[1].substr(25), "Error Connection::Connection: Error: Zürich fehlt");
    EXPECT_EQ(lines[2].substr(25), "Information Node::Node: Error: x, TagIndex: 3");
}

TEST_F(HistorianLogging, LeavesOutMessagesAboveTheLevel) {
    // The named level itself is still written: Error and Warning pass, Information and Verbose do
    // not.
    const auto hConnection = OpenFixture(database, ";Log=" + log + ";LogLevel=Warning");
    hConnection->LogMessage(u"S", u"kept", orvid::LogLevel::Error);
    hConnection->LogMessage(u"S", u"also kept", orvid::LogLevel::Warning);
    hConnection->LogMessage(u"S", u"dropped", orvid::LogLevel::Information);
    hConnection->LogMessage(u"S", u"dropped", orvid::LogLevel::Verbose);
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(25), "Warning S: also kept");
}

TEST_F(HistorianLogging, WritesToStandardErrorWithoutALogFile) {
    const auto hConnection = OpenFixture(database);
    ::testing::internal::CaptureStderr();
    hConnection->LogMessage(u"Node::Node", u"Error: boom", orvid::LogLevel::Error);
    const std::string written = ::testing::internal::GetCapturedStderr();
    // 25 characters of stamp and space, then 30 of text including the newline. The exact size also
    // shows that nothing else went to standard error during the call.
    ASSERT_EQ(written.size(), 25u + 30u);
    EXPECT_EQ(written.substr(25), "Error Node::Node: Error: boom\n");
}

// The caller of a failed open may have nowhere to show the exception, so its
// reason also goes to the log the configuration names, even when other
// entries are at fault.
TEST_F(HistorianLogging, AFailedOpenLogsItsReason) {
    // Each configuration fails for a different reason: a missing file, an unknown key ahead of a
    // good database entry, and an entry without an equals sign.
    const struct {
        std::string configuration;
        std::string reason;
    } cases[] = {
        {"Database=" + dir.File("missing.db"), "The historian file '" + dir.File("missing.db") + "' does not exist."},
        {"Colour=blue;Database=" + database, "Unknown configuration key 'Colour'"},
        {"garbage", "The configuration entry 'garbage' is not of the form key=value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        // The cases share one log path, and the log is appended to, so the file of the case before
        // has to go for the count of one line to hold.
        std::filesystem::remove(log);
        // The log entry comes last, so it must be found although an earlier entry is at fault, and
        // the blanks around its key and value must be ignored. The base exception type is expected
        // because the cases fail in different ways.
        EXPECT_THROW(historian::sqlite::SqliteConnection::Open(runtime::String::FromUtf8(c.configuration + "; Log = " + log)),
                     runtime::Exception);
        const auto lines = Lines(log);
        ASSERT_EQ(lines.size(), 1u);
        const std::string prefix = "Error SqliteConnection::Open: The connection cannot be opened: ";
        EXPECT_EQ(lines[0].substr(25, prefix.size()), prefix);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
    ::testing::internal::CaptureStderr();
    // With no Log entry the same reason goes to standard error, naming the file as the
    // configuration wrote it.
    EXPECT_THROW(historian::sqlite::SqliteConnection::Open(u"Database=missing.db"), runtime::FileNotFoundException);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be opened: The historian file 'missing.db'"),
              std::string::npos);
}

#if !defined(_WIN32)  // FIFOs, /dev/null and errno texts are POSIX's
// A log that cannot be opened fails the open at once, and its reason goes to
// standard error: there is no other place left to say it.  A FIFO is opened
// without waiting for a reader, and refused when it has one.
TEST_F(HistorianLogging, ALogThatCannotBeOpenedIsRefusedAtOnceWithTheReasonOnStandardError) {
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The first three reasons are system error texts from the failed open itself. A FIFO with a
    // reader and /dev/null can both be opened for writing, so they are refused only by a check of
    // the file type.
    const struct {
        const char* name;
        std::string path;
        bool reader;
        std::string reason;
    } cases[] = {
        {"missing folder", dir.File("none/kelbo.log"), false, "No such file or directory"},
        {"folder", dir.File(""), false, "Is a directory"},
        {"FIFO without a reader", fifo, false, "No such device or address"},
        {"FIFO with a reader", fifo, true, "it is not a regular file"},
        {"device", "/dev/null", false, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // O_NONBLOCK lets the read end open although there is no writer yet. It must be open
        // before the connection is, or this case would end like the FIFO without a reader.
        const int reader = c.reader ? open(c.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        ::testing::internal::CaptureStderr();
        // The database is good in each case, so the log alone makes the open fail, and the
        // exception is an IOException.
        EXPECT_THROW(historian::sqlite::SqliteConnection::Open(runtime::String::FromUtf8("Database=" + database +
                                                                                   ";Log=" + c.path)),
                     runtime::IOException);
        const std::string written = ::testing::internal::GetCapturedStderr();
        // Closing the read end leaves the FIFO without a reader again, which the last check of
        // this test relies on for its "No such device or address".
        if (reader >= 0) close(reader);
        EXPECT_NE(written.find("The connection cannot be opened: Cannot open the log file '" + c.path + "': " +
                               c.reason + "."),
                  std::string::npos)
            << written;
    }
    // Another fault of the configuration is reported with the log's own.
    ::testing::internal::CaptureStderr();
    // Both the database and the log are at fault. The missing database decides the type of the
    // exception, while standard error carries both reasons.
    EXPECT_THROW(historian::sqlite::SqliteConnection::Open(runtime::String::FromUtf8("Database=" + dir.File("x.db") +
                                                                               ";Log=" + fifo)),
                 runtime::FileNotFoundException);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("cannot be opened: The historian file '" + dir.File("x.db") + "' does not exist."),
              std::string::npos) << written;
    EXPECT_NE(written.find("Cannot open the log file '" + fifo + "': No such device or address."), std::string::npos)
        << written;
}
#endif

// A read beyond the configured cap fails before anything is filled, and the
// log says how much it needed; reads within it go on as before.
TEST_F(HistorianLogging, AReadBeyondTheMemoryLimitIsRefusedAndLogged) {
    // Room for 100 values: reads of 20 fit, reads of 1000 do not.
    const std::uint64_t limit = historian::MemoryCap::ValueBytes(100, 10);
    const auto hConnection = OpenFixture(database, ";Log=" + log + ";MemoryLimit=" + std::to_string(limit));
    const auto hTags = Tags(*hConnection, {"Zürich/Reaktor R1/Temperatur", "Zürich/Reaktor R1/Druck"});
    // The caller supplies the rows: one array per point in time, each with two cells for the two
    // tags.
    auto rowsOf = [](int count) {
        auto hRows = runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(count);
        for (auto& hRow : *hRows) hRow = runtime::NewArray<runtime::Object>(2);
        return hRows;
    };
    // 1000 rows of two tags make 2000 values, far above the 100 the limit has room for.
    const auto hLarge = rowsOf(1000);
    EXPECT_THROW(hConnection->ReadHistoricalData(hTags, hLarge, At(0), runtime::TimeSpan(600'000'000)),
                 runtime::OutOfMemoryException);
    // A cell that is still null shows that the size was checked before the first value was stored.
    EXPECT_TRUE((*(*hLarge)[0])[0].IsNull());
    // 10 rows of two tags make 20 values, which fit. It also shows that the refused read did not
    // use up the limit for later ones.
    const auto hSmall = rowsOf(10);
    hConnection->ReadHistoricalData(hTags, hSmall, At(0), runtime::TimeSpan(600'000'000));
    EXPECT_EQ(Describe((*(*hSmall)[0])[0]), "Double 10");

    // One tag repeated 1000 times: the need is counted by entries, not by distinct tags.
    const auto hMany = runtime::NewArray<runtime::Ref<orvid::ITag>>(1000);
    for (auto& hTag : *hMany) hTag = (*hTags)[0];
    auto hValues = runtime::NewArray<runtime::Object>(1000);
    EXPECT_THROW(hConnection->ReadCurrentData(hMany, hValues), runtime::OutOfMemoryException);
    EXPECT_THROW(hConnection->ReadBatchData(hMany, hValues, u"B-1", At(0)), runtime::OutOfMemoryException);
    EXPECT_TRUE((*hValues)[0].IsNull());

    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 3u);
    // Three refused reads left three lines and the small read none. The number in the message is
    // the need of the whole read, 2000 values in 1000 rows, next to the limit as configured.
    EXPECT_EQ(lines[0].substr(25), "Error SqliteConnection::ReadHistoricalData: The call failed: The read needs about " +
                                       std::to_string(historian::MemoryCap::ValueBytes(2000, 1000)) +
                                       " bytes, more than MemoryLimit=" + std::to_string(limit) + " allows.");
    EXPECT_NE(lines[1].find("Error SqliteConnection::ReadCurrentData: The call failed: The read needs about"),
              std::string::npos);
    EXPECT_NE(lines[2].find("Error SqliteConnection::ReadBatchData: The call failed: The read needs about"),
              std::string::npos);

    // The discrete arrays are the module's own: counted as they are made.
    const auto hTight = OpenFixture(database, ";MemoryLimit=100");
    auto hData = runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(1);
    ::testing::internal::CaptureStderr();
    // This connection names no log, so the reason is looked for on standard error.
    EXPECT_THROW(hTight->ReadDiscreteData(Tags(*hTight, {"Zürich/Reaktor R1/Temperatur"}), hData, u"Rand", At(100)),
                 runtime::OutOfMemoryException);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "SqliteConnection::ReadDiscreteData: The call failed: The read needs about"),
              std::string::npos);
    // The caller's slot stays null, so a refused read hands out no partly filled series.
    EXPECT_FALSE((*hData)[0]);
}

// A host sees only a status when a call fails, so each failing call of the
// module's connection, nodes and tags leaves one line naming the call and
// the reason, and raises as before.
TEST_F(HistorianLogging, EveryFailedCallLogsTheCallAndItsReason) {
    const auto hConnection = OpenFixture(database, ";Log=" + log + ";LogLevel=Error");
    const auto hReactor = FindNode(*hConnection, "Zürich/Reaktor R1");
    const auto hTags = Tags(*hConnection, {"Zürich/Reaktor R1/Temperatur"});
    // A second connection to the same file. Its tags are refused by the first one, so a tag
    // belongs to its connection and not to the file.
    const auto hOther = OpenFixture(database);
    const auto hForeign = Tags(*hOther, {"Zürich/Reaktor R1/Temperatur"});
    const auto values = [] { return runtime::NewArray<runtime::Object>(1); };
    const auto rows = [] { return runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(1); };
    // The calls are stored as functions and run one by one in the loop, so that the log can be
    // read after each of them.
    const struct {
        const char* call;
        std::function<void()> work;
        const char* reason;
    } cases[] = {
        {"SqliteConnection::ReadBatchData", [&] { hConnection->ReadBatchData(hTags, values(), u"B-404", At(0)); },
         "There is no batch named 'B-404'."},
        {"SqliteConnection::ReadDiscreteData",
         [&] { hConnection->ReadDiscreteData(hTags, rows(), u"B-404", At(0)); }, "There is no batch named 'B-404'."},
        {"SqliteConnection::ReadCurrentData", [&] { hConnection->ReadCurrentData(hForeign, values()); },
         "The tag at index 0 is not a tag of this SQLite connection."},
        {"SqliteConnection::ReadHistoricalData",
         [&] { hConnection->ReadHistoricalData(hTags, nullptr, At(0), runtime::TimeSpan::FromSeconds(1)); },
         "The row array is null."},
        {"SqliteNode::GetBatchInfo", [&] { hReactor->GetBatchInfo(u"B-404", At(0)); }, "B-404"},
        {"SqliteNode::GetTag", [&] { hReactor->GetTag(99); }, "Tag index 99 is out of range"},
    };
    std::size_t expectedLines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_THROW(c.work(), runtime::Exception);
        const auto lines = Lines(log);
        // Exactly one more line per failure: a call that passes through several layers must not
        // log its reason twice.
        ASSERT_EQ(lines.size(), ++expectedLines);
        const std::string prefix = std::string("Error ") + c.call + ": The call failed: ";
        EXPECT_EQ(lines.back().substr(25, prefix.size()), prefix);
        EXPECT_NE(lines.back().find(c.reason), std::string::npos) << lines.back();
    }
    // A call that succeeds writes nothing, and a disposed connection has no
    // log left to write to.
    hConnection->ReadCurrentData(hTags, values());
    hConnection->Dispose();
    EXPECT_THROW(hConnection->ReadCurrentData(hTags, values()), runtime::ObjectDisposedException);
    EXPECT_EQ(Lines(log).size(), expectedLines);
}

TEST_F(HistorianLogging, TheLogFileIsClosedByDispose) {
    // Taken after SetUp has written the database, so the difference counts only what the
    // connection opens.
    const int before = OpenDescriptorCount();
    const auto hConnection = OpenFixture(database, ";Log=" + log);
    const int open = OpenDescriptorCount();
    // The database and the log (on Windows SQLite may hold more than one
    // handle of the database).
    EXPECT_GE(open, before + 2);
    hConnection->Dispose();
    // hConnection is still held here, so it is Dispose that gives the descriptors back and not the
    // release of the last reference.
    EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace historian_test
