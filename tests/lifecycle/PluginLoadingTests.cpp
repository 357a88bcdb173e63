// The plug-in file itself, loaded by a host from a directory of its own, with
// chosen files beside it: where it finds the access library and when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lifecycle/Sandbox.h"

namespace {

using namespace lifecycle_test;

const std::string kAdapterFile = "OrvidAccess.Adapter.dll";
const std::string kOpened = "open OK OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
const std::string kOpenedV2 = "open OK OrvidAccess.Adapter, Version=2.0.0.0, Culture=neutral, PublicKeyToken=null";

// What lies beside the plug-in under the adapter's file name.
enum class Beside { Nothing, Adapter, AdapterV2, NoEntry, OtherBoundary, Text };

void PlaceAdapter(Beside beside, const std::string& path) {
    switch (beside) {
        case Beside::Nothing: break;
        case Beside::Adapter: CopyFile(ModuleFile("adapter"), path); break;
        case Beside::AdapterV2: CopyFile(ModuleFile("adapter_v2"), path); break;
        case Beside::NoEntry: CopyFile(ModuleFile("no_entry"), path); break;
        case Beside::OtherBoundary: CopyFile(ModuleFile("other_boundary"), path); break;
        case Beside::Text: WriteFile(path, "MZ this is no module\n"); break;
    }
}

TEST(PluginLoading, FindsTheAccessLibraryBesideThePluginWhileInitialized) {
    struct Case {
        const char* what;
        Beside beside;
        std::vector<std::string> commands;  // "{adapter}" stands for the adapter file's path
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"found beside the plug-in", Beside::Adapter, {"init", "open"}, {"init OK", kOpened}},
        {"another version on disk is loaded all the same", Beside::AdapterV2, {"init", "open"}, {"init OK", kOpenedV2}},
        {"no file", Beside::Nothing, {"init", "open"}, {"init OK", "open ERROR"}},
        {"no entry point", Beside::NoEntry, {"init", "open"}, {"init OK", "open ERROR"}},
        {"built for another boundary", Beside::OtherBoundary, {"init", "open"}, {"init OK", "open ERROR"}},
        {"not a module", Beside::Text, {"init", "open"}, {"init OK", "open ERROR"}},
        {"open before any initialize", Beside::Adapter, {"open", "init", "open"}, {"open ERROR", "init OK", kOpened}},
        {"two initializations, one removed",
         Beside::Adapter,
         {"init", "init", "uninit", "open"},
         {"init OK", "init OK", "uninit OK", kOpened}},
        {"as many removed as made",
         Beside::Adapter,
         {"init", "init", "uninit", "uninit", "open"},
         {"init OK", "init OK", "uninit OK", "uninit OK", "open ERROR"}},
        {"removing without initialize changes nothing",
         Beside::Adapter,
         {"uninit", "uninit", "open", "init", "open"},
         {"uninit OK", "uninit OK", "open ERROR", "init OK", kOpened}},
        {"a loaded module is reused without its file",
         Beside::Adapter,
         {"init", "open", "uninit", "remove:{adapter}", "open"},
         {"init OK", kOpened, "uninit OK", "remove OK", kOpened}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir sandbox;
        const std::string plugin = InstallPlugin(sandbox.Path());
        const std::string adapter = sandbox / kAdapterFile;
        PlaceAdapter(c.beside, adapter);
        std::vector<std::string> commands;
        for (std::string command : c.commands) {
            const std::string::size_type at = command.find("{adapter}");
            if (at != std::string::npos) command.replace(at, 9, adapter);
            commands.push_back(command);
        }
        const HostRun run = RunHost(LIFECYCLE_HOST_FILE, plugin, commands, sandbox.Path());
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.lines, c.expected) << run.errors;
    }
}

TEST(PluginLoading, FindsTheAccessLibraryInADirectoryWithANonAsciiName) {
    // Outside ASCII, and on Windows outside any one code page: only the
    // wide-character path functions reach it.
    const TempDir sandbox;
    const std::string directory = sandbox / "Z\xC3\xBCrich-\xCE\xA9 \xE6\x9D\xB1\xE4\xBA\xAC";
    ASSERT_TRUE(MakeDirectory(directory));
    const std::string plugin = InstallPlugin(directory);
    PlaceAdapter(Beside::Adapter, directory + "/" + kAdapterFile);
    const HostRun run = RunHost(LIFECYCLE_HOST_FILE, plugin, {"init", "open"}, sandbox.Path());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.lines, (std::vector<std::string>{"init OK", kOpened})) << run.errors;
}

TEST(PluginLoading, AnExceptionFromTheModuleReachesThePluginWithItsText) {
    // The module's first node raises a runtime exception; the plug-in, a
    // module of its own, catches it, logs its text through the module's
    // logger, and the module names its second node after that text.
    const TempDir sandbox;
    const std::string plugin = InstallPlugin(sandbox.Path());
    CopyFile(ModuleFile("raising"), sandbox / kAdapterFile);
    const HostRun run = RunHost(LIFECYCLE_HOST_FILE, plugin, {"init", "open"}, sandbox.Path());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.lines, (std::vector<std::string>{"init OK", "open OK raised in the module"})) << run.errors;
}

TEST(PluginLoading, LooksNowhereButBesideThePlugin) {
    // The adapter lies in the current directory, beside the host program and
    // on both search paths, but not beside the plug-in.
    const TempDir pluginDir;
    const TempDir elsewhere;
    const std::string plugin = InstallPlugin(pluginDir.Path());
    CopyFile(ModuleFile("adapter"), elsewhere / kAdapterFile);
    const std::string host = elsewhere / "host";
    CopyFile(LIFECYCLE_HOST_FILE, host);

    const HostRun run = RunHost(host, plugin, {"init", "open"}, elsewhere.Path(),
                                {{"LD_LIBRARY_PATH", elsewhere.Path()}, {"PATH", elsewhere.Path()}});
    EXPECT_EQ(run.lines, (std::vector<std::string>{"init OK", "open ERROR"})) << run.errors;

    // The same host finds it once it lies beside the plug-in.
    CopyFile(ModuleFile("adapter"), pluginDir / kAdapterFile);
    const HostRun found = RunHost(host, plugin, {"init", "open"}, elsewhere.Path());
    EXPECT_EQ(found.lines, (std::vector<std::string>{"init OK", kOpened})) << found.errors;
}

}  // namespace
