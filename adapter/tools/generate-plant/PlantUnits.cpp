// The units of the sample plant: which tags each has and how they move.
#include <algorithm>

#include "adapter/tools/generate-plant/PlantBuilder.h"
#include "adapter/tools/generate-plant/PlantSignals.h"

namespace plant {

namespace {

using historian::TagValueType;

// The reactor's temperature, level and agitator speed in each phase.
double Temperature(const ReactorState& s) {
    // The phases join without jumps from filling to draining: 22 to 25, 25 to 85, hold at 85, 85
    // to 30, 30 to 22, which is also the idle value. Only cleaning stands apart at 60.
    switch (s.phase) {
    case Phase::Filling: return 22.0 + 3.0 * s.progress;
    case Phase::Heating: return 25.0 + 60.0 * s.progress;
    case Phase::Reacting: return 85.0;
    case Phase::Cooling: return 85.0 - 55.0 * s.progress;
    case Phase::Draining: return 30.0 - 8.0 * s.progress;
    case Phase::Cleaning: return 60.0;
    case Phase::Idle: break;
    }
    return 22.0;
}

double Level(const ReactorState& s) {
    // Filling ends at 80, the value held until draining brings it back to the idle 5, so a change
    // to one of these numbers needs the others changed too.
    switch (s.phase) {
    case Phase::Filling: return 5.0 + 75.0 * s.progress;
    case Phase::Heating:
    case Phase::Reacting:
    case Phase::Cooling: return 80.0;
    case Phase::Draining: return 80.0 - 75.0 * s.progress;
    case Phase::Cleaning: return 20.0;
    case Phase::Idle: break;
    }
    return 5.0;
}

double Speed(const ReactorState& s) {
    switch (s.phase) {
    case Phase::Idle: return 0.0;
    case Phase::Filling: return 60.0;
    case Phase::Draining: return 40.0;
    case Phase::Cleaning: return 90.0;
    // Covers heating, reacting and cooling.
    default: return 120.0;
    }
}

double Pressure(const ReactorState& s) {
    switch (s.phase) {
    // Rises from 1.0 to the 2.5 held while reacting, and cooling leads back to 1.0, the value of
    // the phases under default.
    case Phase::Heating: return 1.0 + 1.5 * s.progress;
    case Phase::Reacting: return 2.5;
    case Phase::Cooling: return 2.5 - 1.5 * s.progress;
    case Phase::Cleaning: return 1.2;
    default: return 1.0;
    }
}

// Unlike the reactor's own temperature this jumps at each change of phase, as progress is not
// used.
double JacketSupply(const ReactorState& s) {
    switch (s.phase) {
    case Phase::Heating: return 120.0;
    case Phase::Reacting: return 90.0;
    case Phase::Cooling: return 10.0;
    case Phase::Cleaning: return 70.0;
    default: return 20.0;
    }
}

}  // namespace

// The schedule is the one source for the whole unit: signals, valve steps, counter and batches are
// all read from it, so they agree in time. The signals capture locals by reference, which works
// because AddMeasured and AddCounter finish with them before they return.
void PlantBuilder::AddReactor(std::int64_t area, const std::string& name, const std::string& code,
                              bool runningAtEnd) {
    const std::int64_t unit = m_rWriter.AddNode(area, name);
    const ReactorSchedule schedule(code, m_start, m_options.end, m_options.small ? 3.0 : 6.0, m_options.small ? 2 : 3,
                                   runningAtEnd,
                                   m_random.Fork(0x5EAC7000u + static_cast<std::uint64_t>(unit)));
    // Leaves out noise, so that tags derived from the same phase share one exact state and each
    // adds its own noise.
    const auto state = [&](std::int64_t t) { return schedule.StateAt(t); };

    AddMeasured(unit, "Temperatur", TagValueType::Double,
                [&](std::int64_t t, Random& n) { return Temperature(state(t)) + n.Noise(0.3); });
    AddMeasured(unit, "Druck", TagValueType::Float,
                [&](std::int64_t t, Random& n) { return Pressure(state(t)) + n.Noise(0.02); });
    AddMeasured(unit, "Füllstand", TagValueType::Float,
                [&](std::int64_t t, Random& n) { return std::max(0.0, Level(state(t)) + n.Noise(0.5)); });

    // The counter gets a 0 at the start, so it has a value even before the first production batch
    // begins.
    Steps phase, inlet, outlet, counter{{m_start, std::int64_t{0}}};
    for (const auto& [time, p] : schedule.PhaseChanges()) {
        phase.emplace_back(time, std::string(PhaseName(p)));
        // Each phase change adds an entry, also where the valve does not move; AddStepped drops
        // the repeats. Filling, heating, reacting gives 100, 0, 0 and stores 100, 0.
        inlet.emplace_back(time, p == Phase::Filling ? 100.0 : 0.0);
        outlet.emplace_back(time, std::int64_t{p == Phase::Draining ? 1 : 0});
    }
    std::int64_t produced = 0;
    for (const ScheduledBatch& batch : schedule.Batches()) {
        // Counts a production batch when it begins, so a running one is included. Production,
        // cleaning, production gives 1 and then 2.
        if (!batch.cleaning) counter.emplace_back(batch.begin, ++produced);
    }
    AddStepped(unit, "Phase", TagValueType::String, phase);
    AddStepped(unit, "Zulaufventil", TagValueType::Float, inlet);
    AddStepped(unit, "Ablaufventil", TagValueType::Integer, outlet);
    AddStepped(unit, "Chargenzähler", TagValueType::Integer, counter);
    // These two tags are not sampled on the time grid. They are created here because
    // AddReactorBatches needs their ids for its samples and batch values.
    const std::int64_t yieldTag = m_rWriter.AddTag(unit, "Ausbeute", TagValueType::Double);
    const std::int64_t purityTag = m_rWriter.AddTag(unit, "Reinheit", TagValueType::Double);
    AddReactorBatches(unit, schedule, yieldTag, purityTag, m_random.Fork(0xBA7C0000u + static_cast<std::uint64_t>(unit)));

    const std::int64_t agitator = m_rWriter.AddNode(unit, "Rührwerk");
    // Noise around the idle speed of 0 could fall below zero, hence the lower limit.
    AddMeasured(agitator, "Drehzahl", TagValueType::Float,
                [&](std::int64_t t, Random& n) { return std::max(0.0, Speed(state(t)) + n.Noise(1.0)); });
    // Speed per minute times the minutes in a step: 120 gives 120 at one-minute steps and 1200 at
    // ten-minute steps. It takes no noise, so the counter never runs backwards.
    AddCounter(agitator, "Umdrehungen",
               [&](std::int64_t t, Random&) { return Speed(state(t)) * static_cast<double>(m_step / kMinute); });
    // Follows the noise-free speed, not the stored one: 0.5 when idle and 6.5 at a speed of 120.
    AddMeasured(agitator, "Motorstrom", TagValueType::Float,
                [&](std::int64_t t, Random& n) { return 0.5 + Speed(state(t)) * 0.05 + n.Noise(0.1); });

    const std::int64_t jacket = m_rWriter.AddNode(unit, "Mantel");
    AddMeasured(jacket, "Vorlauftemperatur", TagValueType::Double,
                [&](std::int64_t t, Random& n) { return JacketSupply(state(t)) + n.Noise(0.5); });
    // A mix of jacket and reactor temperature. While reacting it is 0.7 * 90 + 0.3 * 85 = 88.5, a
    // little below the supply of 90.
    AddMeasured(jacket, "Rücklauftemperatur", TagValueType::Double, [&](std::int64_t t, Random& n) {
        return 0.7 * JacketSupply(state(t)) + 0.3 * Temperature(state(t)) + n.Noise(0.5);
    });
    AddSensors(unit, code, [&](std::int64_t t, Random&) { return Temperature(state(t)); });
}

// Every batch gets a row, cleaning and running ones included, but only finished production batches
// get results. Both tags must already exist.
void PlantBuilder::AddReactorBatches(std::int64_t unit, const ReactorSchedule& schedule, std::int64_t yieldTag,
                                     std::int64_t purityTag, Random random) {
    for (const ScheduledBatch& batch : schedule.Batches()) {
        const std::int64_t id = m_rWriter.AddBatch(unit, batch.name, batch.begin,
                                                   batch.running ? std::nullopt : std::optional(batch.end));
        // The laboratory reports yield and purity when a production batch ends.
        if (batch.running || batch.cleaning) continue;
        // Yield keeps one decimal and purity two. Two separate statements fix the order of the
        // draws, and the rounded value goes unchanged to both the sample and the batch value, so
        // the two are equal.
        const double yield = Round(random.Between(88.0, 96.0), 10);
        const double purity = Round(random.Between(97.0, 99.9), 100);
        m_rWriter.AddSample(yieldTag, batch.end, yield);
        m_rWriter.AddSample(purityTag, batch.end, purity);
        m_rWriter.AddBatchValue(id, yieldTag, yield);
        m_rWriter.AddBatchValue(id, purityTag, purity);
    }
}

// Everything but the pump follows the daily wave. Without noise the supply runs from 10 at
// midnight to 14 at noon, and the return from 14.5 to 21.5, as its distance to the supply grows
// from 4.5 to 7.5.
void PlantBuilder::AddCoolingWater(std::int64_t area, const std::string& name) {
    const std::int64_t unit = m_rWriter.AddNode(area, name);
    const auto supply = [](std::int64_t t) { return 12.0 + 2.0 * DailyWave(t); };
    AddMeasured(unit, "Vorlauftemperatur", TagValueType::Double,
                [&](std::int64_t t, Random& n) { return supply(t) + n.Noise(0.1); });
    AddMeasured(unit, "Rücklauftemperatur", TagValueType::Double,
                [&](std::int64_t t, Random& n) { return supply(t) + 6.0 + 1.5 * DailyWave(t) + n.Noise(0.2); });
    AddMeasured(unit, "Durchfluss m³ je Stunde", TagValueType::Float,
                [](std::int64_t t, Random& n) { return 140.0 + 25.0 * DailyWave(t) + n.Noise(2.0); });
    // Drawn once and used for both the pump's state and its minutes counter, so the two tags tell
    // the same story.
    const Steps pump = OnOffSteps(6.0, m_random.Fork(0x9E3Du + static_cast<std::uint64_t>(unit)));
    AddStepped(unit, "Pumpe P1", TagValueType::Integer, pump);
    AddCounter(unit, "Betriebsminuten P1", [&](std::int64_t t, Random&) {
        // Finds the first step later than t; the one before it is in force. With on at minute 0
        // and off at minute 200, minute 199 is on and minute 200 is already off. The list must be
        // sorted by time.
        const auto after = std::upper_bound(pump.begin(), pump.end(), t,
                                            [](std::int64_t time, const auto& step) { return time < step.first; });
        const bool on = after != pump.begin() && std::get<std::int64_t>((after - 1)->second) == 1;
        // The state at the sample time decides for the whole step, so the counter grows by a full
        // step or not at all.
        return on ? static_cast<double>(m_step / kMinute) : 0.0;
    });
    AddSensors(unit, "KW", [&](std::int64_t t, Random&) { return supply(t) + 3.0; });
}

}  // namespace plant
