// Reads the node tree of a historian database once, when a connection opens.
#pragma once

#include <memory>

#include "adapter/core/NodeSequence.h"
#include "adapter/postgres/PostgresBackend.h"

namespace historian::postgres {

// The top-level nodes with their whole subtrees, siblings in position order.
// Throws FileLoadException when the tree is damaged (a node that cannot be
// reached from the top, a tag of a missing node).
NodeList LoadTree(PostgresSession& rSession, const std::shared_ptr<PostgresStore>& hStore);

}  // namespace historian::postgres
