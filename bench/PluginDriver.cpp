/*
 * Wraps the plug-in's C functions so that a benchmark works with vectors and return values instead
 * of out-parameters. The constructor initializes the library and the destructor uninitializes it,
 * so connections have to be closed while the driver lives. A connection yields tag handles through
 * its nodes, the reads take those handles and hand back vectors, and the caller walks or converts
 * the vectors before freeing them. Statuses go to Check with the function's name, except in the
 * destructor, in FreeAll and in the timed walk over cells.
 */
#include "bench/PluginDriver.h"

#include <stdexcept>

namespace bench {

using kelbo2cli::Check;

// For "/tmp/a.db" this gives "Database=/tmp/a.db;LogLevel=Error". The open benchmark passes the
// same text to the access library directly, so both sides are configured alike.
std::string PluginConfiguration(const std::string& databasePath) {
    return "Database=" + databasePath + ";LogLevel=Error";
}

// m_library is constructed before the body runs, which is what lets Api() be used here.
PluginDriver::PluginDriver(const std::string& pluginPath) : m_library(pluginPath) {
    Check(Api().initialize(), "kelbo2_initialize");
}

// Runs before m_library is destroyed, so the function is still there to call.
PluginDriver::~PluginDriver() { Api().uninitialize(); }

kelbo2_connection_struct* PluginDriver::Open(const std::string& databasePath) const {
    return OpenConfigured(PluginConfiguration(databasePath));
}

kelbo2_connection_struct* PluginDriver::OpenConfigured(const std::string& configuration) const {
    kelbo2_connection_struct* hConnection = nullptr;
    Check(Api().connectionOpen(configuration.c_str(), &hConnection), "kelbo2_connectionOpen");
    return hConnection;
}

void PluginDriver::Close(kelbo2_connection_struct* hConnection) const {
    Check(Api().connectionClose(hConnection), "kelbo2_connectionClose");
}

// `node` is an index among the connection's top-level nodes. The list is sized from the reported
// count first, so that each handle can be written straight into its slot.
std::vector<kelbo2_tag_struct*> PluginDriver::TagsOf(kelbo2_connection_struct* hConnection, unsigned int node) const {
    kelbo2_node_struct* hNode = nullptr;
    Check(Api().connectionGetNode(hConnection, node, &hNode), "kelbo2_connectionGetNode");
    unsigned int numTags = 0;
    Check(Api().nodeGetNumTags(hNode, &numTags), "kelbo2_nodeGetNumTags");
    std::vector<kelbo2_tag_struct*> tags(numTags);
    for (unsigned int i = 0; i < numTags; ++i) Check(Api().nodeGetTag(hNode, i, &tags[i]), "kelbo2_nodeGetTag");
    return tags;
}

// Appends to `rTags` until it holds `count`. Both loops test the size, so once it is reached the
// whole recursion unwinds without visiting further nodes. With a count of 3, a node with two tags
// and a child with four gives the node's two and the child's first.
void PluginDriver::Walk(kelbo2_node_struct* hNode, std::size_t count, std::vector<kelbo2_tag_struct*>& rTags) const {
    unsigned int numTags = 0;
    Check(Api().nodeGetNumTags(hNode, &numTags), "kelbo2_nodeGetNumTags");
    for (unsigned int i = 0; i < numTags && rTags.size() < count; ++i) {
        kelbo2_tag_struct* hTag = nullptr;
        Check(Api().nodeGetTag(hNode, i, &hTag), "kelbo2_nodeGetTag");
        rTags.push_back(hTag);
    }
    unsigned int numNodes = 0;
    Check(Api().nodeGetNumNodes(hNode, &numNodes), "kelbo2_nodeGetNumNodes");
    for (unsigned int i = 0; i < numNodes && rTags.size() < count; ++i) {
        kelbo2_node_struct* hChild = nullptr;
        Check(Api().nodeGetNode(hNode, i, &hChild), "kelbo2_nodeGetNode");
        Walk(hChild, count, rTags);
    }
}

std::vector<kelbo2_tag_struct*> PluginDriver::FirstTags(kelbo2_connection_struct* hConnection,
                                                        std::size_t count) const {
    std::vector<kelbo2_tag_struct*> tags;
    unsigned int numNodes = 0;
    Check(Api().connectionGetNumNodes(hConnection, &numNodes), "kelbo2_connectionGetNumNodes");
    for (unsigned int i = 0; i < numNodes && tags.size() < count; ++i) {
        kelbo2_node_struct* hNode = nullptr;
        Check(Api().connectionGetNode(hConnection, i, &hNode), "kelbo2_connectionGetNode");
        Walk(hNode, count, tags);
    }
    // Walk stops at `count`, so past this check the list has exactly that many tags.
    if (tags.size() < count) throw std::runtime_error("the tree has fewer tags than the benchmark reads");
    return tags;
}

// The caller sizes `rVectors` beforehand, one slot per observation wanted. Handles already in it
// are not freed here, so free them before reading into it again.
void PluginDriver::ReadHistorical(kelbo2_connection_struct* hConnection, const std::vector<kelbo2_tag_struct*>& tags,
                                  kelbo2_long startSeconds, kelbo2_long intervalSeconds,
                                  std::vector<kelbo2_vector_struct*>& rVectors) const {
    Check(Api().connectionReadHistoricalDataEx(hConnection, tags.data(), static_cast<unsigned int>(tags.size()),
                                               startSeconds, intervalSeconds,
                                               static_cast<unsigned int>(rVectors.size()), rVectors.data()),
          "kelbo2_connectionReadHistoricalDataEx");
}

// The one vector returned belongs to the caller, who has to free it.
kelbo2_vector_struct* PluginDriver::ReadCurrent(kelbo2_connection_struct* hConnection,
                                                const std::vector<kelbo2_tag_struct*>& tags) const {
    kelbo2_vector_struct* hVector = nullptr;
    Check(Api().connectionReadCurrentData(hConnection, tags.data(), static_cast<unsigned int>(tags.size()), &hVector),
          "kelbo2_connectionReadCurrentData");
    return hVector;
}

// Keeps the list's size and clears the handles, so the same list can go straight into another read
// of as many observations.
void PluginDriver::FreeAll(std::vector<kelbo2_vector_struct*>& rVectors) const {
    for (kelbo2_vector_struct*& hVector : rVectors) {
        Api().vectorFree(hVector);
        hVector = nullptr;
    }
}

// This is the timed walk, so it makes just the getter calls and leaves their statuses unchecked.
// Cells of another type than float cost a type call and add nothing to the sum.
double PluginDriver::Walk(const std::vector<kelbo2_vector_struct*>& vectors) const {
    const kelbo2cli::Api& api = Api();
    double sum = 0;
    for (kelbo2_vector_struct* hVector : vectors) {
        unsigned int length = 0;
        api.vectorGetLength(hVector, &length);
        for (unsigned int c = 0; c < length; ++c) {
            kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
            api.vectorGetType(hVector, c, &eType);
            if (eType != KELBO2_VALUE_FLOAT) continue;
            float fValue = 0;
            api.vectorGetFloat(hVector, c, &fValue);
            sum += fValue;
        }
    }
    return sum;
}

// Copies the values, so the grid stays usable after the vectors are freed.
FloatGrid PluginDriver::ToGrid(const std::vector<kelbo2_vector_struct*>& vectors) const {
    FloatGrid grid;
    unsigned int columns = 0;
    // The first vector sets the width for all rows, so the vectors are expected to be equally
    // long. An empty list gives a grid of no rows and no columns.
    if (!vectors.empty()) Check(Api().vectorGetLength(vectors[0], &columns), "kelbo2_vectorGetLength");
    grid.Reset(static_cast<std::int64_t>(vectors.size()), columns);
    for (std::size_t r = 0; r < vectors.size(); ++r) {
        for (unsigned int c = 0; c < columns; ++c) {
            kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
            Check(Api().vectorGetType(vectors[r], c, &eType), "kelbo2_vectorGetType");
            // Cells that are not floats are left as Reset made them.
            if (eType != KELBO2_VALUE_FLOAT) continue;
            float fValue = 0;
            Check(Api().vectorGetFloat(vectors[r], c, &fValue), "kelbo2_vectorGetFloat");
            grid.Set(static_cast<std::int64_t>(r), c, fValue);
        }
    }
    return grid;
}

}  // namespace bench
