#include "adapter/scenario/FaultBook.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "runtime/Exception.h"

namespace historian::scenario {

FaultBook::FaultBook(const ScenarioModel& model) : m_rModel(model), m_calls(model.faults.size(), 0) {}

template <class Matches>
std::vector<const FaultModel*> FaultBook::Fire(Operation operation, Matches matches) {
    std::vector<const FaultModel*> fired;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < m_rModel.faults.size(); ++i) {
            const FaultModel& fault = m_rModel.faults[i];
            if (fault.operation != operation || !matches(fault)) continue;
            const std::int64_t call = ++m_calls[i];
            if (fault.call == 0 || fault.call == call) fired.push_back(&fault);
        }
    }
    // The wait happens outside the lock, so a slow call holds up no other.
    std::int64_t delay = 0;
    for (const FaultModel* pFault : fired) delay = std::max(delay, pFault->delayMilliseconds);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    for (const FaultModel* pFault : fired) {
        if (pFault->raise) throw runtime::InvalidOperationException(runtime::String::FromUtf8(*pFault->raise));
    }
    fired.erase(std::remove_if(fired.begin(), fired.end(),
                               [](const FaultModel* pFault) { return pFault->action == FaultAction::None; }),
                fired.end());
    return fired;
}

const FaultModel* FaultBook::Call(Operation operation, const NodeModel* pNode, const TagModel* pTag) {
    const auto fired =
        Fire(operation, [&](const FaultModel& fault) { return fault.pNode == pNode && fault.pTag == pTag; });
    return fired.empty() ? nullptr : fired.back();
}

std::vector<const FaultModel*> FaultBook::CallRead(Operation operation, const std::vector<const TagModel*>& tags) {
    return Fire(operation, [&](const FaultModel& fault) {
        return fault.pTag == nullptr || std::find(tags.begin(), tags.end(), fault.pTag) != tags.end();
    });
}

}  // namespace historian::scenario
