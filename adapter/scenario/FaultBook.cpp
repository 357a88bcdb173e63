/*
 * Finds the faults of the model that apply to a call and carries out their delays and exceptions,
 * leaving other actions to the caller. The constructor indexes the faults by operation, node and
 * tag; Call and CallRead collect the indices that match and pass them to Fire, which counts the
 * call and acts. The pointers handed out point into m_rModel.faults, so that list must stay
 * unchanged while they are used.
 */
#include "adapter/scenario/FaultBook.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "runtime/Exception.h"

namespace historian::scenario {

std::size_t FaultBook::TargetHash::operator()(const Target& target) const noexcept {
    const std::size_t a = std::hash<const void*>()(target.pNode);
    const std::size_t b = std::hash<const void*>()(target.pTag);
    return (a * 31 + b) * 31 + static_cast<std::size_t>(target.operation);
}

// m_readFaults is indexed by operation, so GetUpdateTime must stay the highest value among the
// operations used here.
FaultBook::FaultBook(const ScenarioModel& model)
    : m_rModel(model), m_readFaults(static_cast<std::size_t>(Operation::GetUpdateTime) + 1, false),
      m_calls(model.faults.size(), 0) {
    for (std::size_t i = 0; i < model.faults.size(); ++i) {
        const FaultModel& fault = model.faults[i];
        m_byTarget[Target{fault.operation, fault.pNode, fault.pTag}].push_back(i);
        m_readFaults[static_cast<std::size_t>(fault.operation)] = true;
    }
}

const std::vector<std::size_t>* FaultBook::FaultsOf(const Target& target) const {
    const auto it = m_byTarget.find(target);
    return it == m_byTarget.end() ? nullptr : &it->second;
}

std::vector<const FaultModel*> FaultBook::Fire(const std::vector<std::size_t>& faults) {
    std::vector<const FaultModel*> fired;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::size_t i : faults) {
            const FaultModel& fault = m_rModel.faults[i];
            // The count advances whether or not the fault fires: with call 3, the first two calls
            // pass, the third fires and later ones pass again; call 0 fires each time.
            const std::int64_t call = ++m_calls[i];
            if (fault.call == 0 || fault.call == call) fired.push_back(&fault);
        }
    }
    // The wait happens outside the lock, so a slow call holds up no other.
    std::int64_t delay = 0;
    // Delays overlap rather than add up: 50 and 200 wait 200.
    for (const FaultModel* pFault : fired) delay = std::max(delay, pFault->delayMilliseconds);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // Raised only after the wait; the first raising fault in index order wins.
    for (const FaultModel* pFault : fired) {
        if (pFault->raise) throw runtime::InvalidOperationException(runtime::String::FromUtf8(*pFault->raise));
    }
    // Faults that only delay have done their work by now.
    fired.erase(std::remove_if(fired.begin(), fired.end(),
                               [](const FaultModel* pFault) { return pFault->action == FaultAction::None; }),
                fired.end());
    return fired;
}

const FaultModel* FaultBook::Call(Operation operation, const NodeModel* pNode, const TagModel* pTag) {
    const std::vector<std::size_t>* pFaults = FaultsOf(Target{operation, pNode, pTag});
    if (pFaults == nullptr) return nullptr;
    const auto fired = Fire(*pFaults);
    // Of several actions, the one latest in the model wins.
    return fired.empty() ? nullptr : fired.back();
}

std::vector<const FaultModel*> FaultBook::CallRead(Operation operation, const std::vector<const TagModel*>& tags) {
    if (!m_readFaults[static_cast<std::size_t>(operation)]) return {};
    std::vector<std::size_t> faults;
    // Faults without a target count once per read, however many tags it has.
    if (const auto* pAny = FaultsOf(Target{operation, nullptr, nullptr})) faults = *pAny;
    for (const TagModel* pTag : tags) {
        if (const auto* pOfTag = FaultsOf(Target{operation, nullptr, pTag})) {
            faults.insert(faults.end(), pOfTag->begin(), pOfTag->end());
        }
    }
    // Each fault belongs to one target, so only a tag read twice repeats one.
    std::sort(faults.begin(), faults.end());
    // Otherwise a tag listed twice would advance its fault's count by two, and a fault meant for
    // call 2 would fire on the first read.
    faults.erase(std::unique(faults.begin(), faults.end()), faults.end());
    return Fire(faults);
}

}  // namespace historian::scenario
