// Opening, closing and asking a connection.
#include <memory>

#include "interface/Conversions.h"
#include "interface/Handles.h"
#include "interface/StatusFrame.h"
#include "model/Connection.h"
#include "interface/kelbo2.h"

extern "C" {

// Gives the host a connection as a handle and carries its calls to the Connection object behind
// it. An open builds the whole node tree and passes ownership to the host, which gives it back
// with a close. Node handles taken from a connection are borrowed from its tree, so they end with
// that close. Null output pointers are refused before any work, and outputs are written only on
// the way to an OK status.
KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_connectionOpen(const char* szConfiguration, kelbo2_connection_struct** phConnection) KELBO2_NOEXCEPT {
    if (szConfiguration == nullptr || phConnection == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::StatusFrame([&] {
        // The constructor can throw, so ownership is released to the host only once the tree
        // stands; until then *phConnection keeps its old value.
        auto pConnection = std::make_unique<kelbo::Connection>(szConfiguration);
        *phConnection = kelbo::ToHandle(pConnection.release());
        return KELBO2_STATUS_OK;
    });
}

// The destructor contains a failing disposal itself, so a close always
// succeeds and always frees the whole tree.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionClose(kelbo2_connection_struct* hConnection)
    KELBO2_NOEXCEPT {
    delete kelbo::GetConnection(hConnection);
    return KELBO2_STATUS_OK;
}

// Counts the top-level nodes that were built; one that failed at the open was left out, so the
// access library may report more.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionGetNumNodes(kelbo2_connection_struct* hConnection,
                                                                       unsigned int* puNumNodes) KELBO2_NOEXCEPT {
    if (hConnection == nullptr || puNumNodes == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    *puNumNodes = kelbo::NarrowCount(kelbo::GetConnection(hConnection)->GetNumNodes());
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionGetNode(kelbo2_connection_struct* hConnection,
                                                                   unsigned int uNodeIndex,
                                                                   kelbo2_node_struct** phNode) KELBO2_NOEXCEPT {
    if (hConnection == nullptr || phNode == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const kelbo::Connection* pConnection = kelbo::GetConnection(hConnection);
    // Connection::GetNode indexes its vector unchecked, so the range is enforced here: with 3
    // nodes, index 2 passes and 3 is refused.
    if (uNodeIndex >= pConnection->GetNumNodes()) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    *phNode = kelbo::ToHandle(pConnection->GetNode(uNodeIndex));
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionGetCurrentTime(kelbo2_connection_struct* hConnection,
                                                                          kelbo2_long* ptimeCurrent) KELBO2_NOEXCEPT {
    if (hConnection == nullptr || ptimeCurrent == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::StatusFrame([&] {
        // Goes through a local, so an exception here leaves *ptimeCurrent untouched.
        const kelbo2_long timeCurrent = kelbo::NarrowTime(kelbo::GetConnection(hConnection)->GetCurrentTime());
        *ptimeCurrent = timeCurrent;
        return KELBO2_STATUS_OK;
    });
}

}  // extern "C"
