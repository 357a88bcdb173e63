// Reads the node and tag tree from the file, once, when a connection opens.
#pragma once

#include <memory>

#include "adapter/sqlite/SqliteBackend.h"
#include "adapter/core/NodeSequence.h"

namespace historian::sqlite {

// The top-level nodes, each with its children and tags in position order.
// Throws FileLoadException when a tag or node refers to a node that does not
// exist or the parent links form a cycle.
NodeList LoadTree(const std::shared_ptr<SqliteStore>& hStore);

}  // namespace historian::sqlite
