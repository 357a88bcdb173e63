/*
 * Answers the calls of a historian connection from a scenario held in memory. Opening parses the
 * configuration, loads the file and puts model, fault counters and log into one shared
 * ScenarioState, which the node enumeration also holds. A read checks its array, resolves its tags
 * and counts itself among the faults through StartRead, then fills the caller's array and lastly
 * applies the faults that fired. Calls other than LogMessage run inside the state's Logged under
 * their own name, so that a failure reaches the log. Dispose marks the state and drops the log.
 */
#include "adapter/scenario/ScenarioConnection.h"

#include "runtime/Exception.h"
#include "adapter/core/Configuration.h"
#include "adapter/core/FailureLog.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/core/ReadArguments.h"
#include "adapter/scenario/BatchChoice.h"
#include "adapter/scenario/ReadFaults.h"
#include "adapter/scenario/ScenarioReader.h"
#include "adapter/scenario/ScenarioTree.h"

namespace historian::scenario {

namespace {

using historian::Required;

runtime::Ref<ScenarioConnection> OpenConfigured(const runtime::String& configuration) {
    const historian::Configuration parsed = historian::Configuration::Parse(configuration);
    if (parsed.backend != historian::Configuration::Backend::Scenario) {
        throw runtime::ArgumentException(runtime::String(u"The configuration does not say Backend=Scenario."));
    }
    std::shared_ptr<ScenarioState> hState;
    try {
        // Loading reports exhausted memory by itself; the handler below is for the state made
        // around the model.
        hState = std::make_shared<ScenarioState>(LoadScenario(parsed.scenarioPath));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory(parsed.scenarioPath);  // the model is freed by now
    }
    // Opened only once the scenario is loaded; until then a failure reaches the log through
    // LogOpenFailure in Open.
    auto hLog = std::make_unique<historian::LogWriter>(parsed.logPath, parsed.logLevel);
    return runtime::New<ScenarioConnection>(std::move(hState), std::move(hLog));
}

// The Unix millisecond of observation r, held within the range of times.
std::int64_t ObservationTime(std::int64_t startTicks, std::int64_t intervalTicks, std::int64_t r) {
    // Ticks count from the Unix epoch here. With a start of 1'000 and an interval of -300,
    // observation 2 lies at tick 400. r is not negative, so an overflow can only go the way the
    // interval points: it ends at the earliest time for a negative interval and at the latest
    // otherwise.
    std::int64_t offset = 0;
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(intervalTicks, r, &offset) || __builtin_add_overflow(startTicks, offset, &ticks)) {
        ticks = intervalTicks < 0 ? runtime::DateTime::MinTicks - runtime::DateTime::UnixEpochTicks
                                  : runtime::DateTime::MaxTicks - runtime::DateTime::UnixEpochTicks;
    }
    return historian::FloorDivide(ticks, historian::kTicksPerMillisecond);
}

}  // namespace

runtime::Ref<ScenarioConnection> ScenarioConnection::Open(const runtime::String& configuration) {
    try {
        return OpenConfigured(configuration);
    } catch (const std::exception& e) {
        historian::LogOpenFailure(configuration, u"ScenarioConnection::Open", e.what());
        throw;
    }
}

ScenarioConnection::ScenarioConnection(std::shared_ptr<ScenarioState> hState,
                                       std::unique_ptr<historian::LogWriter> hLog) noexcept
    : m_hState(std::move(hState)) {
    m_hState->SetLog(std::move(hLog));
}

ScenarioConnection::ReadStart ScenarioConnection::StartRead(Operation operation,
                                                            const runtime::Ref<orvid::ITagArray>& tags) const {
    // The order decides what a fault counts: a call on a disposed connection or with tags that
    // cannot be resolved is refused before CallRead, and so does not use up a fault's call number.
    m_hState->ThrowIfDisposed();
    const auto resolved = historian::ResolveTags<ScenarioTag>(tags, m_hState.get(), "scenario");
    ReadStart start;
    start.tags.reserve(resolved.size());
    // The reads take position i here as slot i of the caller's array, so the order must be kept.
    for (const ScenarioTag* pTag : resolved) start.tags.push_back(&pTag->Model());
    start.fired = m_hState->faults.CallRead(operation, start.tags);
    return start;
}

runtime::Ref<orvid::NodeEnumerable> ScenarioConnection::Nodes() {
    return m_hState->Logged(u"ScenarioConnection::Nodes", [&]() -> runtime::Ref<orvid::NodeEnumerable> {
        m_hState->Enter(Operation::Nodes);
        // The enumeration shares the state, so the model outlives the connection object while it
        // is in use.
        return runtime::New<ScenarioNodes>(m_hState);
    });
}

runtime::DateTime ScenarioConnection::CurrentTime() {
    return m_hState->Logged(u"ScenarioConnection::CurrentTime", [&] {
        if (const FaultModel* pFault = m_hState->Enter(Operation::CurrentTime)) return pFault->returnsTime;
        return historian::FromUnixMilliseconds(m_hState->hModel->now);
    });
}

