// The unit settings that distance and angle formatting, declared with the formatting routines, take from a drawing.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/runtime/host/host_services.h>

#include "graphics/recording/recording_hooks.h"

#include <optional>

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
    // Read as the database's getters read them, from one look-up of the header.
    const KoDbHeader& header = headerOf(database);
    std::optional<HeaderValue> scratch;
    const auto integer = [&](HeaderKey key) { return static_cast<std::int16_t>(header.current(key, scratch).integer); };
    units.lunits = integer(HeaderKey::kLunits);
    units.luprec = integer(HeaderKey::kLuprec);
    units.aunits = integer(HeaderKey::kAunits);
    units.auprec = integer(HeaderKey::kAuprec);
    units.angbase = header.current(HeaderKey::kAngbase, scratch).real[0];
    units.angdir = header.current(HeaderKey::kAngdir, scratch).integer != 0;
    units.unitmode = integer(HeaderKey::kUnitmode);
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
