#include "adapter/scenario/ScenarioModel.h"

namespace historian::scenario {

const char* OperationName(Operation operation) noexcept {
    switch (operation) {
    case Operation::Nodes: return "Nodes";
    case Operation::MoveNext: return "MoveNext";
    case Operation::CurrentTime: return "CurrentTime";
    case Operation::ReadCurrentData: return "ReadCurrentData";
    case Operation::ReadHistoricalData: return "ReadHistoricalData";
    case Operation::ReadBatchData: return "ReadBatchData";
    case Operation::ReadDiscreteData: return "ReadDiscreteData";
    case Operation::LogMessage: return "LogMessage";
    case Operation::Dispose: return "Dispose";
    case Operation::GetName: return "GetName";
    case Operation::GetNumNodes: return "GetNumNodes";
    case Operation::GetNumTags: return "GetNumTags";
    case Operation::GetNode: return "GetNode";
    case Operation::GetTag: return "GetTag";
    case Operation::GetActiveBatches: return "GetActiveBatches";
    case Operation::GetBatchInfo: return "GetBatchInfo";
    case Operation::GetUpdateTime: return "GetUpdateTime";
    }
    return "?";
}

}  // namespace historian::scenario
