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

private:
    std::vector<Record> mRecords;
};
