// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/historian/HistorianTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "adapter/LogWriter.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

// Splits at line feeds and drops them. A file that cannot be opened gives an empty vector rather
// than an error, so the tests assert the size before they index a line.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Checks the formatter alone, without a connection or a file.
TEST(HistorianLogWriter, OneLineOfTimeLevelSourceAndMessage) {
    // Each CR or LF turns into one space, which keeps an entry on a single line: "a\nb\r\nc"
    // becomes "a b  c", with two spaces for the CR LF pair.
    EXPECT_EQ(historian::LogWriter::FormatLine(1'796'083'200'250, u"Connection::Connection", u"Error: a\nb\r\nc",
                                               orvid::LogLevel::Error),
              "2026-12-01T00:00:00.250Z Error Connection::Connection: Error: a b  c");
    // One millisecond before the epoch must borrow from the day before, so seconds and
    // milliseconds round down and not towards zero. An empty message still leaves the separator
    // and its trailing space.
    EXPECT_EQ(historian::LogWriter::FormatLine(-1, u"Node::Node", u"", orvid::LogLevel::Verbose),
              "1969-12-31T23:59:59.999Z Verbose Node::Node: ");
    // A level outside the enumeration is written by its number instead of being dropped.
    EXPECT_EQ(historian::LogWriter::FormatLine(0, u"S", u"m", static_cast<orvid::LogLevel>(7)),
              "1970-01-01T00:00:00.000Z Level7 S: m");
}

class HistorianLogging : public ::testing::Test {
protected:
    void SetUp() override { WriteFixture(database); }
    // Must be declared before the two paths, because their initialisers call it and members are
    // initialised in declaration order.
    ScratchDirectory dir;
    std::string database = dir.File("plant.db");
    std::string log = dir.File("kelbo.log");
};

TEST_F(HistorianLogging, AppendsToTheLogFileLineByLine) {
    // The temporary stream closes at the end of the statement, so the line is on disk before the
    // connection opens the same file.
    std::ofstream(log) << "earlier line\n";
    const auto hConnection = OpenFixture(database, ";Log=" + log);
    hConnection->LogMessage(u"Connection::Connection", u"Error: Zürich fehlt", orvid::LogLevel::Error);
    hConnection->LogMessage(u"Node::Node", u"Error: x, TagIndex: 3", orvid::LogLevel::Information);
    // The connection is still open here, so each message must have reached the file by the time
    // its call returns.
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier line");
    // The stamp is 24 characters and a space, which is why the tests cut at offset 25 to reach the
    // level.
    const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    EXPECT_TRUE(std::regex_search(lines[1], stamp)) << lines[1];
    EXPECT_EQ(lines[1].substr(25), "Error Connection::Connection: Error: Zürich fehlt");
    EXPECT_EQ(lines[2].substr(25), "Information Node::Node: Error: x, TagIndex: 3");
}

// The bound itself is included: with LogLevel=Warning, Error and Warning are written, Information
// and Verbose are not.
TEST_F(HistorianLogging, LeavesOutMessagesAboveTheLevel) {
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
    // After the 25 characters of the stamp, "Error Node::Node: Error: boom" is 29 characters and
    // the line feed makes 30. The exact size also shows that nothing else was written.
    ASSERT_EQ(written.size(), 25u + 30u);
    EXPECT_EQ(written.substr(25), "Error Node::Node: Error: boom\n");
}

