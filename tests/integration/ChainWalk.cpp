#include "tests/integration/ChainWalk.h"

#include "tests/integration/PluginFunctions.h"

namespace endtoend {

namespace {

std::string NameOf(kelbo2_node_struct* hNode) {
    kelbo2_string_struct* hName = nullptr;
    Require(Plugin().nodeGetName(hNode, &hName), "kelbo2_nodeGetName");
    char buffer[32] = {};
    unsigned int uLength = sizeof buffer;
    Require(Plugin().stringCopy(hName, buffer, &uLength), "kelbo2_stringCopy");
    Plugin().stringFree(hName);
    return std::string(buffer, uLength);
}

}  // namespace

ChainWalk OpenWalkAndClose(const std::string& configuration) {
    const PluginFunctions& f = Plugin();
    ChainWalk walk;
    kelbo2_connection_struct* hConnection = nullptr;
    Require(f.connectionOpen(configuration.c_str(), &hConnection), "kelbo2_connectionOpen");
    kelbo2_node_struct* hNode = nullptr;
    Require(f.connectionGetNode(hConnection, 0, &hNode), "kelbo2_connectionGetNode");
    for (walk.depth = 1;; ++walk.depth) {
        unsigned int uNodes = 0;
        Require(f.nodeGetNumNodes(hNode, &uNodes), "kelbo2_nodeGetNumNodes");
        if (uNodes == 0) break;
        Require(f.nodeGetNode(hNode, 0, &hNode), "kelbo2_nodeGetNode");
    }
    walk.bottomName = NameOf(hNode);
    Require(f.nodeGetNumTags(hNode, &walk.bottomTags), "kelbo2_nodeGetNumTags");
    kelbo2_tag_struct* hTag = nullptr;
    Require(f.nodeGetTag(hNode, 0, &hTag), "kelbo2_nodeGetTag");
    kelbo2_vector_struct* hVector = nullptr;
    Require(f.connectionReadCurrentData(hConnection, &hTag, 1, &hVector), "kelbo2_connectionReadCurrentData");
    Require(f.vectorGetType(hVector, 0, &walk.bottomType), "kelbo2_vectorGetType");
    if (walk.bottomType == KELBO2_VALUE_FLOAT) {
        Require(f.vectorGetFloat(hVector, 0, &walk.bottomValue), "kelbo2_vectorGetFloat");
    }
    f.vectorFree(hVector);
    Require(f.connectionClose(hConnection), "kelbo2_connectionClose");
    return walk;
}

}  // namespace endtoend
