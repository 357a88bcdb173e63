// Sequences of exported calls driven by the input, over a small fixed
// historian: opens and closes, walks, names, the four reads, batch queries,
// vectors and strings, in any order and with any arguments.  The program
// keeps to the one rule it must keep as a host, that no handle is used after
// it is freed or its connection closed; every answer must be one that the
// function gives.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kelbo2.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzModule.h"
#include "tests/integration/HistorianFixture.h"

namespace {

// Traps instead of using assert, so that the check also stops the run in builds where NDEBUG
// removes assertions.
void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// Returns true for KELBO2_STATUS_OK alone, false for another allowed status, and traps on a status
// outside the list. Callers therefore take an output handle only when this is true.
bool Is(kelbo2_status_enum status, std::initializer_list<kelbo2_status_enum> allowed) {
    for (kelbo2_status_enum a : allowed) {
        if (status == a) return status == KELBO2_STATUS_OK;
    }
    __builtin_trap();
}

// One open connection with the node and tag handles obtained through it. These are never freed one
// by one; they are dropped together with the entry when the connection closes. A handle may appear
// more than once.
struct Open {
    kelbo2_connection_struct* hConnection = nullptr;
    std::vector<kelbo2_node_struct*> nodes;
    std::vector<kelbo2_tag_struct*> tags;
};

// Owns the handles gathered while one input runs. Each step draws its choices from the input, so
// the same bytes replay the same calls.
class Host {
public:
    explicit Host(fuzz::FuzzInput& rInput) : m_rInput(rInput) {}
    // Frees whatever the steps left over. Vectors and strings go after the connections, so they
    // are also released once the connection they came from is closed.
    ~Host() {
        for (Open& open : m_opens) kelbo2_connectionClose(open.hConnection);
        for (kelbo2_vector_struct* hVector : m_vectors) kelbo2_vectorFree(hVector);
        for (kelbo2_string_struct* hString : m_strings) kelbo2_stringFree(hString);
    }
    // A copy would hold the same raw handles and release them a second time.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void Step() {
        // One byte chooses the operation; a remainder of 11 reaches the default. Operations that
        // lack what they need, such as an open connection, return without a call.
        switch (m_rInput.Byte() % 12) {
        case 0: OpenOne(); break;
        case 1: CloseOne(); break;
        case 2: Descend(); break;
        case 3: Names(); break;
        case 4: ReadCurrentOrBatch(); break;
        case 5: ReadHistorical(); break;
        case 6: ReadDiscrete(); break;
        case 7: BatchQueries(); break;
        case 8: Vectors(); break;
        case 9: Strings(); break;
        case 10: Copy(); break;
        default: Free(); break;
        }
    }

private:
    // Null when nothing is open. The pointer goes into m_opens, so it holds only until an entry is
    // added or erased; the steps that use it do neither.
    Open* Pick() { return m_opens.empty() ? nullptr : &m_opens[m_rInput.Below(static_cast<std::uint32_t>(m_opens.size()))]; }
    // Mostly a valid index, sometimes one at or past the end. With uCount 5, a first byte of 245
    // and a second of 7 give 12. A count of zero has no valid index, so the result is then always
    // out of range.
    unsigned int Index(unsigned int uCount) { return m_rInput.Byte() < 240 && uCount > 0 ? m_rInput.Below(uCount) : uCount + m_rInput.Byte(); }
    // Mostly a time from 60 seconds before kT0 to 1139 after it, near the fixture's start; a first
    // byte below 8 takes an arbitrary 64-bit value instead.
    kelbo2_long Time() { return m_rInput.Byte() < 8 ? static_cast<kelbo2_long>(m_rInput.Int64()) : static_cast<kelbo2_long>(endtoend::kT0 - 60 + m_rInput.Below(1200)); }
    std::string Text() { return m_rInput.Byte() % 2 ? std::string("B-100") : m_rInput.Text(12); }
    // Takes over a vector that a call returned with OK; Free or the destructor releases it later.
    void Keep(kelbo2_vector_struct* hVector) { m_vectors.push_back(hVector); }

