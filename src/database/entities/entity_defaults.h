#pragma once

#include <kodb/database/ids/object_id.h>

#include <array>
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

/// What a drawing's source above follows from besides the header's stored values: the count of header writes and
/// the drawing's standard linetypes and materials, when the source was read.
struct EntityDefaultsMark
{
    const KoDbDatabase* database = nullptr; // null: the mark vouches for nothing
    std::uint64_t headerWrites = 0;
    std::array<KoDbObjectId, 3> linetypes;
    std::array<KoDbObjectId, 3> materials;
};

/// Marks the drawing's source as it is now, to be read right after. False, with a mark that vouches for nothing,
/// when a value of the source may change with no header write: a current value that is not always the stored one,
/// or a standard material that the drawing has not found yet.
bool markEntityDefaults(const KoDbDatabase& database, EntityDefaultsMark& mark);

/// Whether the drawing's source is still what it was when `mark` was made: no header written since, and the same
/// standard records.
bool entityDefaultsUnchanged(const KoDbDatabase& database, const EntityDefaultsMark& mark);

} // namespace kodb
