// The batches of one reactor over the generated period and the phase the
// reactor is in at any time.  Production batches run through filling,
// heating, reaction, cooling and draining; every few of them are followed by
// a cleaning batch, whose name repeats on the reactor.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "adapter/tools/generate-plant/Random.h"

namespace plant {

enum class Phase { Idle, Filling, Heating, Reacting, Cooling, Draining, Cleaning };

const char* PhaseName(Phase phase) noexcept;

struct ScheduledBatch {
    std::string name;
    std::int64_t begin = 0;
    std::int64_t end = 0;  // planned end; a running batch has not reached it
    bool running = false;
    bool cleaning = false;
};

struct ReactorState {
    Phase phase = Phase::Idle;
    double progress = 0;  // 0 at the start of the phase, 1 at its end
};

class ReactorSchedule {
public:
    // Batches of about `batchHours` from `start` to `end` (milliseconds), a
    // cleaning after every `cleaningEvery` production batches.  With
    // `runningAtEnd` the last batch is still running at `end`; otherwise every
    // batch has ended by then.
    ReactorSchedule(const std::string& code, std::int64_t start, std::int64_t end, double batchHours,
                    int cleaningEvery, bool runningAtEnd, Random random);

    const std::vector<ScheduledBatch>& Batches() const noexcept { return m_batches; }
    ReactorState StateAt(std::int64_t time) const;
    // The phase at `start` and each later change of phase up to `end`.
    std::vector<std::pair<std::int64_t, Phase>> PhaseChanges() const;

private:
    std::int64_t m_start;
    std::int64_t m_end;
    std::vector<ScheduledBatch> m_batches;
};

}  // namespace plant
