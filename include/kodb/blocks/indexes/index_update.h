#pragma once

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class KoDbBlockTableRecord;
class KoDbDatabase;

/// What changed in a database since its indexes were last brought up to date: per object a flag byte and a
/// 64-bit data word that the index being rebuilt may use. Entries are kept in handle order, so that every walk
/// over them is the same from run to run.
class KODB_API KoDbIndexUpdateData
{
public:
    enum UpdateFlags : std::uint8_t {
        kModified = 1,   // the entity was changed or is new
        kErased = 2,     // the entity was erased
        kProcessed = 4,  // the index being rebuilt has dealt with it
        kNoExtents = 8,  // the spatial index found no extents for it
        kHasExtents = 16 // the spatial index keeps its extents in the data word
    };

    /// Adds the id with flags and data 0; an id already present is reset the same way. eNullObjectId for a
    /// null id.
    Tarn::ErrorStatus addId(KoDbObjectId id);
    /// eKeyNotFound for an id that was never added.
    Tarn::ErrorStatus setIdFlags(KoDbObjectId id, std::uint8_t flags);
    Tarn::ErrorStatus setIdData(KoDbObjectId id, std::uint64_t data);
    /// eNullObjectPointer for an id that was never added.
    Tarn::ErrorStatus getIdFlags(KoDbObjectId id, std::uint8_t& flags) const;
    Tarn::ErrorStatus getIdData(KoDbObjectId id, std::uint64_t& data) const;
    /// eKeyNotFound for an id that was never added.
    Tarn::ErrorStatus getFlagsAndData(KoDbObjectId id, std::uint8_t& flags, std::uint64_t& data) const;
    bool contains(KoDbObjectId id) const;
    std::size_t size() const { return mEntries.size(); }

private:
    friend class KoDbIndexUpdateDataIterator;
    struct Entry
    {
        KoDbObjectId id;
        std::uint64_t data = 0;
        std::uint8_t flags = 0;
    };
    const Entry* find(KoDbObjectId id) const;
    Entry* find(KoDbObjectId id);
    std::map<std::uint64_t, Entry> mEntries;
};

/// Walks the entries of an update data in handle order. Entries must not be added while it walks.
class KODB_API KoDbIndexUpdateDataIterator
{
public:
    explicit KoDbIndexUpdateDataIterator(const KoDbIndexUpdateData* data);
    void start();
    void next();
    bool done() const;
    /// The entry at the position; all three are zeroed first. eNullObjectPointer without a position.
    Tarn::ErrorStatus currentData(KoDbObjectId& id, std::uint8_t& flags, std::uint64_t& data) const;

private:
    const KoDbIndexUpdateData* mData;
    std::map<std::uint64_t, KoDbIndexUpdateData::Entry>::const_iterator mAt;
};

/// Hands an index the changed entities of one block: the entries of an update data whose entity the block owns.
/// Block begin and block end are never handed out.
class KODB_API KoDbBlockChangeIterator
{
public:
    KoDbBlockChangeIterator(KoDbIndexUpdateData* data, KoDbObjectId blockId);
    void start();
    void next();
    bool done() const;
    /// The changed entity at the position; null when done.
    KoDbObjectId id() const;
    Tarn::ErrorStatus curIdInfo(KoDbObjectId& id, std::uint8_t& flags, std::uint64_t& data) const;
    Tarn::ErrorStatus setCurIdInfo(std::uint8_t flags, std::uint64_t data);
    KoDbIndexUpdateData* updateData() const { return mData; }
    KoDbObjectId blockId() const { return mBlockId; }
    /// Clears what the last index marked on the block's entries (processed, no extents, the data word), so that
    /// the next index sees them fresh.
    void clearProcessedFlags();

private:
    void skipToChanged();
    KoDbIndexUpdateData* mData;
    KoDbObjectId mBlockId;
    std::unique_ptr<KoDbIndexUpdateDataIterator> mWalk;
};

/// One walk over the ids that all of up to two filters accept, each served by the up-to-date index of its kind
/// in one block. The index with the smallest expected share of the block leads; the others are asked about each
/// id it hands out.
class KODB_API KoDbCompositeFilteredBlockIterator : public KoDbFilteredBlockIterator
{
public:
    /// An empty composite; init gives it its filters.
    static KoDbCompositeFilteredBlockIterator* newIterator();
    ~KoDbCompositeFilteredBlockIterator() override;

    /// Takes the filters (null entries passed over; one or two of them) and the block whose indexes serve them,
    /// and starts. eKeyNotFound for another count or when no filter has an up-to-date index in the block;
    /// eOutOfMemory when an index makes no iterator.
    Tarn::ErrorStatus init(const std::vector<KoDbFilter*>& filters, const KoDbBlockTableRecord* block);

    Tarn::ErrorStatus start() override;
    KoDbObjectId id() const override;
    Tarn::ErrorStatus next() override;
    Tarn::ErrorStatus seek(KoDbObjectId id) override;
    double estimatedHitFraction() const override;
    Tarn::ErrorStatus accepts(KoDbObjectId id, bool& accepted) const override;

private:
    KoDbCompositeFilteredBlockIterator() = default;
    /// Steps the leading walk on until every other walk accepts its id.
    Tarn::ErrorStatus settle();
    void clear();
    std::vector<std::unique_ptr<KoDbFilteredBlockIterator>> mIterators;
    KoDbFilteredBlockIterator* mDriver = nullptr;
    std::vector<KoDbFilteredBlockIterator*> mBuffering;
    std::vector<KoDbFilteredBlockIterator*> mAccepting;
};

namespace kodb {

/// Creates or removes the layer index (bit 0 of `wanted`) and the spatial index (bit 1) of a block by the
/// index control and the block's size, then brings each index it keeps up to date: incrementally with a change
/// iterator, else in full. An index whose rebuild fails is taken off the block; one that succeeds is stamped with
/// the database's update time. The block comes open for read.
KODB_API Tarn::ErrorStatus updateBlockIndexes(KoDbBlockTableRecord* block, std::uint32_t wanted,
                                              KoDbBlockChangeIterator* changes, KoDbIndexUpdateData* updateData);

/// Whether a block has enough entities to be worth indexing: more than 1500.
KODB_API bool isLargeBlock(const KoDbBlockTableRecord* block);

} // namespace kodb
