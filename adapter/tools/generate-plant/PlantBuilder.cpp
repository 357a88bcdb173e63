/*
 * Turns signals, which are functions of time, and lists of step changes into tags with stored
 * samples. Each helper adds its tag first, because the new id both labels the samples and selects
 * the tag's noise stream. The order in which tags and nodes are added is therefore part of the
 * generated data.
 */
#include "adapter/tools/generate-plant/PlantBuilder.h"

#include <cmath>
#include <cstdio>

#include "adapter/tools/generate-plant/PlantSignals.h"

namespace plant {

namespace {

using historian::TagValueType;

// Hashes byte by byte with wrapping 64-bit arithmetic, so a name gives the same salt on every
// platform, which std::hash does not promise.
std::uint64_t Salt(const std::string& text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace

PlantBuilder::PlantBuilder(HistorianWriter& rWriter, const PlantOptions& options)
    : m_rWriter(rWriter),
      m_options(options),
      m_start(options.end - options.days * kDay),
      m_step(options.small ? 10 * kMinute : kMinute),
      m_sensors(options.small ? 2 : 40),
      m_random(options.seed) {}

std::int64_t PlantBuilder::AddArea(const std::string& name) { return m_rWriter.AddNode(std::nullopt, name); }

// Calls the signal once per sample time, in ascending order, and a signal may keep state between
// calls. Both ends are included: 7 days at one minute give 10081 samples. A float tag's 22.37 is
// stored as about 22.3700008.
std::int64_t PlantBuilder::AddMeasured(std::int64_t node, const std::string& name, TagValueType type,
                                       const Signal& signal) {
    const std::int64_t tag = m_rWriter.AddTag(node, name, type);
    Random noise = m_random.Fork(static_cast<std::uint64_t>(tag));
    for (std::int64_t time = m_start; time <= m_options.end; time += m_step) {
        const double value = signal(time, noise);
        const double stored = type == TagValueType::Float ? static_cast<double>(static_cast<float>(Round(value, 100)))
                                                          : Round(value, 1000);
        m_rWriter.AddSample(tag, time, stored);
    }
    return tag;
}

std::int64_t PlantBuilder::AddCounter(std::int64_t node, const std::string& name, const Signal& increment) {
    const std::int64_t tag = m_rWriter.AddTag(node, name, TagValueType::Integer);
    Random noise = m_random.Fork(static_cast<std::uint64_t>(tag));
    std::int64_t count = 0;
    for (std::int64_t time = m_start; time <= m_options.end; time += m_step) {
        // The count is stored before the increment is added, so the first sample is 0 and an
        // increment shows up one step later: 120 per step gives 0, 120, 240.
        m_rWriter.AddSample(tag, time, count);
        count += static_cast<std::int64_t>(std::llround(increment(time, noise)));
    }
    return tag;
}

std::int64_t PlantBuilder::AddStepped(std::int64_t node, const std::string& name, TagValueType type,
                                      const Steps& steps) {
    const std::int64_t tag = m_rWriter.AddTag(node, name, type, true);
    const StoredValue* pLast = nullptr;
    for (const auto& [time, value] : steps) {
        if (pLast != nullptr && *pLast == value) continue;
        m_rWriter.AddSample(tag, time, value);
        // Points into the caller's list, which does not change during the loop. Values 100, 0, 0
        // leave two samples, 100 and the first 0.
        pLast = &value;
    }
    return tag;
}

void PlantBuilder::AddSensors(std::int64_t unit, const std::string& code, const Signal& base) {
    const std::int64_t node = m_rWriter.AddNode(unit, "Messstellen");
    for (int i = 1; i <= m_sensors; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "TI-%s-%02d", code.c_str(), i);
        // The offset is drawn once per sensor from its name, so it stays constant over time and
        // sets the sensors of a unit apart.
        const double offset = m_random.Fork(Salt(name)).Between(-1.5, 1.5);
        AddMeasured(node, name, TagValueType::Float,
                    [&](std::int64_t t, Random& noise) { return base(t, noise) + offset + noise.Noise(0.2); });
    }
}

PlantBuilder::Steps PlantBuilder::OnOffSteps(double hours, Random random) const {
    Steps steps;
    bool on = true;
    // For 6 hours this is 360, so the periods last between 180 and 540 minutes. It must be at
    // least 2, or the lower bound is 0 and the time might not advance.
    const auto minutes = static_cast<std::int64_t>(hours * 60);
    for (std::int64_t time = m_start; time <= m_options.end;
         time += random.Integer(minutes / 2, minutes * 3 / 2) * kMinute) {
        steps.emplace_back(time, std::int64_t{on ? 1 : 0});
        on = !on;
    }
    return steps;
}

}  // namespace plant
