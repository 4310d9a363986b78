#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbDatabase;
class KoDbEntity;
class KoDbStub;

namespace kodb::space {

/// Where the readers of entity streams put what they read: the block being filled, the complex entity whose
/// sub-entities come now, and the block whose begin marker is expected next.
struct ScanContext
{
    KoDbDatabase* database = nullptr;
    KoDbObjectId currentBlock;
    KoDbObjectId currentComplex;
    KoDbObjectId expectedBlock;
    KoDbObjectId latestAdded;
};

/// Adds an entity that has an id to the current owner: markers are registered with it, others appended.
/// eNoDatabase, eNullHandle for an entity without id, eNoInternalSpace without an owner or a list.
Tarn::ErrorStatus addExistingEntity(ScanContext& context, KoDbEntity* entity);
/// Adds a new entity at the handle of the 8 bytes given (most significant first), or at a new one when
/// useNewHandle is set or no bytes are given; a handle that a file gives null, broken or taken is refused
/// with its status unless a new one may be taken. The new handle is written back into the bytes.
Tarn::ErrorStatus addNewEntity(ScanContext& context, KoDbStub*& stub, std::uint8_t* handleBytes, bool useNewHandle,
                               KoDbEntity* entity);
// TODO(formats/release12): the reader of old entity streams drives these steps through its scan driver: it walks
// a drawing in scan order (model space in list order, each complex entity followed by its sub-entities and its
// sequence end, then paper space; descending into a complex entity, advancing, resuming at a position, with the
// fatal stops "!SCANDR %d" 5, 10 and 30) and places each entity it reads with placeEntity.
/// Places the next entity of a stream. False when it was discarded because of its handle; true otherwise (also
/// when it was discarded because nothing could hold it).
bool placeEntity(ScanContext& context, KoDbEntity* entity, bool useNewHandle, std::uint8_t* handleBytes);

} // namespace kodb::space
