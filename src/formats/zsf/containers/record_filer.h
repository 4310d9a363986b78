#pragma once

#include "database/filers/binary/memory_filer.h"
#include "database/filers/id_ref_queue.h"

#include <cstdint>
#include <vector>

namespace kodb::zsf {

/// The memory filer of one bit-coded block (an object's record, the header): while writing in handle-stream mode
/// it only records the references, and writeRecordedReferences writes them all behind the data at the end. It is the
/// memory filer itself, so that the writers that recognise that class write to it in line.
using RecordFiler = KoDbMemoryZsfFiler;

/// The used bits of a buffer as bytes, a last partial byte padded with 1 bits.
std::vector<std::uint8_t> usedBytes(KoDbMemoryBuffer& buffer);
/// The same bytes, appended to `bytes`.
void appendUsedBytes(KoDbMemoryBuffer& buffer, std::vector<std::uint8_t>& bytes);

} // namespace kodb::zsf
