// What a direct program does after its load to show the first values: finds
// the tags by their paths in the tree it loaded (names from the top level
// down, the first sibling of a name counting) and reads each one's newest
// value with one prepared statement, SQLite opened as the module opens it.
#pragma once

#include <string>
#include <vector>

#include "bench/open/FairTreeLoad.h"

namespace openbench {

// The newest value of each tag that `paths` name ("Area/Unit/Tag"), in their
// order, NaN for one without samples.  Throws std::runtime_error for a path
// that names no tag or a file that cannot be read.
std::vector<double> ReadFirstValues(const std::string& file, const FairTree& tree,
                                    const std::vector<std::string>& paths);

}  // namespace openbench
