/*
 * Builds the plant in a fixed order of calls, which sets the row ids and with them the random
 * streams forked from these ids, so a unit inserted early changes the data of later ones.
 */
#include "adapter/tools/generate-plant/PlantGenerator.h"

#include "adapter/tools/generate-plant/PlantBuilder.h"

namespace plant {

WriteCounts GeneratePlant(const std::string& path, const PlantOptions& options) {
    HistorianWriter writer(path);
    PlantBuilder builder(writer, options);
    const std::int64_t zurich = builder.AddArea("Zürich");
    builder.AddReactor(zurich, "Reaktor R101", "R101", true);
    if (!options.small) builder.AddReactor(zurich, "Reaktor R102", "R102", false);
    builder.AddCoolingWater(zurich, "Kühlwasser");
    if (!options.small) {
        builder.AddTankFarm(zurich, "Tanklager", 4);
        const std::int64_t basel = builder.AddArea("Basel");
        builder.AddReactor(basel, "Reaktor R201", "R201", false);
        builder.AddBoiler(basel, "Dampfkessel");
        builder.AddWasteWater(basel, "Abwasser");
    }
    // An exception before this point leaves any older file at the path untouched.
    writer.Commit();
    return writer.Counts();
}

}  // namespace plant
