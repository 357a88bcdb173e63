// The resolver as linked into this test program, which is then the "plug-in"
// whose directory is searched: module files are put beside the program.  Each
// test uses names of its own, since loaded modules stay loaded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lifecycle/Sandbox.h"
#include "access/LoadedModules.h"
#include "kelbo2.h"
#include "lifecycle/Resolver.h"

namespace {

using namespace lifecycle_test;

// This is the name the "base" test module declares for itself. The tests below place that module
// under other file names, so getting this text back shows that the file was loaded and that the
// answer carries the declared name, not the requested one.
const char* const kBaseFullName = "OrvidAccess.Base, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
// Declared by the "adapter_v2" test module. It differs from the base name, so a test that places
// both can tell which file answered.
const char* const kAdapterV2FullName = "OrvidAccess.Adapter, Version=2.0.0.0, Culture=neutral, PublicKeyToken=null";

TEST(ModuleFileName, IsTheSimpleNamePlusDll) {
    struct Case {
        // A std::string rather than a char pointer, because one request below has a NUL in its
        // middle.
        std::string request;
        std::string file;
    };
    // The file name is the text before the first comma, trimmed of blanks and tabs at both ends,
    // plus ".dll"; blanks inside the name stay. An empty result means refusal. Two dots in a row
    // are refused even within a name, as in "Orvid..Base". The last request passes its length, 16
    // + 1 + 3 = 20, since construction from a plain literal would stop at the NUL.
    const Case cases[] = {
        {"OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null", "OrvidAccess.Adapter.dll"},
        {"OrvidAccess.Base.resources, Version=1.2.1.7, Culture=de, PublicKeyToken=null",
         "OrvidAccess.Base.resources.dll"},
        {"OrvidAccess.Base", "OrvidAccess.Base.dll"},
        {" \tOrvidAccess.Base \t, Version=2.0.0.0", "OrvidAccess.Base.dll"},
        {"Name With Blanks, Version=1.0.0.0", "Name With Blanks.dll"},
        // Requests that name no file in the plug-in's directory.
        {"", ""},
        {"   ", ""},
        {", Version=1.2.1.7, Culture=neutral", ""},
        {"  , Culture=neutral", ""},
        {"../OrvidAccess.Base, Version=1.2.1.7", ""},
        {"..", ""},
        {"Orvid..Base", ""},
        {"sub/OrvidAccess.Base", ""},
        {"/tmp/OrvidAccess.Base", ""},
        {"sub\\OrvidAccess.Base", ""},
        // A drive or stream separator would leave the directory on Windows.
        {"C:OrvidAccess.Base", ""},
        {"OrvidAccess.Base:stream", ""},
        {std::string("OrvidAccess.Base\0.so", 20), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kelbo::ModuleFileName(c.request), c.file) << '"' << c.request << '"';
}

// Puts module files beside the program for one test and takes them away again.
class ResolverTest : public ::testing::Test {
protected:
    // Removal runs backwards because PlaceModule records a new directory before the file in it,
    // and RemoveFile takes a directory only once it is empty. Each successful Register is then
    // matched by one kelbo2_uninitialize, so no registration carries over into the next test.
    void TearDown() override {
        for (auto it = m_vecFiles.rbegin(); it != m_vecFiles.rend(); ++it) {
            RemoveFile(*it);
        }
        while (m_iRegistrations-- > 0) kelbo2_uninitialize();
    }

    // Copies a test module to a path relative to the program's directory.
    void PlaceModule(const std::string& variant, const std::string& relativePath) {
        const std::string path = ProgramDirectory() + "/" + relativePath;
#if defined(_WIN32)
        // Either separator can end the directory part on Windows, so "probe-back\Probe.Back.dll"
        // needs a directory "probe-back".
        const std::string::size_type slash = relativePath.find_first_of("/\\");
#else
        // A backslash is an ordinary character in a POSIX file name, so
        // "probe-back\Probe.Back.dll" becomes a single file right beside the program.
        const std::string::size_type slash = relativePath.find('/');
#endif
        if (slash != std::string::npos) {
            const std::string directory = ProgramDirectory() + "/" + relativePath.substr(0, slash);
            // Only a directory made here is recorded for removal. For "../Probe.Above.dll" the
            // directory part is "..", which exists already and must be left alone.
            if (MakeDirectory(directory)) m_vecFiles.push_back(directory);
        }
        CopyFile(ModuleFile(variant), path);
        m_vecFiles.push_back(path);
    }

    // A failed assertion leaves only this method, not the calling test. The count goes up after
    // success alone, which keeps TearDown's calls balanced.
    void Register() {
        ASSERT_EQ(kelbo2_initialize(), KELBO2_STATUS_OK);
        ++m_iRegistrations;
    }

    // Gives the declared full name as text, so that a mismatch prints readably and a null result
    // can be compared like the others.
    static std::string Resolved(const std::string& request) {
        const orvid::ModuleDescriptor* pModule = orvid::ResolveModule(request);
        return pModule == nullptr ? "<none>" : pModule->fullName;
    }

private:
    std::vector<std::string> m_vecFiles;
    int m_iRegistrations = 0;
};

// The file is in place before the first request, so the refusal can only come from the missing
// registration. The second request also shows that an earlier failure does not stick.
TEST_F(ResolverTest, LoadsOnlyWhileRegistered) {
    PlaceModule("base", "Probe.Registration.dll");
    const std::string request = "Probe.Registration, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
    EXPECT_EQ(Resolved(request), "<none>");
    Register();
    EXPECT_EQ(Resolved(request), kBaseFullName);
}

TEST_F(ResolverTest, RefusesNamesThatReachOutOfTheDirectory) {
    Register();
    struct Case {
        const char* request;
        const char* file;  // where a module lies, relative to the program
        const char* expected;
    };
    const Case cases[] = {
        {"Probe.Plain, Version=1.2.1.7", "Probe.Plain.dll", kBaseFullName},
        {"probe-sub/Probe.Below, Version=1.2.1.7", "probe-sub/Probe.Below.dll", "<none>"},
        {"../Probe.Above, Version=1.2.1.7", "../Probe.Above.dll", "<none>"},
        {"probe-back\\Probe.Back, Version=1.2.1.7", "probe-back\\Probe.Back.dll", "<none>"},
        {", Version=1.2.1.7", ".dll", "<none>"},
    };
    for (const Case& c : cases) {
        PlaceModule("base", c.file);
        EXPECT_EQ(Resolved(c.request), c.expected) << c.request;
    }
}

TEST_F(ResolverTest, SatelliteIsLookedForOnlyInThePluginDirectoryItself) {
    Register();
    const std::string request = "Probe.Strings.resources, Version=1.2.1.7, Culture=de, PublicKeyToken=null";
    // These two decoys lie where .NET would usually probe as well: a folder named for the culture
    // and one named for the assembly.
    PlaceModule("base", "de/Probe.Strings.resources.dll");
    PlaceModule("base", "Probe.Strings.resources/Probe.Strings.resources.dll");
    EXPECT_EQ(Resolved(request), "<none>");

    // A different variant from the decoys, so the name that comes back proves which of the three
    // files was loaded.
    PlaceModule("adapter_v2", "Probe.Strings.resources.dll");
    EXPECT_EQ(Resolved(request), kAdapterV2FullName);
}

TEST_F(ResolverTest, RefusesFilesThatAreNoModuleOfThisBoundary) {
    Register();
    PlaceModule("no_entry", "Probe.NoEntry.dll");
    PlaceModule("other_boundary", "Probe.OtherBoundary.dll");
    // Written without PlaceModule, so TearDown does not know of this file and the test removes it
    // itself at the end. The checks between are EXPECTs, which let the test run on to that
    // removal.
    WriteFile(ProgramDirectory() + "/Probe.Text.dll", "not a module\n");
    EXPECT_EQ(Resolved("Probe.NoEntry, Version=1.2.1.7"), "<none>");
    EXPECT_EQ(Resolved("Probe.OtherBoundary, Version=1.2.1.7"), "<none>");
    EXPECT_EQ(Resolved("Probe.Text, Version=1.2.1.7"), "<none>");
    RemoveFile(ProgramDirectory() + "/Probe.Text.dll");
}

// A module linked into the program, as the scripted access library is.
const orvid::ModuleDescriptor kLinkedModule{orvid::kModuleInterfaceVersion,
                                             "Probe.Linked, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null",
                                             nullptr};

TEST_F(ResolverTest, ReusesALoadedModuleOnlyForItsExactFullName) {
    orvid::AddLoadedModule(&kLinkedModule);
    // Asked before Register on purpose: the list of loaded modules answers without a registration,
    // which is needed only for loading from disk.
    EXPECT_EQ(orvid::ResolveModule(kLinkedModule.fullName), &kLinkedModule) << "reused without registration";

    // No file lies beside the program for these, so only the loaded list
    // could answer them.
    Register();
    // Each entry departs from the listed name in one way: the last version number, letter case,
    // missing blanks after the commas, a trailing blank, or the simple name alone.
    const char* const differing[] = {
        "Probe.Linked, Version=1.2.1.8, Culture=neutral, PublicKeyToken=null",
        "probe.linked, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null",
        "Probe.Linked,Version=1.2.1.7,Culture=neutral,PublicKeyToken=null",
        "Probe.Linked, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null ",
        "Probe.Linked",
    };
    for (const char* request : differing) EXPECT_EQ(orvid::ResolveModule(request), nullptr) << request;
    // The list outlives the test, so the entry is taken out again.
    orvid::RemoveLoadedModule(&kLinkedModule);
}

TEST_F(ResolverTest, AddsALoadedFileUnderTheFullNameItDeclares) {
    // The only test here that loads a module declaring this name.
    const char* const adapterFullName = "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
    Register();
    PlaceModule("adapter", "Probe.Declared.dll");
    const orvid::ModuleDescriptor* pLoaded = orvid::ResolveModule("Probe.Declared, Version=9.9.9.9");
    // Must stop on null, or the next check could pass by comparing null with null.
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(orvid::FindLoadedModule(adapterFullName), pLoaded);
    EXPECT_EQ(orvid::FindLoadedModule("Probe.Declared, Version=9.9.9.9"), nullptr);
}

}  // namespace
