// The access library's connection over a scenario file: a scripted plant
// whose tree, values, batches and faults the file gives (scenarios/README.md).
//
// Configuration: Backend=Scenario; File=FILE [; Log=FILE] [; LogLevel=LEVEL].
// The connection's clock stands still at the scenario's "now", so that the
// same scenario always gives the same answers.  Reads fill the arrays they are
// given in place, as the historian does, and then apply the faults that fire.
// Every call that raises writes the call and the reason to the log first, as
// the historian's calls do.  Safe for use by several threads at once.
#pragma once

#include <memory>
#include <vector>

#include "access/IConnection.h"
#include "adapter/core/LogWriter.h"
#include "adapter/scenario/ScenarioState.h"

namespace historian::scenario {

class ScenarioConnection final : public orvid::IConnection {
public:
    // Parses the configuration, reads and checks the scenario file and opens
    // the log.  Whatever fails raises a runtime exception that says what is
    // wrong (for the file: with its line and column), and the reason is also
    // written to the log that the configuration names.
    static runtime::Ref<ScenarioConnection> Open(const runtime::String& configuration);

    // The state takes the log.
    ScenarioConnection(std::shared_ptr<ScenarioState> hState, std::unique_ptr<historian::LogWriter> hLog) noexcept;

    runtime::Ref<orvid::NodeEnumerable> Nodes() override;
    runtime::DateTime CurrentTime() override;
    void ReadCurrentData(const runtime::Ref<orvid::ITagArray>& tags,
                         const runtime::Ref<runtime::ObjectArray>& values) override;
    // A row that the caller left null gets one of its own.
    void ReadHistoricalData(const runtime::Ref<orvid::ITagArray>& tags,
                            const runtime::Ref<orvid::ObjectArrayArray>& rows, runtime::DateTime start,
                            runtime::TimeSpan interval) override;
    // The batch is selected among all batches of the name in the scenario.
    void ReadBatchData(const runtime::Ref<orvid::ITagArray>& tags, const runtime::Ref<runtime::ObjectArray>& values,
                       const runtime::String& batch, runtime::DateTime hint) override;
    // A tag's discrete data are its history's discrete values from the
    // batch's begin to its end (a running batch: to the scenario's now).
    void ReadDiscreteData(const runtime::Ref<orvid::ITagArray>& tags,
                          const runtime::Ref<orvid::ObjectArrayArray>& data, const runtime::String& batch,
                          runtime::DateTime hint) override;
    void LogMessage(const runtime::String& source, const runtime::String& message, orvid::LogLevel level) override;
    // Closes the log; every later call raises ObjectDisposedException.
    void Dispose() override;

private:
    struct ReadStart {
        std::vector<const TagModel*> tags;
        std::vector<const FaultModel*> fired;  // the faults that change the result
    };
    // Refuses a disposed connection and tags of another one, then counts the
    // read among the faults, which may wait or raise.
    ReadStart StartRead(Operation operation, const runtime::Ref<orvid::ITagArray>& tags) const;

    std::shared_ptr<ScenarioState> m_hState;
};

}  // namespace historian::scenario
