#include "tests/integration/EndToEnd.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#ifdef KELBO_HAVE_POSTGRESQL
#include "tests/postgres/PostgresTestServer.h"
#endif

namespace endtoend {

std::unique_ptr<TempDirectory> EndToEnd::s_pDirectory;

#ifdef KELBO_HAVE_POSTGRESQL
namespace {
// Filled on first demand by ConfigurationFor and released by BackendEndToEnd::TearDownTestSuite,
// so suites that use only the file never need a server.
std::unique_ptr<pgtest::TestDatabase> s_pDatabase;
}
#endif

// Floats match within a tolerance that grows with the expected value: about 0.00008 at 80, and a
// fixed 0.000001 for values up to 1. Two NaNs count as equal, which the built-in comparison would
// deny.
bool operator==(const CellValue& left, const CellValue& right) {
    if (left.type != right.type || left.text != right.text) return false;
    if (left.type != KELBO2_VALUE_FLOAT) return true;
    if (std::isnan(left.number) || std::isnan(right.number)) return std::isnan(left.number) && std::isnan(right.number);
    return std::fabs(left.number - right.number) <= 1e-6f * std::fmax(1.0f, std::fabs(right.number));
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CellValue. The byte count helps with texts that hold zero bytes, such as the batch list cells.
void PrintTo(const CellValue& cell, std::ostream* out) {
    switch (cell.type) {
    case KELBO2_VALUE_NULL: *out << "null"; break;
    case KELBO2_VALUE_FLOAT: *out << "float " << cell.number; break;
    case KELBO2_VALUE_STRING: *out << "string \"" << cell.text << "\" (" << cell.text.size() << " bytes)"; break;
    default: *out << "type " << static_cast<int>(cell.type); break;
    }
}

CellValue Null() { return {}; }
CellValue Float(float value) { return {KELBO2_VALUE_FLOAT, value, {}}; }
CellValue Text(const std::string& value) { return {KELBO2_VALUE_STRING, 0, value}; }

// The directory must exist first, because DatabasePath dereferences it.
void EndToEnd::SetUpTestSuite() {
    s_pDirectory = std::make_unique<TempDirectory>();
    WriteFixtureHistorian(DatabasePath());
    Require(F().initialize(), "kelbo2_initialize");
}

void EndToEnd::TearDownTestSuite() {
    F().uninitialize();
    s_pDirectory.reset();
}

TempDirectory& EndToEnd::Directory() { return *s_pDirectory; }

// Each suite has a directory of its own, so the paths are not kept.
std::string EndToEnd::DatabasePath() { return Directory().File("historian.db"); }

std::string EndToEnd::LogPath() { return Directory().File("adapter.log"); }

std::string EndToEnd::Configuration() { return "Database=" + DatabasePath() + ";Log=" + LogPath(); }

std::string EndToEnd::ConfigurationFor(pgtest::Backend backend) {
    if (backend == pgtest::Backend::SQLite) return Configuration();
#ifdef KELBO_HAVE_POSTGRESQL
    if (!s_pDatabase) {
        auto pDatabase = std::make_unique<pgtest::TestDatabase>();
        pDatabase->Load(DatabasePath());
        s_pDatabase = std::move(pDatabase);
    }
    return pgtest::TestDatabase::Configuration(s_pDatabase->Primary()) + ";Log=" + LogPath();
#else
    throw std::runtime_error("this build has no PostgreSQL backend");
#endif
}

// This static function hides the one of the base class, so the base has to be called explicitly to
// uninitialise the plug-in and remove the directory.
void BackendEndToEnd::TearDownTestSuite() {
#ifdef KELBO_HAVE_POSTGRESQL
    s_pDatabase.reset();
#endif
    EndToEnd::TearDownTestSuite();
}

// Replaces EndToEnd::SetUp and must not call it as well: the second open would overwrite
// m_hConnection and the first connection would never be closed. The inherited TearDown closes this
// one.
void BackendEndToEnd::SetUp() {
    Require(F().connectionOpen(ConfigurationFor(GetParam()).c_str(), &m_hConnection), "kelbo2_connectionOpen");
}

void EndToEnd::SetUp() {
    Require(F().connectionOpen(Configuration().c_str(), &m_hConnection), "kelbo2_connectionOpen");
}

void EndToEnd::TearDown() {
    F().connectionClose(m_hConnection);
}

// Consumes the string handle. The first call has no buffer and only asks for the length, and the
// second copies that many bytes, zero bytes included. The handle is freed before the status is
// checked, so a failed copy does not leak it.
std::string EndToEnd::Take(kelbo2_string_struct* hString) {
    unsigned int uLength = 0;
    F().stringCopy(hString, nullptr, &uLength);
    std::string bytes(uLength, '\0');
    const kelbo2_status_enum status = F().stringCopy(hString, bytes.data(), &uLength);
    F().stringFree(hString);
    Require(status, "kelbo2_stringCopy");
    return bytes;
}

// Consumes the vector: callers must neither free it nor use it afterwards. A string cell comes
// with a handle of its own, which Take frees.
std::vector<CellValue> EndToEnd::TakeCells(kelbo2_vector_struct* hVector) {
    std::vector<CellValue> cells;
    unsigned int uLength = 0;
    Require(F().vectorGetLength(hVector, &uLength), "kelbo2_vectorGetLength");
    for (unsigned int i = 0; i < uLength; ++i) {
        CellValue cell;
        Require(F().vectorGetType(hVector, i, &cell.type), "kelbo2_vectorGetType");
        if (cell.type == KELBO2_VALUE_FLOAT) Require(F().vectorGetFloat(hVector, i, &cell.number), "kelbo2_vectorGetFloat");
        if (cell.type == KELBO2_VALUE_STRING) {
            kelbo2_string_struct* hText = nullptr;
            Require(F().vectorGetString(hVector, i, &hText), "kelbo2_vectorGetString");
            cell.text = Take(hText);
        }
        cells.push_back(cell);
    }
    F().vectorFree(hVector);
    return cells;
}

// Walks the path one name at a time. A null hNode means the top level, where the connection is
// asked instead of a node: for "Plant/Reactor R1", Plant is sought among the connection's nodes
// and Reactor R1 among Plant's children. An empty path returns null.
kelbo2_node_struct* EndToEnd::Node(const std::string& path) const {
    std::istringstream names(path);
    std::string name;
    kelbo2_node_struct* hNode = nullptr;
    while (std::getline(names, name, '/')) {
        unsigned int uCount = 0;
        if (hNode == nullptr) {
            Require(F().connectionGetNumNodes(m_hConnection, &uCount), "kelbo2_connectionGetNumNodes");
        } else {
            Require(F().nodeGetNumNodes(hNode, &uCount), "kelbo2_nodeGetNumNodes");
        }
        kelbo2_node_struct* hFound = nullptr;
        // Stops at the first match, so among siblings of the same name the one with the lowest
        // index wins.
        for (unsigned int i = 0; i < uCount && hFound == nullptr; ++i) {
            kelbo2_node_struct* hChild = nullptr;
            if (hNode == nullptr) {
                Require(F().connectionGetNode(m_hConnection, i, &hChild), "kelbo2_connectionGetNode");
            } else {
                Require(F().nodeGetNode(hNode, i, &hChild), "kelbo2_nodeGetNode");
            }
            kelbo2_string_struct* hName = nullptr;
            Require(F().nodeGetName(hChild, &hName), "kelbo2_nodeGetName");
            if (Take(hName) == name) hFound = hChild;
        }
        if (hFound == nullptr) throw std::runtime_error("no node " + path);
        hNode = hFound;
    }
    return hNode;
}

// The last slash separates the tag from its node, so a tag whose own name contains a slash cannot
// be found this way.
kelbo2_tag_struct* EndToEnd::Tag(const std::string& path) const {
    const auto slash = path.rfind('/');
    kelbo2_node_struct* hNode = Node(path.substr(0, slash));
    unsigned int uCount = 0;
    Require(F().nodeGetNumTags(hNode, &uCount), "kelbo2_nodeGetNumTags");
    for (unsigned int i = 0; i < uCount; ++i) {
        kelbo2_tag_struct* hTag = nullptr;
        Require(F().nodeGetTag(hNode, i, &hTag), "kelbo2_nodeGetTag");
        kelbo2_string_struct* hName = nullptr;
        Require(F().tagGetName(hTag, &hName), "kelbo2_tagGetName");
        if (Take(hName) == path.substr(slash + 1)) return hTag;
    }
    throw std::runtime_error("no tag " + path);
}

// Keeps the order of the paths, which tests rely on when they match result cells to tags by
// position.
std::vector<kelbo2_tag_struct*> EndToEnd::Tags(const std::vector<std::string>& paths) const {
    std::vector<kelbo2_tag_struct*> tags;
    for (const std::string& path : paths) tags.push_back(Tag(path));
    return tags;
}

}  // namespace endtoend
