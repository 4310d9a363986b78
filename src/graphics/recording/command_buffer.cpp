/*
 * Keeps recorded drawing commands as separate byte records and converts them to and from two
 * forms: one contiguous packed block, and fields read from or written to a filer. Both forms start
 * with a total size and a record count, and each record starts with its own size and opcode.
 * Records are checked for form as they come in, and a load empties the buffer first and installs
 * its records only once the whole input has passed. Ids cached while reading from a filer stay
 * beside the records and become table indices when the block is packed.
 */
#include <kodb/graphics/recording/command_buffer.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/object_id.h>

#include "graphics/recording/command_buffer_data.h"
#include "graphics/recording/recording_hooks.h"
#include "runtime/host/fatal.h"

#include <cstring>
#include <new>

using kodb::CommandBufferData;
using kodb::Record;

namespace {

// A total size or record count beyond what any drawing holds; it keeps a damaged head from making the reader
// reserve much before the records prove themselves.
constexpr std::uint32_t kMaxReservedRecords = 4096;

// Turns the layer (or linetype) ids that a block caches back into table indices, written into the slots of the
// area; the cursor is left after the area. False when the cached array is not there.
bool packIdArea(kodb::RecordCursor& cursor, std::uint32_t& flags, std::uint32_t count, bool layer,
                const kodb::IdArrayList& ids)
{
    const std::uint32_t cached = layer ? kKoGiBlockLayerIds : kKoGiBlockLinetypeIds;
    const std::uint32_t indices = layer ? kKoGiBlockLayerIndices : kKoGiBlockLinetypeIndices;
    // With neither flag set the block has no such area, so the cursor must stay where it is.
    if (!(flags & (cached | indices)))
        return true;
    // Taken before the skip moves the cursor past the area. The area is padded to four bytes: 3
    // entries of 2 bytes take 8.
    std::uint8_t* area = cursor.here();
    if (!cursor.skipArray(count, 2, true))
        return false;
    if (!(flags & cached))
        return true;
    // In the cached form the first slot holds the position of the id array. It has to be read
    // before the loop below writes an index over it.
    std::uint16_t position = 0;
    std::memcpy(&position, area, 2);
    // The array must exist and hold exactly one id for each edge or face, since each slot gets one
    // index.
    if (position >= ids.size() || ids[position].size() != count)
        return false;
    for (std::uint32_t i = 0; i < count; ++i)
        kodb::RecordCursor::store(area + 2 * std::size_t{i},
                                  static_cast<std::uint16_t>(kodb::recordedTableIndexOf(ids[position][i], layer)));
    // Changed only after the slots are rewritten, so the flags match what the area holds; the
    // caller stores them back into the record.
    flags = (flags & ~cached) | indices;
    return true;
}

// The packed form of a mesh or shell names its layers and linetypes by table index, as files keep them.
bool packBlocks(Record& record, const kodb::IdArrayList& ids)
{
    kodb::RecordCursor cursor(record.data() + kodb::kRecordHeadSize, record.size() - kodb::kRecordHeadSize);
    kodb::BlockCounts counts;
    std::uint32_t first = 0, second = 0;
    const bool mesh = kodb::recordOpcode(record.data()) == kKoGiRecordMesh;
    // The head walk supplies the edge and face counts and leaves the cursor at the flags of the
    // edge block, where the loop starts.
    if (!(mesh ? kodb::walkMeshHead(cursor, first, second, counts)
               : kodb::walkShellHead(cursor, first, second, counts)))
        return false;
    for (const kodb::BlockKind kind : {kodb::BlockKind::edge, kodb::BlockKind::face}) {
        const std::uint32_t count = kind == kodb::BlockKind::edge ? counts.edges : counts.faces;
        std::uint8_t* flagsAt = cursor.here();
        // A second cursor rewrites the leading areas, while the first stays at the flags so that
        // walkBlock can then step over the whole block.
        kodb::RecordCursor area(cursor);
        std::uint32_t flags = 0;
        if (!area.take(flags))
            return false;
        if (flags != 0) {
            // Colors lie before the layer area and need no translation, so they are only stepped
            // over.
            if ((flags & kKoGiBlockColors) && !area.skipArray(count, 2, true))
                return false;
            // Layers come before linetypes, and only edge blocks have a linetype area.
            if (!packIdArea(area, flags, count, true, ids) ||
                (kind == kodb::BlockKind::edge && !packIdArea(area, flags, count, false, ids)))
                return false;
            // Stored before walkBlock runs, so that it reads the block in its rewritten, index
            // form.
            kodb::RecordCursor::store(flagsAt, flags);
        }
        if (!kodb::walkBlock(cursor, kind, count, &ids))
            return false;
    }
    return true;
}

} // namespace