// The caller of a failed open may have nowhere to show the exception, so its
// reason also goes to the log the configuration names, even when other
// entries are at fault.
TEST_F(HistorianLogging, AFailedOpenLogsItsReason) {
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
        // Each case starts without a log, so the count of one line below belongs to this case
        // alone. Removing a file that is not there is no error.
        std::filesystem::remove(log);
        // The Log entry comes last, behind the faulty one, and has spaces around its key and
        // value: it must still be found and trimmed.
        EXPECT_THROW(historian::HistorianConnection::Open(runtime::String::FromUtf8(c.configuration + "; Log = " + log)),
                     runtime::Exception);
        const auto lines = Lines(log);
        ASSERT_EQ(lines.size(), 1u);
        // 66 is the length of the expected text, including the space after the last colon.
        EXPECT_EQ(lines[0].substr(25, 66), "Error HistorianConnection::Open: The connection cannot be opened: ");
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
    ::testing::internal::CaptureStderr();
    // With no Log entry the reason goes to standard error, and the exception keeps its specific
    // type.
    EXPECT_THROW(historian::HistorianConnection::Open(u"Database=missing.db"), runtime::FileNotFoundException);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be opened: The historian file 'missing.db'"),
              std::string::npos);
}

// A host sees only a status when a call fails, so each failing call of the
// module's connection, nodes and tags leaves one line naming the call and
// the reason, and raises as before.
TEST_F(HistorianLogging, EveryFailedCallLogsTheCallAndItsReason) {
    // At level Error, lines of lesser levels cannot disturb the count of one line per failure.
    const auto hConnection = OpenFixture(database, ";Log=" + log + ";LogLevel=Error");
    const auto hReactor = FindNode(*hConnection, "Zürich/Reaktor R1");
    const auto hTags = Tags(*hConnection, {"Zürich/Reaktor R1/Temperatur"});
    const auto hOther = OpenFixture(database);
    // The same path as in hTags but taken from a second connection, so only the owner differs when
    // hConnection is asked to read it.
    const auto hForeign = Tags(*hOther, {"Zürich/Reaktor R1/Temperatur"});
    // A fresh array for each call, with one slot for the one tag.
    const auto values = [] { return runtime::NewArray<runtime::Object>(1); };
    const auto rows = [] { return runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(1); };
    const struct {
        const char* call;
        std::function<void()> work;
        const char* reason;
    } cases[] = {
        {"HistorianConnection::ReadBatchData", [&] { hConnection->ReadBatchData(hTags, values(), u"B-404", At(0)); },
         "There is no batch named 'B-404'."},
        {"HistorianConnection::ReadDiscreteData",
         [&] { hConnection->ReadDiscreteData(hTags, rows(), u"B-404", At(0)); }, "There is no batch named 'B-404'."},
        {"HistorianConnection::ReadCurrentData", [&] { hConnection->ReadCurrentData(hForeign, values()); },
         "The tag at index 0 is not a tag of this historian connection."},
        {"HistorianConnection::ReadHistoricalData",
         [&] { hConnection->ReadHistoricalData(hTags, nullptr, At(0), runtime::TimeSpan::FromSeconds(1)); },
         "The row array is null."},
        {"HistorianNode::GetBatchInfo", [&] { hReactor->GetBatchInfo(u"B-404", At(0)); }, "B-404"},
        {"HistorianNode::GetTag", [&] { hReactor->GetTag(99); }, "Tag index 99 is out of range"},
    };
    // The log is kept between cases and grows by exactly one line each time, so the last line is
    // the current case's. A failure logged twice on its way out would break the count.
    std::size_t expectedLines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_THROW(c.work(), runtime::Exception);
        const auto lines = Lines(log);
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
    // Still the count after the last failing case: neither the successful read nor the call on the
    // disposed connection added a line.
    EXPECT_EQ(Lines(log).size(), expectedLines);
}

TEST_F(HistorianLogging, TheLogFileIsClosedByDispose) {
    const auto hConnection = OpenFixture(database, ";Log=" + log);
    // Counted while the connection is open, as the base for the comparison after Dispose.
    const int open = OpenDescriptorCount();
    hConnection->Dispose();
    // Two descriptors must go: the log file's and one more that the connection held. A log left
    // open would give only one less.
    EXPECT_EQ(OpenDescriptorCount(), open - 2);
}

}  // namespace
}  // namespace historian_test
