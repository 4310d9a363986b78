/*
 * Holds a list of object ids that may repeat, split into chunks so that growing does not copy the
 * ids already held. The public methods check write access where they change something, then work
 * through the implementation object, which owns the chunks, a lazily taken count and a read
 * cursor. Whatever adds, drops or moves ids must reset that count and cursor. Writing to a file
 * walks the indexes upwards, the cursor's cheap case; reading empties the buffer and adds the ids
 * one by one.
 */
#include <kodb/database/ids/id_buffer.h>
#include <kodb/foundation/basics/format_versions.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/object_imp.h"

#include <memory>
#include <vector>

KORX_DEFINE_MEMBERS_WITH(
    KoDbIdBuffer, KoDbObject, []() -> KoRxObject* { return new KoDbIdBuffer(16); }, .drawingVersion = KoDb::kZsfR13,
    .ztxName = u"IDBUFFER", .appName = u"Plexibase Classes")

namespace {

// The exchange record lists the ids in order, each in a group of its own.
constexpr std::int16_t kMemberGroup = 330;

constexpr std::int32_t kDefaultChunk = 16;
constexpr std::int32_t kLargestChunk = 4096;

// The upper limit also bounds what a count read from a file can reserve: 0 or -5 gives 16, 100
// stays 100, and 100000 gives 4096.
std::int32_t chunkCapacity(std::int32_t size)
{
    if (size <= 0)
        return kDefaultChunk;
    return size > kLargestChunk ? kLargestChunk : size;
}

} // namespace

/// The chunks of an id buffer, with a cursor that makes reading in ascending order cheap.
class KoDbImpIdBuffer : public KoDbImpObject
{
public:
    struct Chunk
    {
        std::vector<KoDbObjectId> ids;
        // The size at which add() starts another chunk. It is kept apart from the vector's own
        // capacity because only the first chunk made by resetTo() is reserved up front.
        std::int32_t capacity;
    };

    KoDbImpIdBuffer(KoDbIdBuffer* owner, std::int32_t size) : KoDbImpObject(owner) { resetTo(size); }

    // Leaves exactly one empty chunk. The list of chunks is never empty, which lets add() take the
    // front one without a test.
    void resetTo(std::int32_t size)
    {
        mChunks.clear();
        mChunks.push_back(Chunk{{}, chunkCapacity(size)});
        mChunks.front().ids.reserve(static_cast<std::size_t>(mChunks.front().capacity));
        forget();
    }

    // Has to follow every change in the number or place of the ids, or at() would answer from an
    // old position. Overwriting an id in its slot, as setAt() does, needs no reset.
    void forget() const
    {
        mCount = -1;
        mCursorChunk = -1;
        mCursorPosition = -1;
        mCursorInChunk = -1;
    }

    // The front chunk is always the one being filled, so its ids come first in reading order. With
    // a capacity of 16, the 17th id opens a new front chunk of 32 and has index 0, while the first
    // id added moves to index 1.
    void add(KoDbObjectId id)
    {
        Chunk& filling = mChunks.front();
        if (static_cast<std::int32_t>(filling.ids.size()) >= filling.capacity) {
            const std::int32_t next = filling.capacity == 0 ? kDefaultChunk : filling.capacity * 2;
            // The full chunk goes to the end of the list; a new, larger one is filled.
            Chunk full = std::move(filling);
            mChunks.front() = Chunk{{}, next > kLargestChunk ? kLargestChunk : next};
            mChunks.push_back(std::move(full));
        }
        // The front is fetched again because push_back may have moved the chunks, which leaves the
        // earlier reference dangling.
        mChunks.front().ids.push_back(id);
        forget();
    }

    std::int32_t count() const
    {
        if (mCount < 0) {
            mCount = 0;
            for (const Chunk& chunk : mChunks)
                mCount += static_cast<std::int32_t>(chunk.ids.size());
        }
        return mCount;
    }

    // The pointer leads into a chunk's vector and holds only until the next add, compact or reset.
    // Null means the index is out of range. Though const, the call moves the cursor.
    KoDbObjectId* at(std::int32_t index) const
    {
        if (index < 0 || index >= count())
            return nullptr;
        if (mCursorPosition >= 0 && index == mCursorPosition)
            return &mChunks[static_cast<std::size_t>(mCursorChunk)].ids[static_cast<std::size_t>(mCursorInChunk)];
        // One step on from the last read. Moving to the next chunk needs no search for a filled
        // one: only the front chunk can be empty, as compact() erases the others when they run
        // out. The range test above ensures that a next chunk exists.
        if (mCursorPosition >= 0 && index == mCursorPosition + 1) {
            ++mCursorInChunk;
            if (mCursorInChunk >=
                static_cast<std::int32_t>(mChunks[static_cast<std::size_t>(mCursorChunk)].ids.size())) {
                ++mCursorChunk;
                mCursorInChunk = 0;
            }
        } else {
            // Other jumps count from the front. With chunks of 4 and 16 ids, index 5 passes the
            // first chunk and lands on slot 1 of the second. The range test keeps this loop from
            // running off the end.
            std::int32_t remaining = index;
            mCursorChunk = 0;
            while (remaining >= static_cast<std::int32_t>(mChunks[static_cast<std::size_t>(mCursorChunk)].ids.size())) {
                remaining -= static_cast<std::int32_t>(mChunks[static_cast<std::size_t>(mCursorChunk)].ids.size());
                ++mCursorChunk;
            }
            mCursorInChunk = remaining;
        }
        mCursorPosition = index;
        return &mChunks[static_cast<std::size_t>(mCursorChunk)].ids[static_cast<std::size_t>(mCursorInChunk)];
    }

