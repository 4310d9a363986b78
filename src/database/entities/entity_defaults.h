#pragma once

#include <kodb/database/ids/object_id.h>

#include <cstdint>

class KoDbDatabase;

namespace kodb {

/// The current values of a drawing that `KoDbEntity::setDatabaseDefaults` gives an entity outside every drawing
/// whose common properties are all unset. What such an entity receives follows from these alone: entities given
/// the defaults of equal sources hold the same common properties, bit for bit. A value that setDatabaseDefaults
/// comes to read joins them.
struct EntityDefaultsSource
{
    std::uint32_t color = 0;         // CECOLOR, as an entity colour
    KoDbObjectId layer;              // CLAYER
    std::int32_t shadows = 0;        // CSHADOW
    KoDbObjectId linetype;           // CELTYPE
    KoDbObjectId material;           // CMATERIAL, or the drawing's "ByLayer" material when it names none
    std::int32_t plotStyleType = 0;  // CEPSNTYPE
    KoDbObjectId plotStyle;          // CEPSNID, for a plot style by id only
    std::uint64_t linetypeScale = 0; // CELTSCALE, its bits
    std::int32_t lineWeight = 0;     // CELWEIGHT

    bool operator==(const EntityDefaultsSource&) const = default;
};

EntityDefaultsSource entityDefaultsSource(const KoDbDatabase& database);

} // namespace kodb
