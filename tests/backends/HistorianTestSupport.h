// What the historian tests share: scratch directories, open-file counts, the
// small fixture plant and lookups in a connection's tree.
#pragma once

// <unistd.h>, which the test framework includes, declares ::access, and that
// name clashes with the access library's namespace; rename it before anyone
// includes the header.
#define access posix_access
#include <unistd.h>
#undef access

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "adapter/sqlite/SqliteConnection.h"
#include "runtime/DateTime.h"
#include "runtime/Object.h"
#include "tests/support/TestPlatform.h"

namespace historian_test {

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The number of files the process holds open.
inline int OpenDescriptorCount() { return testplatform::OpenHandleCount(); }

// T0 = 2020-11-30T00:00:00Z, safely before any clock the tests run under;
// times in the fixture are offsets from it.
constexpr std::int64_t kT0 = 1'606'694'400'000;
runtime::DateTime At(double secondsAfterT0, runtime::DateTimeKind kind = runtime::DateTimeKind::Utc);

// Writes the fixture plant:
//
//   Zürich
//     Reaktor R1
//       Temperatur       double            10 @0s, 20 @60s, (gap) 80 @660s
//       Druck            float             1.5 @0s, 2.5 @10s
//       Ventil           double, step      0 @0s, 100 @60s
//       Phase            string            "Aufheizen" @0s, "Kühlung läuft" @60s
//       Zähler           integer           5 @0s, 15 @60s
//       Ausbeute         double            no samples; batch values
//       Leer             float             no samples
//     Kühlwasser
//       Durchfluss m³/h  float             100 @30s
//       Sensor 🌡         double            -4.25 @30s
//       Prognose         double            1 @600s, 2 a hundred years on
//   Leerer Bereich       (no children, no tags)
//
// Batches of Reaktor R1: B-1 [0s, 100s], B-1 [300s, 400s], Rand [60s, 660s],
// Lauf from 500s, running.  Batch of Kühlwasser: Kühlung Ä-1 [50s, 150s].
// Batch values: first B-1: Ausbeute 91.5, Phase "fertig", Zähler 42,
// Druck 2.0; second B-1: Ausbeute 93.25.
void WriteFixture(const std::string& path);

runtime::Ref<historian::sqlite::SqliteConnection> OpenFixture(const std::string& path, const std::string& extra = "");

// A node or tag by its path of names, e.g. "Zürich/Reaktor R1/Temperatur".
runtime::Ref<orvid::INode> FindNode(orvid::IConnection& rConnection, const std::string& path);
runtime::Ref<orvid::ITag> FindTag(orvid::IConnection& rConnection, const std::string& path);
runtime::Ref<orvid::ITagArray> Tags(orvid::IConnection& rConnection, std::initializer_list<std::string> paths);

// For comparisons in tests: a box described as "Double 15", "String Aus",
// "null", and so on, numbers with `digits` significant digits (17 gives
// every bit of a double, so that equal texts mean equal values).
std::string Describe(const runtime::Object& value, int digits = 6);

}  // namespace historian_test
