#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

#include "blocks/records/entity_lists/space_iterator.h"

class KoDbDatabase;
class KoDbEntity;
class KoDbObject;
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
    /// Entities keep the values they were read with, rather than taking the drawing's current ones.
    bool keepValues = false;
};

/// Adds an entity that has an id to the current owner: markers are registered with it, others appended.
/// eNoDatabase, eNullHandle for an entity without id, eNoInternalSpace without an owner or a list.
Tarn::ErrorStatus addExistingEntity(ScanContext& context, KoDbEntity* entity);
/// Adds a new entity at the handle of the 8 bytes given (most significant first), or at a new one when
/// useNewHandle is set or no bytes are given; a handle that a file gives null, broken or taken is refused
/// with its status unless a new one may be taken. The new handle is written back into the bytes.
Tarn::ErrorStatus addNewEntity(ScanContext& context, KoDbStub*& stub, std::uint8_t* handleBytes, bool useNewHandle,
                               KoDbEntity* entity);
/// Places the next entity of a stream. False when it was discarded because of its handle; true otherwise (also
/// when it was discarded because nothing could hold it). With placed, whether the entity now stands in the
/// drawing (a discarded one is deleted).
bool placeEntity(ScanContext& context, KoDbEntity* entity, bool useNewHandle, std::uint8_t* handleBytes,
                 bool* placed = nullptr);

} // namespace kodb::space

/// Walks a whole drawing entity by entity in the order its files keep them: the entities of model space in list
/// order, each complex entity followed by its sub-entities and then its sequence end, then paper space in the same
/// way. Markers stand in no list: the walk stands on them through their owners. A walk that finds the drawing's
/// structure broken (an entry without object, a block standing in a list) stops the program, "!SCANDR" with the
/// code of the step.
class KoDbScandr
{
public:
    explicit KoDbScandr(KoDbDatabase* database);
    KoDbScandr(const KoDbScandr&) = delete;
    KoDbScandr& operator=(const KoDbScandr&) = delete;
    ~KoDbScandr();

    /// Stands on the first entity of model space; false when the drawing has none to give, in either space.
    bool start();
    /// Moves the iterator into the list of the entity it stands on (or of the owner whose begin marker it stands
    /// on), at its first entry; false, not moving, when there is no list or nothing in it.
    bool descend(KoDbSpaceIterator& iterator);
    /// Moves the iterator to the next entity in scan order; false at the end of the scan, or at the end marker of
    /// a block other than the spaces.
    bool advance(KoDbSpaceIterator& iterator);
    /// Makes the entity at the position the current object and advances past it; false at the end.
    bool resume();
    /// Stands on the stub and resumes there; the scan must not be over.
    void repositionAndResume(KoDbStub* stub);
    /// Places the next entity that a reader made into the owner the context names (placeEntity); a placed entity
    /// becomes the current object, open for read, and the walk stands on it (on its block's begin marker for a
    /// block begin) or past it.
    bool placeEntity(KoDbEntity* entity, bool useNewHandle, std::uint8_t* handleBytes);
    kodb::space::ScanContext& context() { return mContext; }

    KoDbSpaceIterator& iterator() { return mIterator; }
    /// The entity last reached, open for read; null before the first and after the end.
    KoDbObject* currentObject() const { return mCurrent; }
    std::int32_t status() const { return mStatus; }

private:
    void releaseCurrent();
    /// At the end of a list: its sequence end, the entry after the entity that owns it, or paper space after
    /// model space.
    bool leaveList(KoDbSpaceIterator& iterator, KoDbObjectId ownerId);

    KoDbDatabase* mDatabase;
    kodb::space::ScanContext mContext;
    KoDbSpaceIterator mIterator;
    KoDbObject* mCurrent = nullptr;
    bool mCurrentIsNew = false;
    std::int32_t mStatus = 0;
};
