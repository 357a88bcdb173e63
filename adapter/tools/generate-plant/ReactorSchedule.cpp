/*
 * Lays out a reactor's batches one after another from random draws, then answers from that fixed
 * list which phase holds at a given time. The constructor makes all the draws, so the const
 * queries give the same answers in whatever order they are called. PhaseStart turns the phase
 * shares into times, and both StateAt and PhaseChanges go through it, which keeps the two in
 * agreement on phase boundaries. Batches are appended in order of their begin, and the binary
 * search in StateAt relies on that.
 */
#include "adapter/tools/generate-plant/ReactorSchedule.h"

#include <algorithm>
#include <cstdio>

#include "adapter/tools/generate-plant/PlantSignals.h"

namespace plant {

namespace {

// Shares of a production batch's duration, phase by phase.
constexpr Phase kProductionPhases[] = {Phase::Filling, Phase::Heating, Phase::Reacting, Phase::Cooling,
                                       Phase::Draining};
// One share for each entry of kProductionPhases, in the same order; together they make 1.
constexpr double kPhaseShares[] = {0.10, 0.20, 0.45, 0.15, 0.10};

std::string BatchName(const std::string& code, int number) {
    char text[32];
    std::snprintf(text, sizeof text, "-%04d", number);
    return code + text;
}

// When phase i of a production batch begins; i = 5 gives the batch's end.
std::int64_t PhaseStart(const ScheduledBatch& batch, std::size_t phase) {
    if (phase >= 5) return batch.end;
    double share = 0;
    for (std::size_t i = 0; i < phase; ++i) share += kPhaseShares[i];
    // In a batch of 600 minutes, phase 2 begins after the shares 0.10 and 0.20, about 180 minutes
    // in.
    return batch.begin + static_cast<std::int64_t>(static_cast<double>(batch.end - batch.begin) * share);
}

double Fraction(std::int64_t time, std::int64_t from, std::int64_t to) {
    return to > from ? static_cast<double>(time - from) / static_cast<double>(to - from) : 0.0;
}

}  // namespace

const char* PhaseName(Phase phase) noexcept {
    switch (phase) {
    case Phase::Idle: return "Leerlauf";
    case Phase::Filling: return "Befüllen";
    case Phase::Heating: return "Aufheizen";
    case Phase::Reacting: return "Reaktion";
    case Phase::Cooling: return "Abkühlen";
    case Phase::Draining: return "Entleeren";
    case Phase::Cleaning: return "Reinigung";
    }
    return "Leerlauf";
}

ReactorSchedule::ReactorSchedule(const std::string& code, std::int64_t start, std::int64_t end, double batchHours,
                                 int cleaningEvery, bool runningAtEnd, Random random)
    : m_start(start), m_end(end) {
    const auto batchMinutes = static_cast<std::int64_t>(batchHours * 60);
    // A running batch is well under way at the end: the finished ones end
    // half a batch before it.
    const std::int64_t finishedBy = runningAtEnd ? end - batchMinutes * kMinute / 2 : end;
    std::int64_t time = start + random.Integer(20, 60) * kMinute;
    int production = 0;
    for (;;) {
        // A cleaning leaves `production` unchanged, so without the check on the last batch the
        // same count would call for another cleaning straight away.
        const bool cleaning =
            production > 0 && production % cleaningEvery == 0 && !m_batches.empty() && !m_batches.back().cleaning;
        // With batchHours 8, batchMinutes is 480 and a production batch lasts between 384 and 576
        // minutes.
        const std::int64_t minutes = cleaning ? 60 : random.Integer(batchMinutes * 8 / 10, batchMinutes * 12 / 10);
        if (time + minutes * kMinute > finishedBy) break;
        m_batches.push_back({cleaning ? "Reinigung " + code : BatchName(code, production + 1), time,
                             time + minutes * kMinute, false, cleaning});
        if (!cleaning) ++production;
        time = m_batches.back().end + random.Integer(30, 90) * kMinute;
    }
    if (runningAtEnd) {
        // The running batch begins at least 30 minutes before the end, even when the pause drawn
        // after the previous batch reaches past that point.
        const std::int64_t begin = std::min(time, end - 30 * kMinute);
        m_batches.push_back({BatchName(code, production + 1), begin, begin + batchMinutes * kMinute, true, false});
    }
}

ReactorState ReactorSchedule::StateAt(std::int64_t time) const {
    // The last batch begun at or before the time.
    const auto after = std::upper_bound(m_batches.begin(), m_batches.end(), time,
                                        [](std::int64_t t, const ScheduledBatch& b) { return t < b.begin; });
    if (after == m_batches.begin()) return {};
    const ScheduledBatch& batch = *(after - 1);
    // The end is exclusive: at batch.end itself the reactor is already idle.
    if (time >= batch.end) return {};
    if (batch.cleaning) return {Phase::Cleaning, Fraction(time, batch.begin, batch.end)};
    for (std::size_t i = 0; i < 5; ++i) {
        const std::int64_t phaseEnd = PhaseStart(batch, i + 1);
        if (time < phaseEnd) return {kProductionPhases[i], Fraction(time, PhaseStart(batch, i), phaseEnd)};
    }
    return {};
}

std::vector<std::pair<std::int64_t, Phase>> ReactorSchedule::PhaseChanges() const {
    std::vector<std::pair<std::int64_t, Phase>> changes{{m_start, StateAt(m_start).phase}};
    // Times up to m_start are covered by the first entry, and a phase equal to the last one
    // recorded is no change. That first entry also makes changes.back() valid from the outset.
    auto add = [&](std::int64_t time, Phase phase) {
        if (time > m_start && time <= m_end && changes.back().second != phase) changes.emplace_back(time, phase);
    };
    for (const ScheduledBatch& batch : m_batches) {
        if (batch.cleaning) {
            add(batch.begin, Phase::Cleaning);
        } else {
            for (std::size_t i = 0; i < 5; ++i) add(PhaseStart(batch, i), kProductionPhases[i]);
        }
        add(batch.end, Phase::Idle);
    }
    return changes;
}

}  // namespace plant