    void OpenOne();
    void CloseOne();
    void Descend();
    void Names();
    std::vector<kelbo2_tag_struct*> SomeTags(Open& rOpen);
    void ReadCurrentOrBatch();
    void ReadHistorical();
    void ReadDiscrete();
    void BatchQueries();
    void Vectors();
    void Strings();
    void Copy();
    void Free();

    fuzz::FuzzInput& m_rInput;
    std::vector<Open> m_opens;
    // Kept apart from the connections, because these handles stay in use after the connection they
    // came from is closed.
    std::vector<kelbo2_vector_struct*> m_vectors;
    std::vector<kelbo2_string_struct*> m_strings;
};

// Set once in LLVMFuzzerInitialize, before the first input, and only read afterwards.
std::string g_configuration;

void Host::OpenOne() {
    // Bounds the connections one input can hold open at the same time.
    if (m_opens.size() >= 3) return;
    Open open;
    // Faulty configurations from a fixed list: a text from the input could
    // name any file as the log.
    const std::string faulty[] = {"", "garbage", "Database=" + fuzz::ScratchFile("missing.db"),
                                  g_configuration + ";Colour=blue", g_configuration + ";LogLevel=loud"};
    // Bytes from 240 up pick a faulty text by remainder: 240 gives the empty one, 243 the one with
    // Colour. Such an open may answer OK or an error; either is accepted, and an entry is stored
    // only on OK.
    const std::uint8_t choice = m_rInput.Byte();
    const std::string configuration = choice < 240 ? g_configuration : faulty[choice % 5];
    if (!Is(kelbo2_connectionOpen(configuration.c_str(), &open.hConnection), {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR})) return;
    m_opens.push_back(open);
}

void Host::CloseOne() {
    if (m_opens.empty()) return;
    const std::size_t i = m_rInput.Below(static_cast<std::uint32_t>(m_opens.size()));
    // Closed while the entry still holds the handle, then erased. Erasing also drops its nodes and
    // tags, so no later step can pick a handle of a closed connection.
    Require(kelbo2_connectionClose(m_opens[i].hConnection) == KELBO2_STATUS_OK);
    m_opens.erase(m_opens.begin() + static_cast<std::ptrdiff_t>(i));
}

// One step down: a top-level node, a child of a known node, or a tag.
void Host::Descend() {
    Open* pOpen = Pick();
    if (pOpen == nullptr) return;
    unsigned int uCount = 0;
    kelbo2_node_struct* hNode = nullptr;
    // Without a known node there is no parent to descend from, so the walk starts at the top.
    // Later, about a third of the byte values return there.
    if (pOpen->nodes.empty() || m_rInput.Byte() % 3 == 0) {
        Require(kelbo2_connectionGetNumNodes(pOpen->hConnection, &uCount) == KELBO2_STATUS_OK);
        // The index may be out of range, which is why an invalid argument is an accepted answer.
        // The handle is stored with the connection it came from, so that it disappears with it.
        if (Is(kelbo2_connectionGetNode(pOpen->hConnection, Index(uCount), &hNode), {KELBO2_STATUS_OK, KELBO2_STATUS_INVALID_ARGUMENT})) pOpen->nodes.push_back(hNode);
        return;
    }
    kelbo2_node_struct* hParent = pOpen->nodes[m_rInput.Below(static_cast<std::uint32_t>(pOpen->nodes.size()))];
    if (m_rInput.Byte() % 2) {
        Require(kelbo2_nodeGetNumNodes(hParent, &uCount) == KELBO2_STATUS_OK);
        if (Is(kelbo2_nodeGetNode(hParent, Index(uCount), &hNode), {KELBO2_STATUS_OK, KELBO2_STATUS_INVALID_ARGUMENT})) pOpen->nodes.push_back(hNode);
    } else {
        Require(kelbo2_nodeGetNumTags(hParent, &uCount) == KELBO2_STATUS_OK);
        kelbo2_tag_struct* hTag = nullptr;
        if (Is(kelbo2_nodeGetTag(hParent, Index(uCount), &hTag), {KELBO2_STATUS_OK, KELBO2_STATUS_INVALID_ARGUMENT})) pOpen->tags.push_back(hTag);
    }
}

