/*
 * Turns handles into plain text that tests can compare, by calling the exported functions as a
 * host would. DescribeTree goes over the top-level nodes, and DescribeNode recurses through the
 * children before it appends the tags. Name queries hand out a new string handle, which TakeString
 * copies and frees, so callers get text and own no handle. The checks are EXPECT and not ASSERT
 * because gtest allows ASSERT only in functions that return void.
 */
#include "tests/model/ModelFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace modeltest {

std::string TakeString(kelbo2_string_struct* hString) {
    unsigned int uLength = 0;
    const kelbo2_status_enum first = kelbo2_stringCopy(hString, nullptr, &uLength);
    std::string text;
    // The first call, without a buffer, only asks for the size. An empty text needs no buffer, so
    // it gives OK and length 0 at once and skips the second call.
    if (first == KELBO2_STATUS_BUFFER_TOO_SMALL) {
        std::vector<char> buffer(uLength);
        EXPECT_EQ(kelbo2_stringCopy(hString, buffer.data(), &uLength), KELBO2_STATUS_OK);
        // The length is passed explicitly, so the buffer needs no terminating zero: "t1" has to
        // come back as exactly 2 bytes.
        text.assign(buffer.data(), uLength);
    } else {
        EXPECT_EQ(first, KELBO2_STATUS_OK);
        EXPECT_EQ(uLength, 0u);
    }
    EXPECT_EQ(kelbo2_stringFree(hString), KELBO2_STATUS_OK);
    return text;
}

std::string NodeName(kelbo2_node_struct* hNode) {
    kelbo2_string_struct* hName = nullptr;
    EXPECT_EQ(kelbo2_nodeGetName(hNode, &hName), KELBO2_STATUS_OK);
    // The placeholder keeps a failed query visible in the text and keeps a null handle away from
    // TakeString.
    return hName ? TakeString(hName) : "<none>";
}

std::string TagName(kelbo2_tag_struct* hTag) {
    kelbo2_string_struct* hName = nullptr;
    EXPECT_EQ(kelbo2_tagGetName(hTag, &hName), KELBO2_STATUS_OK);
    return hName ? TakeString(hName) : "<none>";
}

namespace {

std::string DescribeNode(kelbo2_node_struct* hNode) {
    std::string text = NodeName(hNode);
    unsigned int uNumNodes = 0;
    unsigned int uNumTags = 0;
    EXPECT_EQ(kelbo2_nodeGetNumNodes(hNode, &uNumNodes), KELBO2_STATUS_OK);
    EXPECT_EQ(kelbo2_nodeGetNumTags(hNode, &uNumTags), KELBO2_STATUS_OK);
    if (uNumNodes > 0) {
        text += "{";
        for (unsigned int i = 0; i < uNumNodes; ++i) {
            kelbo2_node_struct* hChild = nullptr;
            EXPECT_EQ(kelbo2_nodeGetNode(hNode, i, &hChild), KELBO2_STATUS_OK);
            text += (i ? " " : "") + DescribeNode(hChild);
        }
        text += "}";
    }
    text += "[";
    for (unsigned int j = 0; j < uNumTags; ++j) {
        kelbo2_tag_struct* hTag = nullptr;
        EXPECT_EQ(kelbo2_nodeGetTag(hNode, j, &hTag), KELBO2_STATUS_OK);
        text += (j ? " " : "") + TagName(hTag);
    }
    return text + "]";
}

}  // namespace

std::string DescribeTree(kelbo2_connection_struct* hConnection) {
    unsigned int uNumNodes = 0;
    EXPECT_EQ(kelbo2_connectionGetNumNodes(hConnection, &uNumNodes), KELBO2_STATUS_OK);
    std::string text;
    for (unsigned int i = 0; i < uNumNodes; ++i) {
        kelbo2_node_struct* hNode = nullptr;
        EXPECT_EQ(kelbo2_connectionGetNode(hConnection, i, &hNode), KELBO2_STATUS_OK);
        text += (i ? " " : "") + DescribeNode(hNode);
    }
    return text;
}

}  // namespace modeltest
