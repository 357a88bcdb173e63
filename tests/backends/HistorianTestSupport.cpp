/*
 * Builds a small plant in a historian file and gives tests the means to open it, find its nodes
 * and tags and compare what they read. WriteFixture fills the file through HistorianWriter, and
 * OpenFixture then opens the same path as a connection. The lookups start at that connection's
 * top-level nodes and walk down by name, throwing when a name is missing, so a misspelt path ends
 * the test instead of handing it a null reference. Times written and times asked for both count
 * from kT0, so the same offset means the same instant on either side.
 */
#include "tests/backends/HistorianTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "adapter/tools/generate-plant/HistorianWriter.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "tests/support/TestPlatform.h"

namespace historian_test {

using historian::TagValueType;

ScratchDirectory::ScratchDirectory() : m_path(testplatform::MakeTempDirectory("kelbo-historian-")) {}

// Locals are destroyed in reverse order, so a connection declared after the directory releases its
// reference before the tree is removed.
ScratchDirectory::~ScratchDirectory() { testplatform::RemoveTree(m_path); }

runtime::DateTime At(double secondsAfterT0, runtime::DateTimeKind kind) {
    // The cast drops fractions of a millisecond: 0.0015 s becomes 1 ms.
    const auto milliseconds = static_cast<std::int64_t>(secondsAfterT0 * 1000.0);
    // A tick is 100 ns, hence 10,000 to the millisecond. The kind only labels the result; the tick
    // count is the same for each kind.
    return runtime::DateTime(runtime::DateTime::UnixEpochTicks + (kT0 + milliseconds) * 10'000, kind);
}

namespace {

std::int64_t Ms(double seconds) { return kT0 + static_cast<std::int64_t>(seconds * 1000.0); }

void WriteReactor(plant::HistorianWriter& w, std::int64_t reactor) {
    const auto temperature = w.AddTag(reactor, "Temperatur", TagValueType::Double);
    w.AddSample(temperature, Ms(0), 10.0);
    w.AddSample(temperature, Ms(60), 20.0);
    w.AddSample(temperature, Ms(660), 80.0);
    const auto pressure = w.AddTag(reactor, "Druck", TagValueType::Float);
    w.AddSample(pressure, Ms(0), 1.5);
    w.AddSample(pressure, Ms(10), 2.5);
    const auto valve = w.AddTag(reactor, "Ventil", TagValueType::Double, true);
    w.AddSample(valve, Ms(0), 0.0);
    w.AddSample(valve, Ms(60), 100.0);
    const auto phase = w.AddTag(reactor, "Phase", TagValueType::String);
    w.AddSample(phase, Ms(0), std::string("Aufheizen"));
    w.AddSample(phase, Ms(60), std::string("Kühlung läuft"));
    const auto counter = w.AddTag(reactor, "Zähler", TagValueType::Integer);
    w.AddSample(counter, Ms(0), std::int64_t{5});
    w.AddSample(counter, Ms(60), std::int64_t{15});
    const auto yield = w.AddTag(reactor, "Ausbeute", TagValueType::Double);
    w.AddTag(reactor, "Leer", TagValueType::Float);

    // Two batches share the name B-1, so only the ids returned here keep their values apart:
    // Ausbeute is 91.5 in the first and 93.25 in the second.
    const auto first = w.AddBatch(reactor, "B-1", Ms(0), Ms(100));
    const auto second = w.AddBatch(reactor, "B-1", Ms(300), Ms(400));
    // Begins and ends exactly on the Temperatur samples at 60 s and 660 s, which puts samples on
    // both edges of the batch.
    w.AddBatch(reactor, "Rand", Ms(60), Ms(660));
    w.AddBatch(reactor, "Lauf", Ms(500), std::nullopt);
    w.AddBatchValue(first, yield, 91.5);
    w.AddBatchValue(first, phase, std::string("fertig"));
    // Differs from the tag's samples, 5 and 15, so a test can tell a batch value from a sample.
    // The same holds for Druck, 2.0 against 1.5 and 2.5.
    w.AddBatchValue(first, counter, std::int64_t{42});
    w.AddBatchValue(first, pressure, 2.0);
    w.AddBatchValue(second, yield, 93.25);
}

}  // namespace

void WriteFixture(const std::string& path) {
    plant::HistorianWriter w(path);
    const auto area = w.AddNode(std::nullopt, "Zürich");
    WriteReactor(w, w.AddNode(area, "Reaktor R1"));
    const auto cooling = w.AddNode(area, "Kühlwasser");
    w.AddSample(w.AddTag(cooling, "Durchfluss m³/h", TagValueType::Float), Ms(30), 100.0);
    w.AddSample(w.AddTag(cooling, "Sensor 🌡", TagValueType::Double), Ms(30), -4.25);
    const auto forecast = w.AddTag(cooling, "Prognose", TagValueType::Double);
    w.AddSample(forecast, Ms(600), 1.0);
    // The factor 365.25 makes the whole product a double, so 3,155,760,000 seconds does not
    // overflow an int.
    w.AddSample(forecast, Ms(100 * 365.25 * 86400), 2.0);
    w.AddBatch(cooling, "Kühlung Ä-1", Ms(50), Ms(150));
    w.AddNode(std::nullopt, "Leerer Bereich");
    w.Commit();
}

runtime::Ref<historian::sqlite::SqliteConnection> OpenFixture(const std::string& path, const std::string& extra) {
    // The extra text follows the path directly, so it must bring its own separator, as in
    // ";ParallelReads=4".
    return historian::sqlite::SqliteConnection::Open(runtime::String::FromUtf8("Database=" + path + extra));
}

namespace {

// "Zürich/Reaktor R1" gives two parts and an empty path none. A slash always separates, so a name
// that contains one, such as "Durchfluss m³/h", cannot be reached by path.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream stream(path);
    for (std::string part; std::getline(stream, part, '/');) parts.push_back(part);
    return parts;
}

// Among children of the same name the first wins.
runtime::Ref<orvid::INode> ChildNamed(orvid::INode& rNode, const std::string& name) {
    for (std::int32_t i = 0; i < rNode.GetNumNodes(); ++i) {
        auto hChild = rNode.GetNode(i);
        if (hChild->GetName().ToUtf8() == name) return hChild;
    }
    throw std::runtime_error("no node " + name);
}

}  // namespace

runtime::Ref<orvid::INode> FindNode(orvid::IConnection& rConnection, const std::string& path) {
    const auto parts = Split(path);
    runtime::Ref<orvid::INode> hNode;
    const auto hEnumerator = rConnection.Nodes()->GetEnumerator();
    // Testing hNode first stops the walk at the first match without another MoveNext.
    while (!hNode && hEnumerator->MoveNext()) {
        if (hEnumerator->Current()->GetName().ToUtf8() == parts.at(0)) hNode = hEnumerator->Current();
    }
    // Disposed before the check below, so the enumerator is also released when no node matched.
    hEnumerator->Dispose();
    if (!hNode) throw std::runtime_error("no top-level node " + parts.at(0));
    for (std::size_t i = 1; i < parts.size(); ++i) hNode = ChildNamed(*hNode, parts[i]);
    return hNode;
}

runtime::Ref<orvid::ITag> FindTag(orvid::IConnection& rConnection, const std::string& path) {
    // The last slash parts the tag from its node: "Zürich/Reaktor R1/Druck" looks for "Druck"
    // under "Zürich/Reaktor R1".
    const auto slash = path.rfind('/');
    const auto hNode = FindNode(rConnection, path.substr(0, slash));
    for (std::int32_t i = 0; i < hNode->GetNumTags(); ++i) {
        auto hTag = hNode->GetTag(i);
        if (hTag->GetName().ToUtf8() == path.substr(slash + 1)) return hTag;
    }
    throw std::runtime_error("no tag " + path);
}

// Keeps the order of the paths, repeats included, so a test can match result cells to paths by
// position.
runtime::Ref<orvid::ITagArray> Tags(orvid::IConnection& rConnection, std::initializer_list<std::string> paths) {
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(static_cast<std::int64_t>(paths.size()));
    std::int64_t i = 0;
    for (const std::string& path : paths) (*hTags)[i++] = FindTag(rConnection, path);
    return hTags;
}

std::string Describe(const runtime::Object& value, int digits) {
    std::ostringstream text;
    // Affects only floating-point values: with 6 digits 1234567.0 prints as 1.23457e+06, while an
    // Int64 prints in full.
    text << std::setprecision(digits);
    switch (value.GetTypeCode()) {
    case runtime::TypeCode::Null: return "null";
    case runtime::TypeCode::Single: text << "Single " << value.UnboxSingle(); break;
    case runtime::TypeCode::Double: text << "Double " << value.UnboxDouble(); break;
    case runtime::TypeCode::Int64: text << "Int64 " << value.UnboxInt64(); break;
    case runtime::TypeCode::String: text << "String " << value.UnboxString().ToUtf8(); break;
    // A type without its own case shows its numeric code, so a comparison fails with a readable
    // text instead of an exception.
    default: text << "type " << static_cast<int>(value.GetTypeCode()); break;
    }
    return text.str();
}

}  // namespace historian_test