void Host::Names() {
    Open* pOpen = Pick();
    if (pOpen == nullptr) return;
    kelbo2_string_struct* hName = nullptr;
    if (!pOpen->nodes.empty()) {
        kelbo2_node_struct* hNode = pOpen->nodes[m_rInput.Below(static_cast<std::uint32_t>(pOpen->nodes.size()))];
        // The name is a string handle of its own and goes to m_strings, where it can outlive the
        // connection.
        if (Is(kelbo2_nodeGetName(hNode, &hName), {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR})) m_strings.push_back(hName);
    }
    if (!pOpen->tags.empty()) {
        kelbo2_tag_struct* hTag = pOpen->tags[m_rInput.Below(static_cast<std::uint32_t>(pOpen->tags.size()))];
        if (Is(kelbo2_tagGetName(hTag, &hName), {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR})) m_strings.push_back(hName);
        kelbo2_long timeUpdate = 0;
        // The result is not needed, but Is still traps on a status that the call may not give.
        Is(kelbo2_tagGetUpdateTime(hTag, &timeUpdate), {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR});
    }
    kelbo2_long timeNow = 0;
    Is(kelbo2_connectionGetCurrentTime(pOpen->hConnection, &timeNow), {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR});
}

// A run of the connection's known tags, repeats allowed, now and then with a
// null handle in it.
std::vector<kelbo2_tag_struct*> Host::SomeTags(Open& rOpen) {
    std::vector<kelbo2_tag_struct*> tags;
    // An empty result means that the connection has no known tags yet; the reads take it as a sign
    // to return without a call.
    if (rOpen.tags.empty()) return tags;
    // Draws 1 to 8 handles, so a nonempty result always gives the reads a real array.
    for (std::uint32_t n = 1 + m_rInput.Below(8); n > 0; --n) {
        tags.push_back(m_rInput.Byte() < 250 ? rOpen.tags[m_rInput.Below(static_cast<std::uint32_t>(rOpen.tags.size()))] : nullptr);
    }
    return tags;
}

void Host::ReadCurrentOrBatch() {
    Open* pOpen = Pick();
    if (pOpen == nullptr) return;
    const std::vector<kelbo2_tag_struct*> tags = SomeTags(*pOpen);
    if (tags.empty()) return;
    kelbo2_vector_struct* hVector = nullptr;
    const auto uTags = static_cast<unsigned int>(tags.size());
    const std::initializer_list<kelbo2_status_enum> allowed = {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR, KELBO2_STATUS_INVALID_ARGUMENT};
    if (m_rInput.Byte() % 2) {
        if (Is(kelbo2_connectionReadCurrentData(pOpen->hConnection, tags.data(), uTags, &hVector), allowed)) Keep(hVector);
    } else {
        // Drawn in its own statement, ahead of Time() in the call below. C++ leaves the order of
        // argument evaluation open, so drawing both inside the call could make one input replay
        // differently between compilers.
        const std::string batch = Text();
        if (Is(kelbo2_connectionReadBatchDataEx(pOpen->hConnection, tags.data(), uTags, batch.c_str(), Time(), &hVector), allowed)) Keep(hVector);
    }
}

