// The plug-in loaded from its file, as a host loads it, with every one of its
// exported functions resolved by name.
#pragma once

#include <string>

#include "kelbo2.h"

namespace endtoend {

#define KELBO2_ALL_FUNCTIONS(X)                                                                                 \
    X(initialize) X(uninitialize) X(getIdentity) X(updateConfiguration) X(connectionOpen) X(connectionClose)    \
    X(connectionGetNumNodes) X(connectionGetNode) X(connectionGetCurrentTime) X(connectionReadCurrentData)     \
    X(connectionReadHistoricalData) X(connectionReadHistoricalDataEx) X(connectionReadBatchData)               \
    X(connectionReadBatchDataEx) X(connectionReadDiscreteData) X(connectionWriteHistoricalData)                \
    X(connectionWriteHistoricalDataEx) X(connectionWriteBatchData) X(connectionWriteBatchDataEx)               \
    X(connectionWriteDiscreteData) X(nodeGetName) X(nodeGetNumNodes) X(nodeGetNode) X(nodeGetNumTags)         \
    X(nodeGetTag) X(nodeGetActiveBatches) X(nodeGetBatchTimes) X(tagGetName) X(tagGetUpdateTime)              \
    X(vectorCreate) X(vectorFree) X(vectorGetLength) X(vectorGetType) X(vectorSetNull) X(vectorGetString)      \
    X(vectorSetString) X(vectorGetFloat) X(vectorSetFloat) X(stringCreate) X(stringFree) X(stringCopy)

struct PluginFunctions {
#define KELBO2_POINTER(name) decltype(&kelbo2_##name) name = nullptr;
    KELBO2_ALL_FUNCTIONS(KELBO2_POINTER)
#undef KELBO2_POINTER
    int resolved = 0;  // how many of the names were found
};

// Loads $KELBO_PLUGIN_DIR/OrvidAccess.Kelbo.so once per process and resolves
// every function; a name that is missing stays null.  Throws
// std::runtime_error when the file cannot be loaded.
const PluginFunctions& Plugin();

// The directory that holds the plug-in and the modules beside it.
std::string PluginDirectory();

}  // namespace endtoend