KoGiCommandBuffer::KoGiCommandBuffer() : mData(std::make_unique<CommandBufferData>()) {}

KoGiCommandBuffer::~KoGiCommandBuffer() = default;

// Hands the given status back, so a failing reader can empty the buffer and return in one
// statement. The transform is kept.
Tarn::ErrorStatus KoGiCommandBuffer::reset(Tarn::ErrorStatus status)
{
    mData->records.clear();
    mData->idArrays.clear();
    mData->packed.clear();
    mData->boundingBoxSave = false;
    return status;
}

Tarn::ErrorStatus KoGiCommandBuffer::addRecord(const void* record, std::uint32_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    if (!bytes || !kodb::isWellFormedRecord(bytes, size, nullptr))
        return Tarn::eInvalidInput;
    // Added in 64 bits, because the total is filed in 32: 4294967290 + 8 would wrap round to 2 and
    // pass.
    if (std::uint64_t{mData->totalSize()} + size > UINT32_MAX)
        return Tarn::eOutOfRange;
    mData->records.emplace_back(bytes, bytes + size);
    // The packed block no longer matches the records; a pointer got earlier from commandBuffer
    // must not be used after this.
    mData->packed.clear();
    return Tarn::eOk;
}

// The record is a bare head, its size and opcode, with no payload.
void KoGiCommandBuffer::recordBoundingBoxSave()
{
    const std::uint32_t head[2] = {kodb::kRecordHeadSize, kKoGiRecordBoundingBoxSave};
    (void)addRecord(head, sizeof(head));
}

// Raises the flag when such a record is present but does not lower it otherwise; reset does that.
void KoGiCommandBuffer::setBoundingBoxSaveFromBuffer()
{
    for (const Record& record : mData->records)
        if (kodb::recordOpcode(record.data()) == kKoGiRecordBoundingBoxSave)
            mData->boundingBoxSave = true;
}

bool KoGiCommandBuffer::isBoundingBoxSave() const
{
    return mData->boundingBoxSave;
}

void KoGiCommandBuffer::setTransform(const KoGeMatrix3d& transform)
{
    mData->transform = transform;
}

const KoGeMatrix3d& KoGiCommandBuffer::transform() const
{
    return mData->transform;
}

std::uint32_t KoGiCommandBuffer::recordCount() const
{
    return static_cast<std::uint32_t>(mData->records.size());
}

std::uint32_t KoGiCommandBuffer::totalSize() const
{
    return mData->totalSize();
}

// The bytes belong to the buffer and go with a reset. Past the last record the result is null and
// the size is left untouched.
const std::uint8_t* KoGiCommandBuffer::record(std::uint32_t index, std::uint32_t* size) const
{
    if (index >= mData->records.size())
        return nullptr;
    if (size)
        *size = static_cast<std::uint32_t>(mData->records[index].size());
    return mData->records[index].data();
}

