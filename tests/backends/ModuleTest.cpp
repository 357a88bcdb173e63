// The module file as the plug-in loads it: its entry point, its name, and a
// connection whose exceptions arrive here with their type and message.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <cstdlib>

#include "access/ModuleBoundary.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

// Returns null when a step fails. The reason is then in *pError, put there by this function or by
// the library loader, and the caller prints it with its assertion.
const orvid::ModuleDescriptor* LoadAdapterModule(std::string* pError) {
    const char* dir = std::getenv("KELBO_PLUGIN_DIR");
    if (dir == nullptr) {
        *pError = "KELBO_PLUGIN_DIR is not set";
        return nullptr;
    }
    // Loaded once and never unloaded, as the plug-in does.
    void* handle = testplatform::LoadLibraryFile(testplatform::JoinPath(dir, "OrvidAccess.Adapter.dll"), pError);
    if (handle == nullptr) return nullptr;
    // The lookup yields an untyped address, so the cast has to agree with the signature the module
    // exports under this name.
    const auto entry =
        reinterpret_cast<orvid::ModuleEntryFunction>(testplatform::FindLibrarySymbol(handle, ORVID_ACCESS_MODULE_ENTRY));
    if (entry == nullptr) *pError = "no entry point";
    return entry != nullptr ? entry() : nullptr;
}

TEST(HistorianModule, DescribesItselfAndMakesConnections) {
    std::string error;
    const orvid::ModuleDescriptor* pModule = LoadAdapterModule(&error);
    // An assertion rather than an expectation, since the lines below dereference the descriptor.
    ASSERT_NE(pModule, nullptr) << error;
    EXPECT_EQ(pModule->interfaceVersion, orvid::kModuleInterfaceVersion);
    EXPECT_STREQ(pModule->fullName, "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null");
    ASSERT_NE(pModule->CreateConnection, nullptr);

    ScratchDirectory dir;
    // A try block instead of EXPECT_THROW, because the message is checked too. The handler is
    // reached only if the exception keeps its type on the way out of the module; another type
    // would fail the test.
    try {
        pModule->CreateConnection(runtime::String::FromUtf8("Database=" + dir.File("missing.db")));
        ADD_FAILURE() << "opened a missing file";
    } catch (const runtime::FileNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("missing.db' does not exist"), std::string::npos) << e.what();
    }

    WriteFixture(dir.File("plant.db"));
    const auto hConnection = pModule->CreateConnection(runtime::String::FromUtf8("Database=" + dir.File("plant.db")));
    const auto hEnumerator = hConnection->Nodes()->GetEnumerator();
    // The enumerator starts before the first node, so MoveNext must succeed before Current is
    // read.
    ASSERT_TRUE(hEnumerator->MoveNext());
    const auto hNode = hEnumerator->Current();
    EXPECT_EQ(hNode->GetName(), runtime::String(u"Zürich"));
    hEnumerator->Dispose();
    // Objects reached through the connection must also raise exceptions the test can catch by
    // type, not only CreateConnection.
    EXPECT_THROW(hNode->GetBatchInfo(u"X-9", At(0)), runtime::ArgumentException);
    hConnection->Dispose();
    // The node's handle outlives the connection. Using it after Dispose has to raise an exception,
    // although the same call succeeded above.
    EXPECT_THROW(hNode->GetName(), runtime::ObjectDisposedException);
}

// The configuration tool beside the plug-in: what it prints and its exit code.
TEST(HistorianConfigTool, PrintsWhatItFoundOrWhatIsWrong) {
    const char* plugin = std::getenv("KELBO_PLUGIN_DIR");
    ASSERT_NE(plugin, nullptr);
    ScratchDirectory dir;
    WriteFixture(dir.File("plant.db"));
    const std::string tool = testplatform::JoinPath(plugin, "OrvidAccess.Config.exe");
    // Runs the tool in the scratch directory, stores its standard output followed by its standard
    // error in one file, and returns the exit code. The checks on the text therefore hold
    // whichever stream the tool used.
    const auto run = [&](const std::string& argument, const std::string& output) {
        // The plug-in passes the configuration text as the one argument; so does this.
        const testplatform::ProgramRun done = testplatform::RunProgram({tool, argument}, dir.File(""));
        testplatform::WriteWholeFile(output, done.output + done.errors, 0600);
        return done.exitCode;
    };
    const auto read = [](const std::string& path) { return testplatform::ReadWholeFile(path); };

    ASSERT_EQ(run("Database=" + dir.File("plant.db"), dir.File("good.txt")), 0);
    const std::string good = read(dir.File("good.txt"));
    // The two blanks before Kühlwasser are part of the check: they show the indentation of a
    // nested node. The whole output is printed when a part is missing.
    for (const char* part : {"4 nodes", "10 tags", "5 batches (1 running)", "Zürich/", "  Kühlwasser/",
                             "Durchfluss m³/h", "[4 batches, 1 running; last Lauf from 2020-11-30T00:08:20.000Z]",
                             "configuration is valid"}) {
        EXPECT_NE(good.find(part), std::string::npos) << part << "\n" << good;
    }
    // The database is the same good one, so the unknown key alone turns the exit code from 0 to 1.
    ASSERT_EQ(run("Database=" + dir.File("plant.db") + ";Colour=blue", dir.File("bad.txt")), 1);
    EXPECT_NE(read(dir.File("bad.txt")).find("configuration is not valid: Unknown configuration key 'Colour'"),
              std::string::npos)
        << read(dir.File("bad.txt"));
    // A request for help is no configuration.
    for (const char* help : {"--help", "-h", "/?"}) {
        ASSERT_EQ(run(help, dir.File("help.txt")), 0) << help;
        const std::string text = read(dir.File("help.txt"));
        // rfind with start position 0 can match only at the very beginning, so this asks whether
        // the text starts with the usage line.
        EXPECT_EQ(text.rfind("usage: OrvidAccess.Config.exe", 0), 0u) << text;
        EXPECT_NE(text.find("Database=FILE"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace historian_test
