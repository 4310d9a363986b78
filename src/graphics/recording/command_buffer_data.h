#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "graphics/recording/record_layout.h"

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbZsfFiler;

namespace kodb {

using Record = std::vector<std::uint8_t>;

/// What a command buffer holds. Each record is a block of its own, so that every field of it is within the
/// block's bytes; the packed block is made on demand.
struct CommandBufferData
{
    std::vector<Record> records;
    /// Layer and linetype ids read with mesh and shell blocks, named by position from the blocks.
    IdArrayList idArrays;
    std::vector<std::uint8_t> packed;
    KoGeMatrix3d transform;
    bool boundingBoxSave = false;

    std::uint32_t totalSize() const
    {
        std::uint64_t total = kRecordHeadSize;
        for (const Record& record : records)
            total += record.size();
        return static_cast<std::uint32_t>(total);
    }
};

/// Filing of one record's payload, field by field by its opcode's layout.
/// The reader appends the payload to the record's head and fails with eOutOfRange as soon as it would pass the
/// record's announced size; room left after the fields is filled with zero bytes.
Tarn::ErrorStatus readRecordPayload(KoDbZsfFiler& filer, std::uint32_t opcode, std::uint32_t size, Record& record,
                                    IdArrayList& ids);
Tarn::ErrorStatus writeRecordPayload(KoDbZsfFiler& filer, const Record& record, const IdArrayList& ids,
                                     KoDbDatabase* database);

} // namespace kodb
