#pragma once

// The tags that tie the entities of a representation to the definition entities they stand for.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbDatabase;
class KoDbObject;

namespace kodb::dynblocks {

/// The tag of an entity, or -1 when it carries none that is well formed.
std::int32_t entityTag(const KoDbObject& entity);
/// Reads the tags of many entities at one go: the application of the tags is looked up by name once for each
/// drawing that names it, not once an entity. Keep one only for the time of the walk: it knows nothing of
/// applications registered or erased after its first read.
class TagReader
{
public:
    /// The tag of the entity, as entityTag gives it.
    std::int32_t tagOf(const KoDbObject& entity);

private:
    KoDbDatabase* mNaming = nullptr;
    bool mLooked = false;
    KoDbObjectId mApplication;
};
/// Gives an entity the tag; the entity is open for write and in a database.
Tarn::ErrorStatus setEntityTag(KoDbObject& entity, std::int32_t tag);
/// Gives every entity of the block a tag of its own, keeping those that it had, and records the next free tag
/// on the block. eNullObjectId for a null id, eInvalidKey for a malformed record of the block.
Tarn::ErrorStatus tagBlockEntities(KoDbObjectId blockId);

} // namespace kodb::dynblocks
