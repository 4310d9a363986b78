#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>

class KoDbDatabase;

namespace kodb {

/// The linetype "ByLayer", "ByBlock" or "Continuous" of a database, the one that an entity's linetype mode (0 to
/// 2) names; null where the database has none (or there is no database).
KoDbObjectId standardLinetype(const KoDbDatabase* database, int mode);
// What entities need to know of linetype records; the linetype table's code answers.

/// True when the id names a linetype record.
bool isLinetypeRecord(KoDbObjectId id);
/// The record's name; false when the id names no linetype that opens.
bool linetypeName(KoDbObjectId id, std::u16string& name);
/// The record's index in its table (32766 and 32767 for "ByBlock" and "ByLayer"); -1 for none.
std::int32_t linetypeIndex(KoDbObjectId id);
/// The linetype at an index of the database's linetype table (32766 and 32767 for the reserved ones).
KoDbObjectId linetypeAtIndex(const KoDbDatabase* database, std::int32_t index);
/// The linetype that an old entity record's index names; a record that is missing, erased or depends on an
/// external reference gives the linetype at index 0 in its place.
KoDbObjectId linetypeOfLegacyIndex(const KoDbDatabase* database, std::int32_t index);
/// The linetype of a name in the database's linetype table.
Tarn::ErrorStatus linetypeForName(const KoDbDatabase* database, const std::u16string& name, KoDbObjectId& id);

/// The material "ByLayer", "ByBlock" or "Global" of a database, the one that an entity's material mode (0 to 2)
/// names; null where the database has none (or there is no database).
KoDbObjectId standardMaterial(const KoDbDatabase* database, int mode);
/// Whether the id opens as a material. Defined by the materials.
bool isMaterial(KoDbObjectId id);
/// The material's name; false when the id names no material that opens. Defined by the materials.
bool materialName(KoDbObjectId id, std::u16string& name);
/// The material of a name in the database's material dictionary: the status of opening the dictionary or of
/// its search. Defined by the materials.
Tarn::ErrorStatus materialOfName(KoDbDatabase* database, const std::u16string& name, KoDbObjectId& id);

/// The index of a line weight in the 32-entry table, kNoLineWeightIndex for a value that is none. By layer is
/// index 28; index 29, which also reads as by layer, is never produced.
inline constexpr std::uint8_t kNoLineWeightIndex = 255;
std::uint8_t indexOfLineWeight(std::int32_t weight);
/// The weight of an index; indexes 24 to 27 give 0.
std::int32_t lineWeightOfIndex(std::uint8_t index);

} // namespace kodb
