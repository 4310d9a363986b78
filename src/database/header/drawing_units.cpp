// The unit settings that distance and angle formatting, declared with the formatting routines, take from a drawing.

#include <kodb/database/core/database.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/runtime/host/host_services.h>

#include "graphics/recording/recording_hooks.h"

namespace kodb {

DrawingUnits drawingUnits(const KoDbDatabase* database)
{
    if (!database) {
        const KoDbHostApplicationServices* host = kodbHostApplicationServices();
        database = host ? host->workingDatabase() : nullptr;
    }
    DrawingUnits units;
    if (!database)
        return units; // a new drawing's settings
    units.lunits = database->lunits();
    units.luprec = database->luprec();
    units.aunits = database->aunits();
    units.auprec = database->auprec();
    units.angbase = database->angbase();
    units.angdir = database->angdir();
    units.unitmode = database->unitmode();
    return units;
}

} // namespace kodb

std::uint32_t kodb::recordedIsolines(const KoDbDatabase* database)
{
    constexpr std::uint32_t kNewDrawingIsolines = 4;
    if (!database)
        return kNewDrawingIsolines;
    const std::int16_t isolines = database->isolines();
    return isolines > 0 ? static_cast<std::uint32_t>(isolines) : 0;
}