void ScenarioConnection::ReadCurrentData(const runtime::Ref<orvid::ITagArray>& tags,
                                         const runtime::Ref<runtime::ObjectArray>& values) {
    m_hState->Logged(u"ScenarioConnection::ReadCurrentData", [&] {
        // Checked before StartRead, so a call that fails here is not counted among the faults.
        runtime::ObjectArray& rValues = Required(values, u"The value array");
        const auto [resolved, fired] = StartRead(Operation::ReadCurrentData, tags);
        for (std::size_t i = 0; i < resolved.size(); ++i) {
            // A tag without a current value leaves its slot as the caller filled it.
            if (!resolved[i]->current.IsNull()) rValues[static_cast<std::int64_t>(i)] = resolved[i]->current;
        }
        ApplyToSlots(fired, resolved, rValues);
    });
}

void ScenarioConnection::ReadHistoricalData(const runtime::Ref<orvid::ITagArray>& tags,
                                            const runtime::Ref<orvid::ObjectArrayArray>& rows,
                                            runtime::DateTime start, runtime::TimeSpan interval) {
    m_hState->Logged(u"ScenarioConnection::ReadHistoricalData", [&] {
        orvid::ObjectArrayArray& rRows = Required(rows, u"The row array");
        const auto [resolved, fired] = StartRead(Operation::ReadHistoricalData, tags);
        const std::int64_t startTicks = historian::ToUnixTicks(start);
        for (std::int32_t r = 0; r < rRows.Length(); ++r) {
            runtime::Ref<runtime::ObjectArray>& hRow = rRows[r];
            if (!hRow) hRow = runtime::NewArray<runtime::Object>(static_cast<std::int64_t>(resolved.size()));
            // Worked out from the start each time, not added up from row to row; a negative
            // interval walks back in time.
            const std::int64_t at = ObservationTime(startTicks, interval.Ticks(), r);
            for (std::size_t t = 0; t < resolved.size(); ++t) {
                runtime::Object value = resolved[t]->history.ValueAt(at);
                // Without a value at that time, the slot keeps what the row already held.
                if (!value.IsNull()) (*hRow)[static_cast<std::int64_t>(t)] = std::move(value);
            }
        }
        // Done after the filling, since a row replaced or made null earlier would be filled over.
        ApplyToObservations(fired, resolved, rRows);
    });
}

void ScenarioConnection::ReadBatchData(const runtime::Ref<orvid::ITagArray>& tags,
                                       const runtime::Ref<runtime::ObjectArray>& values, const runtime::String& batch,
                                       runtime::DateTime hint) {
    m_hState->Logged(u"ScenarioConnection::ReadBatchData", [&] {
        runtime::ObjectArray& rValues = Required(values, u"The value array");
        const auto [resolved, fired] = StartRead(Operation::ReadBatchData, tags);
        // Chosen after the read is counted, so a call whose batch cannot be selected still uses up
        // a fault's call number.
        const BatchModel& selected = SelectBatch(m_hState->hModel->batches, batch, hint, nullptr);
        for (std::size_t i = 0; i < resolved.size(); ++i) {
            const auto it = selected.values.find(resolved[i]);
            // A tag outside the batch record leaves its slot alone.
            if (it != selected.values.end()) rValues[static_cast<std::int64_t>(i)] = it->second;
        }
        ApplyToSlots(fired, resolved, rValues);
    });
}

void ScenarioConnection::ReadDiscreteData(const runtime::Ref<orvid::ITagArray>& tags,
                                          const runtime::Ref<orvid::ObjectArrayArray>& data,
                                          const runtime::String& batch, runtime::DateTime hint) {
    m_hState->Logged(u"ScenarioConnection::ReadDiscreteData", [&] {
        orvid::ObjectArrayArray& rData = Required(data, u"The data array");
        const auto [resolved, fired] = StartRead(Operation::ReadDiscreteData, tags);
        const BatchModel& selected = SelectBatch(m_hState->hModel->batches, batch, hint, nullptr);
        const std::int64_t last = selected.end ? *selected.end : m_hState->hModel->now;
        // Everything is made before the first element is set, so a failure
        // leaves the caller's array as it was.
        std::vector<runtime::Ref<runtime::ObjectArray>> series;
        series.reserve(resolved.size());
        for (const TagModel* pTag : resolved) series.push_back(ToArray(pTag->history.Between(selected.begin, last)));
        for (std::size_t t = 0; t < series.size(); ++t) rData[static_cast<std::int64_t>(t)] = std::move(series[t]);
        ApplyToTagRows(fired, resolved, rData);
    });
}

// A failure of the log itself is not logged again.
void ScenarioConnection::LogMessage(const runtime::String& source, const runtime::String& message,
                                    orvid::LogLevel level) {
    m_hState->Enter(Operation::LogMessage);
    // Another thread may dispose the connection after Enter, and then there is no log to write to.
    if (const auto hLog = m_hState->Log()) hLog->Write(source, message, level);
}

// Closes the log once no call holds it any more.
void ScenarioConnection::Dispose() {
    // Disposing again does nothing and is not counted.
    if (m_hState->disposed) return;
    m_hState->Logged(u"ScenarioConnection::Dispose", [&] { m_hState->Enter(Operation::Dispose); });
    // Set only after Enter: when a fault raises from Dispose, the connection stays open and can be
    // disposed again.
    m_hState->disposed = true;
    m_hState->SetLog(nullptr);
}

}  // namespace historian::scenario
