// The units of the sample plant without batches: tank farm, boiler and waste
// water.
#include <algorithm>

#include "adapter/tools/generate-plant/PlantBuilder.h"
#include "adapter/tools/generate-plant/PlantSignals.h"

namespace plant {

namespace {

using historian::TagValueType;

// AddTankFarm draws an index from 0 to 4, so its upper bound has to follow the length of this
// list.
const char* const kProducts[] = {"Ethanol", "Toluol", "Wasser", "Natronlauge", "Essigsäure"};
// The order matters: AddBoiler picks the entries by index, and its running check compares with the
// first one.
const char* const kBurner[] = {"Betrieb", "Störung", "Zündung"};

}  // namespace

void PlantBuilder::AddTankFarm(std::int64_t area, const std::string& name, int tanks) {
    const std::int64_t unit = m_rWriter.AddNode(area, name);
    for (int i = 1; i <= tanks; ++i) {
        const std::int64_t tank = m_rWriter.AddNode(unit, "Tank T" + std::to_string(i));
        // A bounded random walk: filled and emptied slowly over the days.
        double level = m_random.Fork(static_cast<std::uint64_t>(tank)).Between(20.0, 80.0);
        // The walk lives in level, captured by reference, so each sample continues from the one
        // before. This relies on AddMeasured calling once per sample in time order. The limits
        // hold after each move: 94.9 plus 0.3 is stored as 95.
        AddMeasured(tank, "Füllstand", TagValueType::Float, [&level](std::int64_t, Random& n) {
            level = std::clamp(level + n.Noise(0.4), 5.0, 95.0);
            return level;
        });
        // The added constant keeps this stream apart from the one that gave the starting level,
        // which is forked from the bare tank id.
        Random random = m_random.Fork(0x7A4Bu + static_cast<std::uint64_t>(tank));
        Steps product;
        // A product stays for 24 to 96 hours. The same one may be drawn twice in a row, and
        // AddStepped then stores no second sample.
        for (std::int64_t time = m_start; time <= m_options.end; time += random.Integer(24, 96) * kHour) {
            product.emplace_back(time, std::string(kProducts[random.Integer(0, 4)]));
        }
        AddStepped(tank, "Produkt", TagValueType::String, product);
    }
}

// The status list is built and trimmed first, since pressure, efficiency and the sensors all look
// up the burner's state in it.
void PlantBuilder::AddBoiler(std::int64_t area, const std::string& name) {
    const std::int64_t unit = m_rWriter.AddNode(area, name);
    // Running most of the time; now and then a fault, then ignition, then
    // running again.
    Random random = m_random.Fork(0xB011u + static_cast<std::uint64_t>(unit));
    Steps status;
    // Each pass adds a full cycle: 8 to 40 hours of running, 20 to 60 minutes of fault and 5
    // minutes of ignition. The end is tested only at the start of a pass.
    for (std::int64_t time = m_start; time <= m_options.end;) {
        status.emplace_back(time, std::string(kBurner[0]));
        time += random.Integer(8, 40) * kHour;
        status.emplace_back(time, std::string(kBurner[1]));
        time += random.Integer(20, 60) * kMinute;
        status.emplace_back(time, std::string(kBurner[2]));
        time += 5 * kMinute;
    }
    // The last pass can run beyond the end: with one hour left, its fault would lie at least 7
    // hours after the last sample. An entry exactly at the end stays.
    status.erase(std::remove_if(status.begin(), status.end(), [&](const auto& s) { return s.first > m_options.end; }),
                 status.end());
    // Looks up the last status at or before t, which needs the list in time order. Fault and
    // ignition both count as not running.
    const auto running = [&status](std::int64_t t) {
        const auto after = std::upper_bound(status.begin(), status.end(), t,
                                            [](std::int64_t time, const auto& step) { return time < step.first; });
        return after != status.begin() && std::get<std::string>((after - 1)->second) == kBurner[0];
    };
    AddMeasured(unit, "Dampfdruck", TagValueType::Float,
                [&](std::int64_t t, Random& n) { return (running(t) ? 12.0 : 3.0) + n.Noise(0.1); });
    AddStepped(unit, "Brennerstatus", TagValueType::String, status);
    // Exactly 0 while the burner is off, without noise, whereas the pressure falls to about 3 and
    // keeps its noise.
    AddMeasured(unit, "Wirkungsgrad", TagValueType::Double,
                [&](std::int64_t t, Random& n) { return running(t) ? 91.0 + DailyWave(t) + n.Noise(0.3) : 0.0; });
    AddSensors(unit, "DK", [&](std::int64_t t, Random&) { return running(t) ? 180.0 : 60.0; });
}

// All signals swing with the time of day. From midnight to noon, without noise, the pH value goes
// from 6.8 to 7.6, the conductivity from 790 to 910 and the sensors' common base from 16 to 20.
void PlantBuilder::AddWasteWater(std::int64_t area, const std::string& name) {
    const std::int64_t unit = m_rWriter.AddNode(area, name);
    AddMeasured(unit, "pH-Wert", TagValueType::Double,
                [](std::int64_t t, Random& n) { return 7.2 + 0.4 * DailyWave(t) + n.Noise(0.05); });
    AddMeasured(unit, "Leitfähigkeit", TagValueType::Float,
                [](std::int64_t t, Random& n) { return 850.0 + 60.0 * DailyWave(t) + n.Noise(5.0); });
    AddSensors(unit, "AW", [](std::int64_t t, Random&) { return 18.0 + 2.0 * DailyWave(t); });
}

}  // namespace plant