void Host::ReadHistorical() {
    Open* pOpen = Pick();
    if (pOpen == nullptr) return;
    const std::vector<kelbo2_tag_struct*> tags = SomeTags(*pOpen);
    if (tags.empty()) return;
    const unsigned int uObservations = m_rInput.Below(40);
    // One element longer than needed, so that rows.data() points to real storage even when
    // uObservations is 0.
    std::vector<kelbo2_vector_struct*> rows(uObservations + 1);
    const kelbo2_long timeStart = Time();
    const auto timeInterval = static_cast<kelbo2_long>(m_rInput.Byte() < 8 ? -1 : m_rInput.Below(600));
    if (Is(kelbo2_connectionReadHistoricalDataEx(pOpen->hConnection, tags.data(), static_cast<unsigned int>(tags.size()), timeStart, timeInterval, uObservations, rows.data()),
           {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR, KELBO2_STATUS_INVALID_ARGUMENT})) {
        // Each observation gives one vector, owned here from now on. The spare last element is
        // never kept, and after a failed call nothing is.
        for (unsigned int r = 0; r < uObservations; ++r) Keep(rows[r]);
    }
}

void Host::ReadDiscrete() {
    Open* pOpen = Pick();
    if (pOpen == nullptr) return;
    const std::vector<kelbo2_tag_struct*> tags = SomeTags(*pOpen);
    if (tags.empty()) return;
    // One output slot per entry in tags, so a tag that was drawn twice has two series, each kept
    // and freed separately.
    std::vector<kelbo2_vector_struct*> series(tags.size());
    const std::string batch = Text();
    if (Is(kelbo2_connectionReadDiscreteData(pOpen->hConnection, tags.data(), static_cast<unsigned int>(tags.size()), batch.c_str(), Time(), series.data()),
           {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR, KELBO2_STATUS_INVALID_ARGUMENT})) {
        for (kelbo2_vector_struct* hSeries : series) Keep(hSeries);
    }
}

void Host::BatchQueries() {
    Open* pOpen = Pick();
    if (pOpen == nullptr || pOpen->nodes.empty()) return;
    kelbo2_node_struct* hNode = pOpen->nodes[m_rInput.Below(static_cast<std::uint32_t>(pOpen->nodes.size()))];
    const std::initializer_list<kelbo2_status_enum> allowed = {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR, KELBO2_STATUS_INVALID_ARGUMENT};
    kelbo2_vector_struct* hVector = nullptr;
    // Both queries below share this start time; the batch times they return are not examined, just
    // the status.
    const kelbo2_long timeStart = Time();
    if (Is(kelbo2_nodeGetActiveBatches(hNode, timeStart, Time(), &hVector), allowed)) Keep(hVector);
    kelbo2_long timeBegin = 0, timeEnd = 0;
    const std::string batch = Text();
    Is(kelbo2_nodeGetBatchTimes(hNode, batch.c_str(), timeStart, &timeBegin, &timeEnd), allowed);
}

// Makes a vector, or sets or reads a cell of one.
void Host::Vectors() {
    const std::initializer_list<kelbo2_status_enum> allowed = {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR, KELBO2_STATUS_INVALID_ARGUMENT};
    if (m_vectors.empty() || m_rInput.Byte() % 4 == 0) {
        kelbo2_vector_struct* hVector = nullptr;
        // The length may be 0, which gives a vector where each index is out of range.
        if (Is(kelbo2_vectorCreate(m_rInput.Below(20), &hVector), allowed)) Keep(hVector);
        return;
    }
    // Any kept vector may be chosen, including the results of reads, so the setters also run on
    // vectors the module filled itself.
    kelbo2_vector_struct* hVector = m_vectors[m_rInput.Below(static_cast<std::uint32_t>(m_vectors.size()))];
    unsigned int uLength = 0;
    Require(kelbo2_vectorGetLength(hVector, &uLength) == KELBO2_STATUS_OK);
    const unsigned int uIndex = Index(uLength);
    kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
    float fValue = 0;
    kelbo2_string_struct* hString = nullptr;
    // Drawn before the operation is chosen, so each case consumes the text, whether it uses it or
    // not.
    const std::string text = m_rInput.Text(24);
    switch (m_rInput.Byte() % 6) {
    case 0: Is(kelbo2_vectorSetString(hVector, uIndex, text.c_str()), allowed); break;
    case 1: Is(kelbo2_vectorSetFloat(hVector, uIndex, static_cast<float>(m_rInput.Int64())), allowed); break;
    case 2: Is(kelbo2_vectorSetNull(hVector, uIndex), allowed); break;
    case 3: Is(kelbo2_vectorGetType(hVector, uIndex, &eType), allowed); break;
    case 4: Is(kelbo2_vectorGetFloat(hVector, uIndex, &fValue), allowed); break;
    default:
        // The string is freed separately from its vector, and Free may release either one first.
        if (Is(kelbo2_vectorGetString(hVector, uIndex, &hString), allowed)) m_strings.push_back(hString);
        break;
    }
}

