// The table of plug-in functions the tool calls, each resolved by name from
// the loaded plug-in file, and the check that turns a status into an error.
#pragma once

#include <stdexcept>
#include <string>

#include "kelbo2.h"

namespace kelbo2cli {

// Every kelbo2_* function the tool uses, without its prefix.
#define KELBO2CLI_FUNCTIONS(X)                                                                      \
    X(initialize) X(uninitialize) X(getIdentity) X(connectionOpen) X(connectionClose)               \
    X(connectionGetNumNodes) X(connectionGetNode) X(connectionReadCurrentData)                      \
    X(connectionReadHistoricalDataEx) X(connectionReadBatchData) X(connectionReadBatchDataEx)       \
    X(connectionReadDiscreteData) X(nodeGetName) X(nodeGetNumNodes) X(nodeGetNode)                  \
    X(nodeGetNumTags) X(nodeGetTag) X(nodeGetActiveBatches) X(tagGetName) X(tagGetUpdateTime)       \
    X(vectorFree) X(vectorGetLength) X(vectorGetType) X(vectorGetString) X(vectorGetFloat)          \
    X(stringFree) X(stringCopy)

struct Api {
#define KELBO2CLI_POINTER(name) kelbo2_##name##_fn name = nullptr;
    KELBO2CLI_FUNCTIONS(KELBO2CLI_POINTER)
#undef KELBO2CLI_POINTER
};

// The symbolic name of a status, e.g. "KELBO2_STATUS_ERROR".
std::string StatusName(kelbo2_status_enum status);

// A call that answered something other than KELBO2_STATUS_OK.
class StatusError : public std::runtime_error {
public:
    StatusError(const char* function, kelbo2_status_enum status);
    kelbo2_status_enum Status() const { return m_eStatus; }
    const std::string& Function() const { return m_strFunction; }

private:
    kelbo2_status_enum m_eStatus;
    std::string m_strFunction;
};

// Throws StatusError unless the status is OK; `function` is the full exported
// name, so the message says which call failed.
inline void Check(kelbo2_status_enum status, const char* function) {
    if (status != KELBO2_STATUS_OK) throw StatusError(function, status);
}

}  // namespace kelbo2cli
