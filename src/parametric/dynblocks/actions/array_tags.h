#pragma once

// The extended-data tags of dynamic blocks, and the copies that an array action shows in the block it edits.
// Each tag is extended data under a registered application of the tag's own name.

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/parametric/dynblocks/block_representation.h>

#include <cstdint>

class KoDbBlockTableRecord;
class KoDbEntity;
class KoDbObject;
class KoGeVector3d;

namespace kodb::dynblocks {

/// The tag of the copies that the array action shows in an edited block, and of those that an evaluation makes.
inline constexpr const char16_t* kArrayEditTag = u"KoDbBlockArrayActionBEDITTag";
inline constexpr const char16_t* kArrayCopyTag = u"KoDbBlockArrayActionTag";

/// Whether the object's extended data of the tag starts with the value 1 under 1070.
bool hasEntityTag(const KoDbObject* object, const char16_t* tag);
/// Puts the ids into the draw order of the block; leaves them as given when it keeps none.
Tarn::ErrorStatus inDrawOrder(KoDbObjectIdArray& ids, KoDbObjectId blockId);

} // namespace kodb::dynblocks

/// Tags the entity (1001 tag, 1070 1); eNullEntityPointer for none.
Tarn::ErrorStatus kodbiSetEntityTag(KoDbEntity* entity, const char16_t* tag);
/// Keeps the block's name as its true name (1001 "KoDbDynamicBlockTrueName", 1000 name); the first failure, of
/// the name or of the set, is the result.
Tarn::ErrorStatus kodbiSetDynamicBlockTrueName(KoDbBlockTableRecord* block);
/// Copies the entities, attributes excepted, into every cell of the array but the first, in the draw order of
/// the owner block, each moved by its cell's offset and tagged for the block editor. The first failure is the
/// result; a failure to open the owner block ends the work.
Tarn::ErrorStatus kodbiMakeArrayActionCopies(const KoDbObjectIdArray& ids, KoDbObjectId ownerBlock, std::uint32_t rows,
                                             std::uint32_t columns, double columnSpacing,
                                             const KoGeVector3d& columnDirection, double rowSpacing,
                                             const KoGeVector3d& rowDirection);
