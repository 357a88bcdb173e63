// The plug-in as a host drives it: loaded by path, called through its
// exported functions only.
#pragma once

#include <string>
#include <vector>

#include "bench/DirectReader.h"
#include "tools/kelbo2/PluginLibrary.h"

namespace bench {

class PluginDriver {
public:
    explicit PluginDriver(const std::string& pluginPath);
    ~PluginDriver();
    PluginDriver(const PluginDriver&) = delete;
    PluginDriver& operator=(const PluginDriver&) = delete;

    const kelbo2cli::Api& Api() const { return m_library.Functions(); }

    kelbo2_connection_struct* Open(const std::string& databasePath) const;
    kelbo2_connection_struct* OpenConfigured(const std::string& configuration) const;
    void Close(kelbo2_connection_struct* hConnection) const;

    // The tags of top-level node `node`, in order.
    std::vector<kelbo2_tag_struct*> TagsOf(kelbo2_connection_struct* hConnection, unsigned int node) const;
    // The first `count` tags of a depth-first walk: a node's tags, then its
    // children's.
    std::vector<kelbo2_tag_struct*> FirstTags(kelbo2_connection_struct* hConnection, std::size_t count) const;

    // One vector per observation; the caller frees them with FreeAll.
    void ReadHistorical(kelbo2_connection_struct* hConnection, const std::vector<kelbo2_tag_struct*>& tags,
                        kelbo2_long startSeconds, kelbo2_long intervalSeconds,
                        std::vector<kelbo2_vector_struct*>& rVectors) const;
    kelbo2_vector_struct* ReadCurrent(kelbo2_connection_struct* hConnection,
                                      const std::vector<kelbo2_tag_struct*>& tags) const;
    void FreeAll(std::vector<kelbo2_vector_struct*>& rVectors) const;

    // What a host does with a read's vectors: every cell looked at once
    // through the exported getters, its type and then its value; the sum of
    // the values, so that the walk cannot be left out.
    double Walk(const std::vector<kelbo2_vector_struct*>& vectors) const;

    // The float cells of the vectors, row by row, through the exported getters.
    FloatGrid ToGrid(const std::vector<kelbo2_vector_struct*>& vectors) const;

private:
    void Walk(kelbo2_node_struct* hNode, std::size_t count, std::vector<kelbo2_tag_struct*>& rTags) const;

    kelbo2cli::PluginLibrary m_library;
};

std::string PluginConfiguration(const std::string& databasePath);

}  // namespace bench
