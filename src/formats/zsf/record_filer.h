#pragma once

#include "database/filers/id_ref_queue.h"
#include "database/filers/memory_filer.h"

#include <cstdint>
#include <vector>

namespace kodb::zsf {

/// The memory filer of one bit-coded block (an object's record, the header): while writing in handle-stream mode
/// it only records the references, and writes them all behind the data at the end.
class RecordFiler : public KoDbMemoryZsfFiler
{
public:
    using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;

    /// Writes the recorded references at the current position, in the order they were filed, and leaves
    /// handle-stream mode.
    Tarn::ErrorStatus writeRecordedReferences()
    {
        setHandleStreamMode(false);
        setRecordsReferences(false);
        for (const KoDbIdRefQueue::Reference& reference : references().references())
            if (writeReference(reference.id, reference.kind) != Tarn::eOk)
                break;
        return filerStatus();
    }
};

/// The used bits of a buffer as bytes, a last partial byte padded with 1 bits.
std::vector<std::uint8_t> usedBytes(KoDbMemoryBuffer& buffer);
/// The same bytes, appended to `bytes`.
void appendUsedBytes(KoDbMemoryBuffer& buffer, std::vector<std::uint8_t>& bytes);

} // namespace kodb::zsf