// The block belongs to this object and holds until the next successful call, an added record or a
// reset. Null when a mesh or shell cannot be packed; the block made before is then kept.
const std::uint8_t* KoGiCommandBuffer::commandBuffer(KoDbDatabase*)
{
    // Ids read with mesh and shell blocks are kept in the buffer; the packed form holds table indices instead.
    // Only those records are copied to be packed; the others go into the buffer as they stand.
    const std::uint32_t total = mData->totalSize();
    std::vector<std::uint8_t> packed;
    packed.reserve(total);
    // The total can be taken before packing because indices are written into the slots already
    // there, so no record changes size.
    const std::uint32_t head[2] = {total, recordCount()};
    packed.insert(packed.end(), reinterpret_cast<const std::uint8_t*>(head),
                  reinterpret_cast<const std::uint8_t*>(head) + sizeof(head));
    for (const Record& record : mData->records) {
        const std::uint32_t opcode = kodb::recordOpcode(record.data());
        if (opcode != kKoGiRecordMesh && opcode != kKoGiRecordShell) {
            packed.insert(packed.end(), record.begin(), record.end());
            continue;
        }
        // Packing overwrites the cached positions, which writeFields still needs together with
        // idArrays, so the stored record must stay as it is.
        Record copy = record;
        if (!packBlocks(copy, mData->idArrays))
            return nullptr;
        packed.insert(packed.end(), copy.begin(), copy.end());
    }
    mData->packed = std::move(packed);
    return mData->packed.data();
}

// The buffer is emptied before the block is looked at, so a refused block leaves no records
// behind.
Tarn::ErrorStatus KoGiCommandBuffer::setCommandBuffer(const void* block, std::uint32_t size, KoDbDatabase*)
{
    (void)reset();
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    if (!bytes || size < kodb::kRecordHeadSize)
        return Tarn::eOutOfRange;
    std::uint32_t total, count;
    std::memcpy(&total, bytes, 4);
    std::memcpy(&count, bytes + 4, 4);
    // Bounds the count before memory is reserved for it. Each record takes at least its 8-byte
    // head, so a total of 40 leaves room for at most (40 - 8) / 8 = 4 records. Bytes beyond the
    // total are ignored.
    if (total < kodb::kRecordHeadSize || total > size || count > (total - kodb::kRecordHeadSize) / 8)
        return Tarn::eOutOfRange;

    std::vector<Record> records;
    records.reserve(count);
    std::uint32_t at = kodb::kRecordHeadSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Room for a head is checked before the record's size is read from it. The subtraction
        // cannot wrap, since `at` stays within the total.
        if (total - at < kodb::kRecordHeadSize)
            return Tarn::eOutOfRange;
        const std::uint32_t recordSize = kodb::recordSize(bytes + at);
        // The lower bound makes each step move forward; the upper one keeps the record inside the
        // block.
        if (recordSize < kodb::kRecordHeadSize || recordSize > total - at ||
            !kodb::isWellFormedRecord(bytes + at, recordSize, nullptr))
            return Tarn::eOutOfRange;
        records.emplace_back(bytes + at, bytes + at + recordSize);
        at += recordSize;
    }
    // The records must fill the announced total exactly.
    if (at != total)
        return Tarn::eOutOfRange;
    mData->records = std::move(records);
    // The layer and linetype indices of the records need no translation: the reader of old-release drawings stores
    // each layer and linetype at the index its file gives, so every index stands as it is.
    return Tarn::eOk;
}

namespace {

// No record has the opcode 0: one in a file, or in a buffer that is to be written, is named before it is refused.
Tarn::ErrorStatus refuseOpcodeZero()
{
    kodb::hostPrint(u"\nBAD OPCODE: \n");
    return Tarn::eOutOfRange;
}

} // namespace

