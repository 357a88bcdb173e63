// The module file as the plug-in loads it: its entry point, its name, and a
// connection whose exceptions arrive here with their type and message.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/historian/HistorianTestSupport.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "access/ModuleBoundary.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

const orvid::ModuleDescriptor* LoadAdapterModule() {
    const char* dir = std::getenv("KELBO_PLUGIN_DIR");
    if (dir == nullptr) return nullptr;
    // Loaded once and never unloaded, as the plug-in does.
    void* handle = dlopen((std::string(dir) + "/OrvidAccess.Adapter.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    const auto entry = reinterpret_cast<orvid::ModuleEntryFunction>(dlsym(handle, ORVID_ACCESS_MODULE_ENTRY));
    return entry != nullptr ? entry() : nullptr;
}

TEST(HistorianModule, DescribesItselfAndMakesConnections) {
    const orvid::ModuleDescriptor* pModule = LoadAdapterModule();
    ASSERT_NE(pModule, nullptr) << dlerror();
    EXPECT_EQ(pModule->interfaceVersion, orvid::kModuleInterfaceVersion);
    EXPECT_STREQ(pModule->fullName, "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null");
    ASSERT_NE(pModule->CreateConnection, nullptr);

    ScratchDirectory dir;
    try {
        pModule->CreateConnection(runtime::String::FromUtf8("Database=" + dir.File("missing.db")));
        ADD_FAILURE() << "opened a missing file";
    } catch (const runtime::FileNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("missing.db' does not exist"), std::string::npos) << e.what();
    }

    WriteFixture(dir.File("plant.db"));
    const auto hConnection = pModule->CreateConnection(runtime::String::FromUtf8("Database=" + dir.File("plant.db")));
    const auto hEnumerator = hConnection->Nodes()->GetEnumerator();
    ASSERT_TRUE(hEnumerator->MoveNext());
    const auto hNode = hEnumerator->Current();
    EXPECT_EQ(hNode->GetName(), runtime::String(u"Zürich"));
    hEnumerator->Dispose();
    EXPECT_THROW(hNode->GetBatchInfo(u"X-9", At(0)), runtime::ArgumentException);
    hConnection->Dispose();
    EXPECT_THROW(hNode->GetName(), runtime::ObjectDisposedException);
}

// The configuration tool beside the plug-in: what it prints and its exit code.
TEST(HistorianConfigTool, PrintsWhatItFoundOrWhatIsWrong) {
    const char* plugin = std::getenv("KELBO_PLUGIN_DIR");
    ASSERT_NE(plugin, nullptr);
    ScratchDirectory dir;
    WriteFixture(dir.File("plant.db"));
    const std::string tool = std::string(plugin) + "/OrvidAccess.Config.exe";
    const auto run = [&](const std::string& argument, const std::string& output) {
        // The plug-in passes the configuration text as the one argument; so does this.
        const std::string command = "'" + tool + "' '" + argument + "' >'" + output + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    ASSERT_EQ(run("Database=" + dir.File("plant.db"), dir.File("good.txt")), 0);
    const std::string good = read(dir.File("good.txt"));
    for (const char* part : {"4 nodes", "10 tags", "5 batches (1 running)", "Zürich/", "  Kühlwasser/",
                             "Durchfluss m³/h", "[4 batches, 1 running; last Lauf from 2020-11-30T00:08:20.000Z]",
                             "configuration is valid"}) {
        EXPECT_NE(good.find(part), std::string::npos) << part << "\n" << good;
    }
    ASSERT_EQ(run("Database=" + dir.File("plant.db") + ";Colour=blue", dir.File("bad.txt")), 1);
    EXPECT_NE(read(dir.File("bad.txt")).find("configuration is not valid: Unknown configuration key 'Colour'"),
              std::string::npos)
        << read(dir.File("bad.txt"));
    // A request for help is no configuration.
    for (const char* help : {"--help", "-h", "/?"}) {
        ASSERT_EQ(run(help, dir.File("help.txt")), 0) << help;
        const std::string text = read(dir.File("help.txt"));
        EXPECT_EQ(text.rfind("usage: OrvidAccess.Config.exe", 0), 0u) << text;
        EXPECT_NE(text.find("Database=FILE"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace historian_test
