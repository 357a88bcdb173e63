/*
 * Calls the five write functions through the C interface on top of a scripted access library,
 * first with null handles and zero counts, then with live objects. Both passes expect the same
 * status, so the refusal cannot depend on the arguments. The module's call count is taken before
 * the writes and compared afterwards, and the vectors are read back, which shows that a refused
 * write left no trace. Vectors are freed as they are read, and the connection is closed last.
 */
#include <gtest/gtest.h>

#include "tests/support/ScriptedAccess.h"
#include "kelbo2.h"

namespace {

// Writing is refused however it is asked: with nothing, and with a live
// connection, tags and vectors, which stay exactly as they were.
TEST(WriteFunctions, AreRefusedAndTouchNothing) {
    scripted::ConnectionScript script;
    script.nodes = {scripted::Node("Unit").Tags({scripted::Tag("t1"), scripted::Tag("t2")})};
    scripted::ScriptedModule module(std::move(script));

    // The setup uses ASSERT because the later steps need valid handles; a failure here ends the
    // test at once.
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_OK);
    kelbo2_node_struct* hNode = nullptr;
    ASSERT_EQ(kelbo2_connectionGetNode(hConnection, 0, &hNode), KELBO2_STATUS_OK);
    kelbo2_tag_struct* phTags[2] = {nullptr, nullptr};
    ASSERT_EQ(kelbo2_nodeGetTag(hNode, 0, &phTags[0]), KELBO2_STATUS_OK);
    ASSERT_EQ(kelbo2_nodeGetTag(hNode, 1, &phTags[1]), KELBO2_STATUS_OK);
    kelbo2_vector_struct* phVectors[2] = {nullptr, nullptr};
    // Taken by reference, so that the created handle lands in phVectors. A float and a string give
    // two kinds of value to compare later.
    for (kelbo2_vector_struct*& hVector : phVectors) {
        ASSERT_EQ(kelbo2_vectorCreate(2, &hVector), KELBO2_STATUS_OK);
        ASSERT_EQ(kelbo2_vectorSetFloat(hVector, 0, 1.5f), KELBO2_STATUS_OK);
        ASSERT_EQ(kelbo2_vectorSetString(hVector, 1, "x"), KELBO2_STATUS_OK);
    }
    // Taken after the whole setup, so calls made by opening and looking up are not counted against
    // the writes.
    const std::size_t callsAfterOpen = module.Calls().size();

    for (int withObjects = 0; withObjects < 2; ++withObjects) {
        kelbo2_connection_struct* hC = withObjects ? hConnection : nullptr;
        kelbo2_tag_struct* const* phT = withObjects ? phTags : nullptr;
        const unsigned int uN = withObjects ? 2u : 0u;
        kelbo2_vector_struct* hV = withObjects ? phVectors[0] : nullptr;
        kelbo2_vector_struct* const* phV = withObjects ? phVectors : nullptr;
        const char* szBatch = withObjects ? "B-17" : nullptr;
        // 1661990400 is 2022-09-01 00:00:00 UTC, an ordinary time; the empty pass uses -1 instead.
        const kelbo2_long time = withObjects ? 1661990400 : -1;
        SCOPED_TRACE(withObjects ? "live objects" : "nothing");
        EXPECT_EQ(kelbo2_connectionWriteHistoricalData(hC, phT, uN, time, hV), KELBO2_STATUS_NOT_SUPPORTED);
        EXPECT_EQ(kelbo2_connectionWriteHistoricalDataEx(hC, phT, uN, time, withObjects ? 60 : -1, uN, phV),
                  KELBO2_STATUS_NOT_SUPPORTED);
        EXPECT_EQ(kelbo2_connectionWriteBatchData(hC, phT, uN, szBatch, hV), KELBO2_STATUS_NOT_SUPPORTED);
        EXPECT_EQ(kelbo2_connectionWriteBatchDataEx(hC, phT, uN, szBatch, time, hV), KELBO2_STATUS_NOT_SUPPORTED);
        EXPECT_EQ(kelbo2_connectionWriteDiscreteData(hC, phT, uN, szBatch, time, phV), KELBO2_STATUS_NOT_SUPPORTED);
    }

    // The access library heard nothing, and the vectors hold what they held.
    EXPECT_EQ(module.Calls().size(), callsAfterOpen);
    for (kelbo2_vector_struct* hVector : phVectors) {
        unsigned int uLength = 0;
        EXPECT_EQ(kelbo2_vectorGetLength(hVector, &uLength), KELBO2_STATUS_OK);
        EXPECT_EQ(uLength, 2u);
        // Starts at a value other than the expected one, so a read that writes nothing is noticed.
        // 1.5 is exact in binary, so plain equality holds.
        float f = 0.0f;
        EXPECT_EQ(kelbo2_vectorGetFloat(hVector, 0, &f), KELBO2_STATUS_OK);
        EXPECT_EQ(f, 1.5f);
        kelbo2_string_struct* hText = nullptr;
        ASSERT_EQ(kelbo2_vectorGetString(hVector, 1, &hText), KELBO2_STATUS_OK);
        char text[4] = {0, 0, 0, 0};
        // Goes in as the capacity, 4, and comes back as the length of the text, 1, without a
        // terminator.
        unsigned int uCapacity = sizeof text;
        EXPECT_EQ(kelbo2_stringCopy(hText, text, &uCapacity), KELBO2_STATUS_OK);
        EXPECT_EQ(uCapacity, 1u);
        EXPECT_EQ(text[0], 'x');
        kelbo2_stringFree(hText);
        kelbo2_vectorFree(hVector);
    }
    EXPECT_EQ(kelbo2_connectionClose(hConnection), KELBO2_STATUS_OK);
}

}  // namespace
