// What a scenario connection shares with the nodes, tags and enumerators it
// hands out: the model, the fault counters, the log and whether it has been
// disposed.
#pragma once

#include <atomic>
#include <memory>

#include "runtime/Exception.h"
#include "adapter/core/FailureLog.h"
#include "adapter/core/LogWriter.h"
#include "adapter/scenario/FaultBook.h"
#include "adapter/scenario/ScenarioModel.h"

namespace historian::scenario {

struct ScenarioState {
    explicit ScenarioState(std::unique_ptr<const ScenarioModel> hScenario)
        : hModel(std::move(hScenario)), faults(*hModel) {}

    void ThrowIfDisposed() const {
        if (disposed) throw runtime::ObjectDisposedException(runtime::String(u"The scenario connection is disposed."));
    }
    // Every operation but the reads first refuses a disposed connection, then
    // counts its call among the faults; the reads count theirs with the tags
    // they read.
    // Gives the fault whose result the operation hands back instead of its
    // own, or null.
    const FaultModel* Enter(Operation operation, const NodeModel* pNode = nullptr, const TagModel* pTag = nullptr) {
        ThrowIfDisposed();
        return faults.Call(operation, pNode, pTag);
    }

    // Runs an operation's work; when it raises, the call and the reason are
    // logged as the module logs every failed call, and the exception goes on.
    template <class Work>
    decltype(auto) Logged(const char16_t* call, Work&& work) {
        return historian::LoggedTo([this] { return Log(); }, call, std::forward<Work>(work));
    }

    // Null once the connection is disposed.
    std::shared_ptr<historian::LogWriter> Log() const noexcept { return std::atomic_load(&hLog); }
    void SetLog(std::shared_ptr<historian::LogWriter> hNew) noexcept { std::atomic_store(&hLog, std::move(hNew)); }

    std::unique_ptr<const ScenarioModel> hModel;
    std::shared_ptr<historian::LogWriter> hLog;  // read and replaced atomically
    FaultBook faults;
    std::atomic<bool> disposed{false};
};

}  // namespace historian::scenario
