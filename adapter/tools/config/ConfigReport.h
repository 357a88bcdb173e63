// What the configuration tool prints about an open historian connection.
#pragma once

#include <cstdio>

#include "adapter/sqlite/SqliteConnection.h"

namespace config {

// The file's counts, then the tree: every node with its batches and every tag
// with its type, its number of samples and the time of its newest sample.
void PrintReport(historian::sqlite::SqliteConnection& rConnection, std::FILE* pOut);

// The tree of any connection: every node with its batches and every tag with
// the time of its newest sample.
void PrintTree(orvid::IConnection& rConnection, std::FILE* pOut);

}  // namespace config
