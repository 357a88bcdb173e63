// A host's walk down a tree whose nodes form one long chain, through the
// plug-in loaded from its file: the tests of deep trees run it on a thread
// with a small stack, for every backend.
#pragma once

#include <string>

#include "kelbo2.h"

namespace endtoend {

struct ChainWalk {
    int depth = 0;
    std::string bottomName;
    unsigned int bottomTags = 0;
    kelbo2_value_type_enum bottomType = KELBO2_VALUE_NULL;
    float bottomValue = 0;  // only for a float cell
};

// Opens, walks down the first child of each node, reads the first tag at the
// bottom and closes; throws std::runtime_error for a status on the way that
// is not OK.
ChainWalk OpenWalkAndClose(const std::string& configuration);

}  // namespace endtoend