void Host::Strings() {
    kelbo2_string_struct* hString = nullptr;
    if (m_rInput.Byte() % 4 == 0) {
        if (Is(kelbo2_getIdentity(&hString), {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR})) m_strings.push_back(hString);
        return;
    }
    const std::string text = m_rInput.Text(40);
    if (Is(kelbo2_stringCreate(text.c_str(), &hString), {KELBO2_STATUS_OK, KELBO2_STATUS_ERROR})) m_strings.push_back(hString);
}

void Host::Copy() {
    if (m_strings.empty()) return;
    kelbo2_string_struct* hString = m_strings[m_rInput.Below(static_cast<std::uint32_t>(m_strings.size()))];
    char buffer[64];
    // Ranges from 0 to 64, so the stated size never exceeds the buffer; small values exercise the
    // answer for a buffer that is too small.
    unsigned int uLength = m_rInput.Below(sizeof buffer + 1);
    Is(kelbo2_stringCopy(hString, m_rInput.Byte() < 16 ? nullptr : buffer, &uLength),
       {KELBO2_STATUS_OK, KELBO2_STATUS_BUFFER_TOO_SMALL, KELBO2_STATUS_INVALID_ARGUMENT});
}

void Host::Free() {
    // An odd byte frees a string. An even one, or having no strings, turns to the vectors; if
    // there are none, nothing is freed.
    if (!m_strings.empty() && m_rInput.Byte() % 2) {
        const std::size_t i = m_rInput.Below(static_cast<std::uint32_t>(m_strings.size()));
        Require(kelbo2_stringFree(m_strings[i]) == KELBO2_STATUS_OK);
        // The handle leaves the list right after it is freed, so no step picks it again and the
        // destructor does not free it twice.
        m_strings.erase(m_strings.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (!m_vectors.empty()) {
        const std::size_t i = m_rInput.Below(static_cast<std::uint32_t>(m_vectors.size()));
        Require(kelbo2_vectorFree(m_vectors[i]) == KELBO2_STATUS_OK);
        m_vectors.erase(m_vectors.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::RegisterHistorianModule();
    const std::string database = fuzz::ScratchFile("calls.db");
    // Removes the database of an earlier run so that the fixture is written into a new file. If
    // there is none, unlink fails harmlessly and the result is ignored.
    unlink(database.c_str());
    endtoend::WriteFixtureHistorian(database);
    // Both files have fixed scratch names; inputs cannot change them, since OpenOne uses this text
    // or the fixed faulty ones.
    g_configuration = "Database=" + database + ";Log=" + fuzz::ScratchFile("calls.log");
    kelbo2_initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    fuzz::FuzzInput input(pData, size);
    Host host(input);
    // Ends when the input is used up, or after 200 steps to bound the time for one input. The host
    // is destroyed before the input it refers to, and its handles do not carry over to the next
    // run.
    for (int steps = 0; steps < 200 && !input.Empty(); ++steps) host.Step();
    return 0;
}
