// Lays out the sample plant unit by unit and writes each tag's samples.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapter/tools/generate-plant/HistorianWriter.h"
#include "adapter/tools/generate-plant/PlantGenerator.h"
#include "adapter/tools/generate-plant/Random.h"
#include "adapter/tools/generate-plant/ReactorSchedule.h"

namespace plant {

class PlantBuilder {
public:
    PlantBuilder(HistorianWriter& rWriter, const PlantOptions& options);

    std::int64_t AddArea(const std::string& name);
    void AddReactor(std::int64_t area, const std::string& name, const std::string& code, bool runningAtEnd);
    void AddCoolingWater(std::int64_t area, const std::string& name);
    void AddTankFarm(std::int64_t area, const std::string& name, int tanks);
    void AddBoiler(std::int64_t area, const std::string& name);
    void AddWasteWater(std::int64_t area, const std::string& name);

private:
    using Signal = std::function<double(std::int64_t time, Random& noise)>;
    using Steps = std::vector<std::pair<std::int64_t, StoredValue>>;

    // A tag sampled at every sample time; float tags are stored as the
    // single-precision value that reading them gives back.
    std::int64_t AddMeasured(std::int64_t node, const std::string& name, historian::TagValueType type,
                             const Signal& signal);
    // An integer counter sampled at every sample time, adding `increment`.
    std::int64_t AddCounter(std::int64_t node, const std::string& name, const Signal& increment);
    // A tag stored only where its value changes.
    std::int64_t AddStepped(std::int64_t node, const std::string& name, historian::TagValueType type,
                            const Steps& steps);
    void AddSensors(std::int64_t unit, const std::string& code, const Signal& base);
    void AddReactorBatches(std::int64_t unit, const ReactorSchedule& schedule, std::int64_t yieldTag,
                           std::int64_t purityTag, Random random);
    // Random on/off periods of about `hours`, as step changes of 1 and 0.
    Steps OnOffSteps(double hours, Random random) const;

    HistorianWriter& m_rWriter;
    PlantOptions m_options;
    std::int64_t m_start;
    std::int64_t m_step;  // between two samples, milliseconds
    int m_sensors;
    Random m_random;
};

}  // namespace plant
