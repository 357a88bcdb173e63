/*
 * Implements the shared test fixture and the helpers that turn result vectors back into comparable
 * values. The constructor opens a connection on a scripted module and fetches the node and its
 * three tags; tests then read, and pass the handles they receive to Vectors, which frees them at
 * the end. Cells walks a vector through the exported getters, and TextOf reduces a cell to a short
 * text that carries its type.
 */
#include "tests/reads/ReadsFixture.h"

namespace readstest {

namespace {

// The order of the tags matters: the constructor fetches them by index 0, 1 and 2 into m_hT1,
// m_hT2 and m_hT3.
scripted::ConnectionScript UnitWithThreeTags() {
    scripted::ConnectionScript script;
    script.nodes = {scripted::Node("Unit").Tags({scripted::Tag("t1"), scripted::Tag("t2"), scripted::Tag("t3")})};
    return script;
}

std::string CopyOut(kelbo2_string_struct* hString) {
    // Asked with no room, the copy reports the length it needs.
    unsigned int uLength = 0;
    const kelbo2_status_enum eStatus = kelbo2_stringCopy(hString, nullptr, &uLength);
    // An empty string needs no room, so even the call without a buffer succeeds; any longer one
    // reports that the buffer is too small.
    EXPECT_EQ(eStatus, uLength ? KELBO2_STATUS_BUFFER_TOO_SMALL : KELBO2_STATUS_OK);
    std::string text(uLength, '\0');
    unsigned int uCopied = uLength;
    // The length is passed in as the room available and comes back as the bytes copied, hence the
    // separate variable to compare with the first answer.
    EXPECT_EQ(kelbo2_stringCopy(hString, text.data(), &uCopied), KELBO2_STATUS_OK);
    EXPECT_EQ(uCopied, uLength);
    return text;
}

}  // namespace

std::vector<Cell> Cells(kelbo2_vector_struct* hVector) {
    unsigned int uLength = 0;
    EXPECT_EQ(kelbo2_vectorGetLength(hVector, &uLength), KELBO2_STATUS_OK);
    std::vector<Cell> vecCells(uLength);
    for (unsigned int i = 0; i < uLength; ++i) {
        Cell& cell = vecCells[i];
        EXPECT_EQ(kelbo2_vectorGetType(hVector, i, &cell.type), KELBO2_STATUS_OK);
        // A getter is called only for the matching type; for a null cell, text and value keep
        // their defaults.
        if (cell.type == KELBO2_VALUE_STRING) {
            kelbo2_string_struct* hString = nullptr;
            EXPECT_EQ(kelbo2_vectorGetString(hVector, i, &hString), KELBO2_STATUS_OK);
            cell.text = CopyOut(hString);
            // The string handle belongs to the caller, so it is freed once its bytes are copied.
            EXPECT_EQ(kelbo2_stringFree(hString), KELBO2_STATUS_OK);
        } else if (cell.type == KELBO2_VALUE_FLOAT) {
            EXPECT_EQ(kelbo2_vectorGetFloat(hVector, i, &cell.value), KELBO2_STATUS_OK);
        }
    }
    return vecCells;
}

std::string TextOf(const Cell& cell) {
    switch (cell.type) {
        case KELBO2_VALUE_STRING:
            return "s:" + cell.text;
        case KELBO2_VALUE_FLOAT:
            // std::to_string prints six decimals, so 17.25 reads "17.250000" and smaller
            // differences do not show.
            return "f:" + std::to_string(cell.value);
        default:
            return "null";
    }
}

runtime::DateTime UtcAt(std::int64_t seconds) {
    return runtime::DateTime(runtime::DateTime::UnixEpochTicks + seconds * runtime::TimeSpan::TicksPerSecond,
                             runtime::DateTimeKind::Utc);
}

Vectors::~Vectors() {
    for (kelbo2_vector_struct* hVector : m_vecHandles) kelbo2_vectorFree(hVector);
}

void Vectors::Adopt(kelbo2_vector_struct* hVector) {
    // The marker is not a real handle and must never reach kelbo2_vectorFree, so a slot that a
    // call left untouched is skipped.
    if (hVector != kMarker) m_vecHandles.push_back(hVector);
}

void Vectors::AdoptAll(const std::vector<kelbo2_vector_struct*>& vecHandles) {
    for (kelbo2_vector_struct* hVector : vecHandles) Adopt(hVector);
}

ReadsTest::ReadsTest() : m_module(UnitWithThreeTags()) {
    // The checks are EXPECT because a constructor cannot use ASSERT, which returns from the
    // function.
    EXPECT_EQ(kelbo2_connectionOpen("", &m_hConnection), KELBO2_STATUS_OK);
    EXPECT_EQ(kelbo2_connectionGetNode(m_hConnection, 0, &m_hUnit), KELBO2_STATUS_OK);
    EXPECT_EQ(kelbo2_nodeGetTag(m_hUnit, 0, &m_hT1), KELBO2_STATUS_OK);
    EXPECT_EQ(kelbo2_nodeGetTag(m_hUnit, 1, &m_hT2), KELBO2_STATUS_OK);
    EXPECT_EQ(kelbo2_nodeGetTag(m_hUnit, 2, &m_hT3), KELBO2_STATUS_OK);
}

// The body runs before the members are destroyed, so the connection is closed first, then
// m_vectors frees its vectors, and m_module goes last because it is declared first.
ReadsTest::~ReadsTest() { kelbo2_connectionClose(m_hConnection); }

}  // namespace readstest