    void compact()
    {
        for (std::size_t index = 0; index < mChunks.size();) {
            std::vector<KoDbObjectId>& ids = mChunks[index].ids;
            // Holes are filled from the back, so the order within the chunk is not kept.
            for (std::size_t slot = 0; slot < ids.size();) {
                if (ids[slot].isNull()) {
                    // The slot is not advanced, since the id brought from the back may be null
                    // too: A, null, B, null becomes A, null, B and then A, B.
                    ids[slot] = ids.back();
                    ids.pop_back();
                } else {
                    ++slot;
                }
            }
            // The front chunk stays even when empty, because add() fills it. After an erase the
            // index already names the following chunk.
            if (ids.empty() && index != 0)
                mChunks.erase(mChunks.begin() + static_cast<std::ptrdiff_t>(index));
            else
                ++index;
        }
        forget();
    }

private:
    // Mutable because at() is const and yet hands out pointers through which setAt() writes.
    mutable std::vector<Chunk> mChunks;
    // -1 means not counted yet; count() fills it on demand.
    mutable std::int32_t mCount = -1;
    mutable std::int32_t mCursorChunk = -1;
    // The list index last read, or -1 for no cursor. The chunk and the slot beside it mean
    // something only while this is not negative.
    mutable std::int32_t mCursorPosition = -1;
    mutable std::int32_t mCursorInChunk = -1;
};

KoDbIdBuffer::KoDbIdBuffer(std::int32_t size) : KoDbObject(new KoDbImpIdBuffer(this, size)) {}

KoDbIdBuffer::~KoDbIdBuffer() = default;

KoDbImpIdBuffer& KoDbIdBuffer::buffer() const
{
    return *static_cast<KoDbImpIdBuffer*>(imp());
}

Tarn::ErrorStatus KoDbIdBuffer::add(KoDbObjectId id)
{
    assertWriteEnabled();
    // In a database, null ids are refused too, since isValid() is false for them. A buffer outside
    // a database takes any id.
    if (database() && (!id.isValid() || id.database() != database()))
        return Tarn::eWrongDatabase;
    buffer().add(id);
    return Tarn::eOk;
}

std::int32_t KoDbIdBuffer::numIds() const
{
    return buffer().count();
}

KoDbObjectId KoDbIdBuffer::id(std::int32_t index) const
{
    const KoDbObjectId* found = buffer().at(index);
    // Null comes back both for an index out of range and for a slot that holds null; compare with
    // numIds() to tell them apart.
    return found ? *found : KoDbObjectId::kNull;
}

// Takes any id, null included. A null leaves a hole that still counts in numIds() until compact()
// removes it.
Tarn::ErrorStatus KoDbIdBuffer::setAt(std::int32_t index, KoDbObjectId id)
{
    assertWriteEnabled();
    KoDbObjectId* found = buffer().at(index);
    if (!found)
        return Tarn::eOutOfRange;
    *found = id;
    return Tarn::eOk;
}

void KoDbIdBuffer::compact()
{
    assertWriteEnabled();
    buffer().compact();
}

Tarn::ErrorStatus KoDbIdBuffer::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeUInt8(0);
    const std::int32_t count = numIds();
    (void)filer->writeInt32(count);
    for (std::int32_t index = 0; index < count; ++index) {
        // An erased id goes out as null instead of being skipped, so that the number of ids
        // written matches the count before them.
        const KoDbObjectId entry = id(index);
        (void)filer->writeSoftPointerId(entry.isNull() || entry.isErased() ? KoDbObjectId::kNull : entry);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbIdBuffer::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    std::uint8_t version = 0;
    std::int32_t count = 0;
    (void)filer->readUInt8(&version);
    (void)filer->readInt32(&count);
    // Tested before the reset, so a failure up to here leaves the present ids in place.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The count sizes the first chunk. Nulls are dropped in the loop below, so the buffer can end
    // up shorter than the count.
    buffer().resetTo(count);
    for (std::int32_t index = 0; index < count; ++index) {
        KoDbSoftPointerId entry;
        if (filer->readSoftPointerId(&entry) != Tarn::eOk)
            break;
        if (!entry.isNull())
            buffer().add(entry);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbIdBuffer::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbIdBuffer");
    const std::int32_t count = numIds();
    for (std::int32_t index = 0; index < count && filer->filerStatus() == Tarn::eOk; ++index)
        (void)filer->writeObjectId(kMemberGroup, id(index));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbIdBuffer::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // Emptied before anything is read: a failure in the base class, or a record without this
    // class's data, leaves an empty buffer.
    buffer().resetTo(0);
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbIdBuffer"))
        return filer->filerStatus();
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        // Any other group ends the reading with an error; ids added before it stay in the buffer.
        if (item.restype != kMemberGroup) {
            filer->setError(u"Handle (group code 330) expected");
            break;
        }
        buffer().add(KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0]))));
    }
    return filer->filerStatus();
}
