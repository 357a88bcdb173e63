// A host that loads the plug-in as many Windows hosts do: a plain
// LoadLibraryW of its full path, from a folder of its own that holds nothing
// of the plug-in, with no search path added.  The plug-in must find its
// runtime library beside itself and read data.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "kelbo2.h"
#include "tests/support/TestPlatform.h"

namespace {

template <class Function>
Function Resolve(HMODULE plugin, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(plugin, name)));
}

std::string ModuleFile(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return testplatform::Narrow(std::wstring(path, n));
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

TEST(PlainLoadLibrary, LoadsFromAnotherFolderAndReads) {
    // Nothing of the plug-in lies beside this program or is loaded already.
    const std::string hostFolder = FolderOf(testplatform::ProgramPath());
    ASSERT_FALSE(testplatform::PathExists(testplatform::JoinPath(hostFolder, "OrvidAccess.Runtime.dll")));
    ASSERT_EQ(GetModuleHandleW(L"OrvidAccess.Runtime.dll"), nullptr);

    const std::string scratch = testplatform::MakeTempDirectory("kelbo-plain-load-");
    const std::string plant = testplatform::JoinPath(scratch, "plant.db");
    const testplatform::ProgramRun generated =
        testplatform::RunProgram({KELBO_GENERATOR_FILE, "--out", plant, "--small"}, scratch);
    ASSERT_EQ(generated.exitCode, 0) << generated.errors;

    HMODULE plugin = LoadLibraryW(testplatform::Widen(KELBO_PLUGIN_FILE).c_str());
    ASSERT_NE(plugin, nullptr) << "LoadLibraryW failed with error " << GetLastError();
    // The runtime is loaded at the plug-in's first call into it, not before.
    const auto initialize = Resolve<decltype(&kelbo2_initialize)>(plugin, "kelbo2_initialize");
    const auto open = Resolve<decltype(&kelbo2_connectionOpen)>(plugin, "kelbo2_connectionOpen");
    const auto numNodes = Resolve<decltype(&kelbo2_connectionGetNumNodes)>(plugin, "kelbo2_connectionGetNumNodes");
    const auto getNode = Resolve<decltype(&kelbo2_connectionGetNode)>(plugin, "kelbo2_connectionGetNode");
    const auto nodeName = Resolve<decltype(&kelbo2_nodeGetName)>(plugin, "kelbo2_nodeGetName");
    const auto copy = Resolve<decltype(&kelbo2_stringCopy)>(plugin, "kelbo2_stringCopy");
    const auto freeString = Resolve<decltype(&kelbo2_stringFree)>(plugin, "kelbo2_stringFree");
    const auto close = Resolve<decltype(&kelbo2_connectionClose)>(plugin, "kelbo2_connectionClose");
    ASSERT_TRUE(initialize && open && numNodes && getNode && nodeName && copy && freeString && close);

    ASSERT_EQ(initialize(), KELBO2_STATUS_OK);
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(open(("Database=" + plant).c_str(), &hConnection), KELBO2_STATUS_OK);
    unsigned int count = 0;
    EXPECT_EQ(numNodes(hConnection, &count), KELBO2_STATUS_OK);
    ASSERT_EQ(count, 1u);
    kelbo2_node_struct* hNode = nullptr;
    ASSERT_EQ(getNode(hConnection, 0, &hNode), KELBO2_STATUS_OK);
    kelbo2_string_struct* hName = nullptr;
    ASSERT_EQ(nodeName(hNode, &hName), KELBO2_STATUS_OK);
    char buffer[64] = {};
    unsigned int length = sizeof buffer;
    EXPECT_EQ(copy(hName, buffer, &length), KELBO2_STATUS_OK);
    EXPECT_EQ(std::string(buffer, length), "Zürich");
    freeString(hName);
    EXPECT_EQ(close(hConnection), KELBO2_STATUS_OK);

    // The runtime that answered is the one beside the plug-in.
    HMODULE runtime = GetModuleHandleW(L"OrvidAccess.Runtime.dll");
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(ModuleFile(runtime), FolderOf(ModuleFile(plugin)) + "\\OrvidAccess.Runtime.dll");
    testplatform::RemoveTree(scratch);
}

// A copy of the plug-in without the runtime beside it: the load fails, and
// the host carries on, as with a DLL whose import is missing.
TEST(PlainLoadLibrary, RefusesToLoadWithoutTheRuntimeBesideIt) {
    const std::string folder = testplatform::MakeTempDirectory("kelbo-lone-plugin-");
    const std::string copy = testplatform::JoinPath(folder, "OrvidAccess.Kelbo.dll");
    testplatform::WriteWholeFile(copy, testplatform::ReadWholeFile(KELBO_PLUGIN_FILE), 0644);
    EXPECT_EQ(LoadLibraryW(testplatform::Widen(copy).c_str()), nullptr);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    testplatform::RemoveTree(folder);
}

}  // namespace
