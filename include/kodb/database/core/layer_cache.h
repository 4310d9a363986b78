#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

/// What a document keeps of the layers of its drawing by their place in the layer table, so that drawing code
/// need not open a layer for it. It only grows, and lives as long as the document's globals.
class KODB_API KoDbLayerCache
{
public:
    /// One layer's entry: the index of its line weight plus one (0 for a line weight by layer, by block or the
    /// default, or while nothing was stored), and two ids that start null.
    struct Record
    {
        std::uint8_t lineWeight = 0;
        KoDbObjectId first;
        KoDbObjectId second;
    };

    /// The number of records, stored or not.
    std::int32_t count() const { return static_cast<std::int32_t>(mRecords.size()); }
    /// Grows the cache to the count with empty records; a smaller count changes nothing.
    void resize(std::int32_t count);
    /// Stores a layer's line-weight byte, growing the cache by 512 records at a time until it holds the layer.
    /// A negative index changes nothing.
    void setLineWeightIndex(std::int32_t layerIndex, std::uint8_t value);
    /// The record of a layer; null past the cache.
    const Record* record(std::int32_t layerIndex) const;
    /// Forgets every record.
    void clear() { mRecords.clear(); }

    /// The place of the layer "Defpoints", whose colour drawing code asks for; -1 while the drawing has none.
    std::int32_t defpointsIndex() const { return mDefpointsIndex; }
    void setDefpointsIndex(std::int32_t layerIndex) { mDefpointsIndex = layerIndex < 0 ? -1 : layerIndex; }

private:
    std::vector<Record> mRecords;
    std::int32_t mDefpointsIndex = -1;
};

/// Told by the layers of a document's drawing when one is added or closed after a change, so that an index of
/// the layers that the host keeps can follow. The host implements it and hands it to the document's globals.
class KODB_API KoDbLayerIndexUpdater
{
public:
    virtual ~KoDbLayerIndexUpdater();
    virtual void layerAdded(KoDbObjectId layerId) = 0;
    virtual void layerChanged(KoDbObjectId layerId) = 0;
};
