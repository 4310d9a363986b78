#pragma once

// The tags that tie the entities of a representation to the definition entities they stand for.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbObject;

namespace kodb::dynblocks {

/// The tag of an entity, or -1 when it carries none that is well formed.
std::int32_t entityTag(const KoDbObject& entity);
/// Gives an entity the tag; the entity is open for write and in a database.
Tarn::ErrorStatus setEntityTag(KoDbObject& entity, std::int32_t tag);
/// Gives every entity of the block a tag of its own, keeping those that it had, and records the next free tag
/// on the block. eNullObjectId for a null id, eInvalidKey for a malformed record of the block.
Tarn::ErrorStatus tagBlockEntities(KoDbObjectId blockId);

} // namespace kodb::dynblocks