// Reads the total and count, then a size, an opcode and a payload for each record. Failures inside
// the loop go through reset because payloads already read may have left ids in idArrays; before
// the loop the reset at the start is enough.
Tarn::ErrorStatus KoGiCommandBuffer::readFields(KoDbZsfFiler* filer, KoDbDatabase*)
{
    (void)reset();
    if (!filer)
        return Tarn::eNullObjectPointer;
    std::uint32_t total = 0, count = 0;
    if (const Tarn::ErrorStatus status = filer->readUInt32(&total); status != Tarn::eOk)
        return status;
    if (total < kodb::kRecordHeadSize)
        return Tarn::eOutOfRange;
    if (const Tarn::ErrorStatus status = filer->readUInt32(&count); status != Tarn::eOk)
        return status;
    if (count > (total - kodb::kRecordHeadSize) / 8)
        return Tarn::eOutOfRange;

    std::vector<Record> records;
    // Limits only the first reservation; a larger count is still read, and the vector grows as
    // records arrive.
    records.reserve(std::min(count, kMaxReservedRecords));
    // Kept in 64 bits so that adding a record's 32-bit size cannot wrap round and slip under the
    // total.
    std::uint64_t used = kodb::kRecordHeadSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = 0, opcode = 0;
        if (const Tarn::ErrorStatus status = filer->readUInt32(&size); status != Tarn::eOk)
            return reset(status);
        if (const Tarn::ErrorStatus status = filer->readUInt32(&opcode); status != Tarn::eOk)
            return reset(status);
        if (opcode == 0)
            return reset(refuseOpcodeZero());
        // Opcodes above the last filed one can exist in a buffer in memory but are not accepted
        // from a filer.
        if (size < kodb::kRecordHeadSize || used + size > total || !kodb::isRecordOpcode(opcode) ||
            opcode > kKoGiLastFiledRecordOpcode)
            return reset(Tarn::eOutOfRange);
        Record record;
        const std::uint32_t head[2] = {size, opcode};
        record.insert(record.end(), reinterpret_cast<const std::uint8_t*>(head),
                      reinterpret_cast<const std::uint8_t*>(head) + sizeof(head));
        if (const Tarn::ErrorStatus status = kodb::readRecordPayload(*filer, opcode, size, record, mData->idArrays);
            status != Tarn::eOk)
            return reset(status);
        // The payload read must be the record that the head announced, and hold together.
        if (record.size() != size || !kodb::isWellFormedRecord(record.data(), size, &mData->idArrays))
            return reset(Tarn::eOutOfRange);
        used += size;
        records.push_back(std::move(record));
    }
    // The sizes have to add up: records of 8 and 32 bytes after the 8-byte head need a total of
    // 48.
    if (used != total)
        return reset(Tarn::eOutOfRange);
    mData->records = std::move(records);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGiCommandBuffer::writeFields(KoDbZsfFiler* filer, KoDbDatabase* database)
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    // All opcodes are checked before the first write, so a buffer with a record that cannot be
    // filed puts nothing into the filer.
    for (const Record& record : mData->records) {
        const std::uint32_t opcode = kodb::recordOpcode(record.data());
        if (opcode == 0)
            return refuseOpcodeZero();
        if (opcode > kKoGiLastFiledRecordOpcode)
            return Tarn::eOutOfRange;
    }
    if (const Tarn::ErrorStatus status = filer->writeUInt32(totalSize()); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = filer->writeUInt32(recordCount()); status != Tarn::eOk)
        return status;
    for (const Record& record : mData->records) {
        (void)filer->writeUInt32(static_cast<std::uint32_t>(record.size()));
        if (const Tarn::ErrorStatus status = filer->writeUInt32(kodb::recordOpcode(record.data())); status != Tarn::eOk)
            return status;
        // The id arrays go along because mesh and shell blocks may name their ids by position in
        // them.
        if (const Tarn::ErrorStatus status = kodb::writeRecordPayload(*filer, record, mData->idArrays, database);
            status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

// The caller owns the buffer and gives it back through kodbReleaseCmdBuf.
KoGiCommandBuffer* kodbGetCmdBuffer()
{
    return new (std::nothrow) KoGiCommandBuffer;
}

// A null buffer is accepted, since deleting null does nothing.
void kodbReleaseCmdBuf(KoGiCommandBuffer* buffer)
{
    delete buffer;
}

// False for a null buffer; otherwise the answer of drawIt.
bool kodbDrawCmdBuf(KoGiCommandBuffer* buffer, KoDbDatabase* database, KoGiWorldDraw* draw)
{
    return buffer && buffer->drawIt(draw, database);
}
