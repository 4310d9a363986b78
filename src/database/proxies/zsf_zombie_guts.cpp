/*
 * Keeps the body of a proxied object as bit buffers for data, strings and references, and moves
 * them between drawing records, other binary filers and ZTX group codes. Reads fill fresh buffers
 * and hand them to the members near the end, so a read that fails midway leaves the earlier
 * contents. The version of the data, compared with that of the file, decides whether strings
 * travel in their own block or joined behind the data. A drawing record and a ZTX read consult
 * version(), so it must be set before them; the other binary reads bring it in their header.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/proxies/zsf_zombie_guts.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_buffer.h"
#include "database/filers/binary/memory_filer.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_group_codes.h"
#include "database/proxies/proxy_records.h"

#include <kodb/database/objects/object.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The top bit of the word in front of a class record. The other 31 bits are the record's size, so
// 0x80000000 still means size zero and zsfInFields reads no record.
constexpr std::uint32_t kClassRecordFlag = 0x80000000u;
constexpr std::uint32_t kChunkBytes = 127;
// One entry of the reference bits: the code, then the id, with no padding between entries, so
// three references take 216 bits.
constexpr int kReferenceBits = 8 + 64;

// From this version the strings of an object lie in a block of their own.
bool hasStringBlock(KoDb::KoDbZsfVersion version)
{
    // The comparison is strict: kZsf2007 itself still counts as having no string block.
    return version > KoDb::kZsf2007;
}

// Both zsfInFields and zsfOutFields ask this, so the class record is expected exactly where it is
// written. A change here alters the layout on both sides.
bool carriesClassRecord(KoDb::FilerType type)
{
    return type != KoDb::kIdXlateFiler && type != KoDb::kPageFiler;
}

// The filers that see each reference as a code byte before its id, ended by a byte 0.
bool listsReferenceCodes(KoDb::FilerType type)
{
    return type == KoDb::kCopyFiler || type == KoDb::kIdXlateFiler || type == KoDb::kDeepCloneFiler ||
           type == KoDb::kWblockCloneFiler;
}

// For these filers each id goes through its typed write call, so the filer can tell owning from
// pointing; the others get the reference bits as one block.
bool writesReferencesOneByOne(KoDb::FilerType type)
{
    return type == KoDb::kFileFiler || type == KoDb::kPurgeFiler || listsReferenceCodes(type);
}

// The reference bits may hold these four codes. Anything else has to be converted before it is
// stored, because writeId and groupCodeOf do not know it and the write would fail.
bool isReferenceCode(std::uint8_t code)
{
    return code == KoDbZsfZombieGuts::kSoftOwner || code == KoDbZsfZombieGuts::kHardOwner ||
           code == KoDbZsfZombieGuts::kSoftPointer || code == KoDbZsfZombieGuts::kHardPointer;
}

// The answer 0 means that the code has no group; callers turn it into eFilerError.
std::int16_t groupCodeOf(std::uint8_t code)
{
    switch (code) {
    case KoDbZsfZombieGuts::kSoftOwner: return kodb::ztx::kProxySoftOwner;
    case KoDbZsfZombieGuts::kHardOwner: return kodb::ztx::kProxyHardOwner;
    case KoDbZsfZombieGuts::kHardPointer: return kodb::ztx::kProxyHardPointer;
    case KoDbZsfZombieGuts::kSoftPointer: return kodb::ztx::kProxySoftPointer;
    default: return 0;
    }
}

// The inverse of groupCodeOf. ztxInFields relies on the 0 to tell that a group is not a reference
// at all.
std::uint8_t referenceCodeOf(std::int16_t groupCode)
{
    switch (groupCode) {
    case kodb::ztx::kProxySoftOwner: return KoDbZsfZombieGuts::kSoftOwner;
    case kodb::ztx::kProxyHardOwner: return KoDbZsfZombieGuts::kHardOwner;
    case kodb::ztx::kProxyHardPointer: return KoDbZsfZombieGuts::kHardPointer;
    case kodb::ztx::kProxySoftPointer: return KoDbZsfZombieGuts::kSoftPointer;
    default: return 0;
    }
}

// The bits are the address of the id's stub, not a handle, so they have a meaning only in this
// process and while the stub exists. Drawing files therefore get ids through the typed calls of
// writeId.
KoDbObjectId idFromBits(std::uint64_t bits)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(bits)));
}

std::uint64_t bitsOfId(KoDbObjectId id)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id.stub()));
}

// Bit counts are stored in 32 bits; a buffer never grows past that.
std::uint32_t bitCount(const KoDbMemoryBuffer* buffer)
{
    // A missing buffer counts as an empty one, which spares the callers a null test.
    return buffer ? static_cast<std::uint32_t>(buffer->bitEnd()) : 0;
}

// A block is its bit count and its bytes, as every filer takes a whole bit stream; a guts without the buffer
// writes an empty block.
Tarn::ErrorStatus writeBlock(KoDbZsfFiler& filer, KoDbMemoryBuffer* buffer)
{
    if (!buffer)
        return filer.writeUInt32(0);
    return kodb::writeBufferTo(*buffer, filer);
}

Tarn::ErrorStatus writeId(KoDbZsfFiler& filer, std::uint8_t code, KoDbObjectId id)
{
    switch (code) {
    case KoDbZsfZombieGuts::kSoftOwner: return filer.writeSoftOwnershipId(KoDbSoftOwnershipId(id));
    case KoDbZsfZombieGuts::kHardOwner: return filer.writeHardOwnershipId(KoDbHardOwnershipId(id));
    case KoDbZsfZombieGuts::kSoftPointer: return filer.writeSoftPointerId(KoDbSoftPointerId(id));
    case KoDbZsfZombieGuts::kHardPointer: return filer.writeHardPointerId(KoDbHardPointerId(id));
    default: return Tarn::eFilerError;
    }
}

// The id is to be used only after eOk: an unknown code leaves it as it was, while a failed read
// still assigns whatever the typed call left behind.
Tarn::ErrorStatus readId(KoDbZsfFiler& filer, std::uint8_t code, KoDbObjectId& id)
{
    Tarn::ErrorStatus status = Tarn::eFilerError;
    switch (code) {
    case KoDbZsfZombieGuts::kSoftOwner: {
        KoDbSoftOwnershipId read;
        status = filer.readSoftOwnershipId(&read);
        id = read;
        break;
    }
    case KoDbZsfZombieGuts::kHardOwner: {
        KoDbHardOwnershipId read;
        status = filer.readHardOwnershipId(&read);
        id = read;
        break;
    }
    case KoDbZsfZombieGuts::kSoftPointer: {
        KoDbSoftPointerId read;
        status = filer.readSoftPointerId(&read);
        id = read;
        break;
    }
    case KoDbZsfZombieGuts::kHardPointer: {
        KoDbHardPointerId read;
        status = filer.readHardPointerId(&read);
        id = read;
        break;
    }
    default: break;
    }
    return status;
}

// Visits each (code, id) entry of the reference bits; stops at the first failing answer.
template <typename Visit>
Tarn::ErrorStatus forEachReference(const KoDbMemoryBuffer& references, Visit visit)
{
    // Reading moves a position, so the walk runs on a local copy and not on the const argument.
    KoDbMemoryBuffer reader = references;
    (void)reader.seekBits(0);
    // A tail shorter than one entry is ignored without an error: 150 bits give two entries, and
    // the last 6 bits are dropped.
    while (reader.bitEnd() - reader.bitPosition() >= kReferenceBits) {
        const auto code = static_cast<std::uint8_t>(reader.readBits(8));
        const KoDbObjectId id = idFromBits(reader.readBits(64));
        if (const Tarn::ErrorStatus status = visit(code, id); status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus writeChunks(KoDbZtxFiler& filer, std::int16_t code, const KoDbMemoryBuffer* buffer)
{
    const std::uint32_t bits = bitCount(buffer);
    // An empty block has no chunks; the caller has already written its count of 0.
    if (bits == 0)
        return Tarn::eOk;
    KoDbMemoryBuffer reader = *buffer;
    (void)reader.seekBits(0);
    char bytes[kChunkBytes];
    for (std::uint32_t left = bits; left > 0;) {
        // A full chunk is 1016 bits. A block of 2000 bits goes out as one chunk of 127 bytes and
        // one of 123 bytes for the remaining 984 bits.
        const std::uint32_t take = std::min(left, kChunkBytes * 8);
        const std::uint32_t count = (take + 7) / 8;
        for (std::uint32_t i = 0; i < count; ++i) {
            const int width = static_cast<int>(std::min<std::uint32_t>(8, take - i * 8));
            // The last byte may be partial. Its bits are moved to the high end with zeros below
            // them, so the three bits 101 become 10100000; ztxInFields shifts them down again.
            bytes[i] = static_cast<char>(reader.readBits(width) << (8 - width));
        }
        const Tarn::ErrorStatus status = filer.writeBChunk(code, kds_binary{static_cast<std::int16_t>(count), bytes});
        if (status != Tarn::eOk)
            return status;
        left -= take;
    }
    return Tarn::eOk;
}

// Data with a string block, kept in a record that has none, end with the strings and the trailer that says how
// long they are, as a record of the data's own version ends: the memory filer joins them as it ends an object.
Tarn::ErrorStatus joinStrings(KoDbMemoryBuffer& data, KoDbMemoryBuffer* strings, KoDbMemoryZsfFiler& joined)
{
    if (const Tarn::ErrorStatus status = kodb::copyBufferInto(data, joined); status != Tarn::eOk)
        return status;
    // The order matters: the data bits come first, then the strings, then the trailer. The closing
    // call is made even when there are no strings, because splitStrings looks for a trailer in any
    // case.
    joined.startStringStream();
    if (strings && strings->bitEnd() != 0)
        if (const Tarn::ErrorStatus status = joined.appendStringBits(*strings); status != Tarn::eOk)
            return status;
    return joined.appendStringStream();
}

// The counterpart: splits the joined bits that a memory filer holds at their trailer, as it finds an object's
// string block. False when the trailer does not fit the bits.
bool splitStrings(KoDbMemoryZsfFiler& joined, KoDbMemoryBuffer& data, KoDbMemoryBuffer& strings)
{
    const std::uint64_t end = joined.data().bitEnd();
    // An empty buffer has no room for a trailer, and the end is passed on in 32 bits, so a longer
    // one is refused instead of being cut.
    if (end == 0 || end > 0xFFFFFFFFu)
        return false;
    joined.setDataEndBits(static_cast<std::uint32_t>(end));
    // Finding the strings comes first, since it tells where the main data end. The seek back to 0
    // is needed because the copy starts from the current position.
    if (joined.locateStringStream() != Tarn::eOk || joined.data().seekBits(0) != Tarn::eOk ||
        kodb::copyBitsFrom(joined, joined.mainDataEndBits(), data) != Tarn::eOk)
        return false;
    // A size of zero is a valid result: the data are already copied and the strings stay empty.
    if (const std::uint32_t size = joined.stringBlockBits(); size != 0)
        return joined.data().seekBits(joined.stringBits()) == Tarn::eOk &&
               kodb::copyBitsFrom(joined, size, strings) == Tarn::eOk;
    return true;
}

// An object that is being read may not be in a database yet, so the host's working database stands
// in. The result can still be null, and zsfInFields then steps over the class record.
KoDbDatabase* databaseOfOwner(const KoDbObject* owner)
{
    if (owner && owner->database())
        return owner->database();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

// The record of a drawing: the data bits up to where the fields end (before the string block), the strings that
// the base data left, and each reference of the handle stream turned into an id.
Tarn::ErrorStatus KoDbZsfZombieGuts::readFromRecord(KoDbZsfFiler* filer)
{
    // Bit positions, the string block and the handle stream are reached through the memory filer,
    // so a file filer of another kind is refused.
    auto* memory = KoDbMemoryZsfFiler::cast(filer);
    if (!memory)
        return Tarn::eFilerError;
    KoDbMemoryBuffer& in = memory->data();
    // The proxied data begin wherever earlier reading stopped. With a start of 200 and an end of
    // 1000, the 800 bits between them are copied.
    const std::uint64_t start = in.bitPosition();
    // These values stay in force when the filer does not fill them in, as the status of the query
    // is dropped.
    KoDb::KoDbZsfVersion fileVersion = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion fileMaintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(fileVersion, fileMaintenance);
    // Records of versions with a string block end their fields before the block, or before the bit that says
    // there is none.
    const std::uint64_t end = hasStringBlock(fileVersion) ? memory->mainDataEndBits() : memory->dataEndBits();
    // The positions are unsigned: without the first test an end before the start would make end -
    // start wrap to a huge count.
    if (end < start || end > in.bitEnd())
        return Tarn::eFilerError;
    auto data = std::make_unique<KoDbMemoryBuffer>();
    auto strings = std::make_unique<KoDbMemoryBuffer>();
    auto references = std::make_unique<KoDbMemoryBuffer>();
    Tarn::ErrorStatus status = in.seekBits(start);
    if (status != Tarn::eOk)
        return status;
    // version() belongs to the data and fileVersion to the record that holds them. The two can
    // differ, as a proxy keeps the version its data were made with.
    if (hasStringBlock(version()) && !hasStringBlock(fileVersion)) {
        // Newer data in an older record end with their strings and the trailer that finds them.
        KoDbMemoryZsfFiler joined;
        joined.setVersion(fileVersion, fileMaintenance);
        if ((status = kodb::copyBitsFrom(*memory, end - start, joined.data())) != Tarn::eOk)
            return status;
        if (!splitStrings(joined, *data, *strings))
            return Tarn::eFilerError;
    } else if ((status = kodb::copyBitsFrom(*memory, end - start, *data)) != Tarn::eOk) {
        return status;
    }
    if (memory->readsStringBlock()) {
        const std::uint64_t from = memory->stringBits();
        const std::uint64_t to = memory->stringBlockEndBits();
        if (from > to || to > in.bitEnd())
            return Tarn::eFilerError;
        if ((status = in.seekBits(from)) != Tarn::eOk ||
            (status = kodb::copyBitsFrom(*memory, to - from, *strings)) != Tarn::eOk)
            return status;
    }
    (void)in.seekBits(end);
    // The result of the seek above is dropped, so the buffer's own status is asked before the
    // references are read.
    if (in.status() != Tarn::eOk)
        return in.status();
    while (memory->handleStreamHasMore()) {
        std::uint8_t code = 0;
        KoDbObjectId id;
        if ((status = memory->readNextReference(code, id)) != Tarn::eOk)
            return status;
        // Relative references are kept as the soft pointers they resolve to.
        if (!isReferenceCode(code))
            code = kSoftPointer;
        // Code first, then id, as forEachReference takes them apart.
        references->writeBits(code, 8);
        references->writeBits(bitsOfId(id), 64);
    }
    (void)in.seekBits(end);
    mDataBits = std::move(data);
    mStringData = std::move(strings);
    mReferenceBits = std::move(references);
    return in.status();
}

// Mirrors the cases of readFromRecord: newer data in an older record get their strings joined on,
// otherwise data and strings go to their own streams. It dereferences mDataBits without a test, so
// zsfOutFields checks that first, and it leaves the references to zsfOutFields as well.
Tarn::ErrorStatus KoDbZsfZombieGuts::writeToRecord(KoDbZsfFiler* filer) const
{
    auto* memory = KoDbMemoryZsfFiler::cast(filer);
    if (!memory)
        return Tarn::eFilerError;
    KoDb::KoDbZsfVersion fileVersion = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion fileMaintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(fileVersion, fileMaintenance);
    if (hasStringBlock(version()) && !hasStringBlock(fileVersion))
        return joinStrings(*mDataBits, mStringData.get(), *memory);
    if (const Tarn::ErrorStatus status = kodb::copyBufferInto(*mDataBits, *memory); status != Tarn::eOk)
        return status;
    if (mStringData && mStringData->bitEnd() != 0)
        return memory->appendStringBits(*mStringData);
    return Tarn::eOk;
}

KoDbZsfZombieGuts::KoDbZsfZombieGuts() : KoDbZombieGuts(kBinaryGuts) {}

KoDbZsfZombieGuts::KoDbZsfZombieGuts(Kind kind) : KoDbZombieGuts(kind) {}

KoDbZsfZombieGutsWithTypeInfo::KoDbZsfZombieGutsWithTypeInfo() : KoDbZsfZombieGuts(kBinaryGutsWithTypeInfo) {}

KoDbZsfZombieGutsWithTypeInfo::~KoDbZsfZombieGutsWithTypeInfo() = default;

// Tags are taken only after the base read has succeeded, and only from a filer that has them. With
// any other filer the tags from an earlier read stay in place.
Tarn::ErrorStatus KoDbZsfZombieGutsWithTypeInfo::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbZsfZombieGuts::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (const auto* typed = KoDbMemoryZsfFilerWithTypeInfo::cast(filer)) {
        const KoArray<std::uint32_t>& tags = typed->typeTags();
        mTypeTags.assign(tags.begin(), tags.end());
    }
    return Tarn::eOk;
}

KoDbZsfZombieGuts::~KoDbZsfZombieGuts() = default;

// Lends the buffers without giving up ownership. Either pointer may be null, and both go stale
// with the next successful read, which replaces the buffers. The strings are not handed out here.
void KoDbZsfZombieGuts::getDataRef(KoDbMemoryBuffer*& dataBits, KoDbMemoryBuffer*& referenceBits)
{
    dataBits = mDataBits.get();
    referenceBits = mReferenceBits.get();
}

// Appends one entry and creates the buffer on first use. A null id is stored like any other. The
// data buffer is not created along with it, so guts that have references but no data are still
// refused by the out methods.
Tarn::ErrorStatus KoDbZsfZombieGuts::addReference(std::uint8_t code, KoDbObjectId id)
{
    if (!isReferenceCode(code))
        return Tarn::eFilerError;
    if (!mReferenceBits)
        mReferenceBits = std::make_unique<KoDbMemoryBuffer>();
    mReferenceBits->writeBits(code, 8);
    mReferenceBits->writeBits(bitsOfId(id), 64);
    return Tarn::eOk;
}

// Outside a drawing record the order is own class number, real class number, version word, class
// record, data, strings, references. zsfOutFields writes in this same order, and neither side
// marks the parts, so both have to be changed together.
Tarn::ErrorStatus KoDbZsfZombieGuts::zsfInFields(KoDbZsfFiler* filer)
{
    const KoDb::FilerType type = filer->filerType();
    // This path reads no header, so the class numbers and the version must have been set by the
    // caller.
    if (type == KoDb::kFileFiler)
        return readFromRecord(filer);
    std::uint32_t zombieClass = 0;
    std::uint32_t realClass = 0;
    std::uint32_t versionWord = 0;
    Tarn::ErrorStatus status = filer->readUInt32(&zombieClass);
    if (status == Tarn::eOk)
        status = filer->readUInt32(&realClass);
    if (status == Tarn::eOk)
        status = filer->readUInt32(&versionWord);
    if (status != Tarn::eOk)
        return status;
    if (carriesClassRecord(type)) {
        std::uint32_t word = 0;
        if ((status = filer->readUInt32(&word)) != Tarn::eOk)
            return status;
        if (const std::uint32_t size = word & ~kClassRecordFlag; size != 0) {
            KoDbDatabase* database = databaseOfOwner(owner());
            std::int32_t number = 0;
            // With a database, the number found for the class record replaces the one from the
            // header. Without one, the record is skipped by its size so that the next read starts
            // at the data block, and the header's number is kept.
            if (database) {
                if ((status = kodb::readClassRecord(*database, filer, number)) != Tarn::eOk)
                    return status;
                realClass = static_cast<std::uint32_t>(number);
            } else if ((status = filer->seek(size, 1)) != Tarn::eOk) {
                return status;
            }
        }
    }
    // Split into a local value and not through setVersionWord, because the guts must not change
    // before every read has succeeded.
    const auto version = static_cast<KoDb::KoDbZsfVersion>(versionWord & 0xFFFF);
    auto data = std::make_unique<KoDbMemoryBuffer>();
    auto strings = std::make_unique<KoDbMemoryBuffer>();
    auto references = std::make_unique<KoDbMemoryBuffer>();
    if ((status = kodb::readBufferFrom(*filer, *data)) != Tarn::eOk)
        return status;
    // The version from the header decides, not that of the filer: it is the one the writer tested
    // when it chose to add the block.
    if (hasStringBlock(version) && (status = kodb::readBufferFrom(*filer, *strings)) != Tarn::eOk)
        return status;
    if (listsReferenceCodes(type)) {
        // Two references arrive as code, id, code, id, 0. An empty list is just the 0, and a code
        // that readId does not know fails the whole read.
        for (;;) {
            std::uint8_t code = 0;
            if ((status = filer->readBytes(&code, 1)) != Tarn::eOk)
                return status;
            if (code == 0)
                break;
            KoDbObjectId id;
            if ((status = readId(*filer, code, id)) != Tarn::eOk)
                return status;
            references->writeBits(code, 8);
            references->writeBits(bitsOfId(id), 64);
        }
    } else if ((status = kodb::readBufferFrom(*filer, *references)) != Tarn::eOk) {
        return status;
    }
    // Nothing has been stored up to this point, so numbers, version and buffers change together
    // and keep describing the same data.
    setOwnClassNumber(zombieClass);
    setRealClassNumber(realClass);
    setVersion(version, static_cast<KoDb::MaintenanceReleaseVersion>(versionWord >> 16));
    mDataBits = std::move(data);
    mStringData = std::move(strings);
    mReferenceBits = std::move(references);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZsfZombieGuts::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Both buffers must exist, though they may be empty. The string buffer may be missing and is
    // then treated as empty.
    if (!mDataBits || !mReferenceBits)
        return Tarn::eFilerError;
    const KoDb::FilerType type = filer->filerType();
    Tarn::ErrorStatus status = Tarn::eOk;
    if (type == KoDb::kFileFiler) {
        // The file keeps where the macro project lies, also while the proxy stands for it.
        if (auto* memory = KoDbMemoryZsfFiler::cast(filer);
            memory && owner() && owner()->database() && kodb::isMacroProjectProxy(*owner()))
            kodb::noteMacroProjectOffset(*owner()->database(), static_cast<std::int64_t>(memory->data().bitPosition()));
        // The position noted above is taken before this call, since writing the data moves it.
        if ((status = writeToRecord(filer)) != Tarn::eOk)
            return status;
        return forEachReference(*mReferenceBits,
                                [&](std::uint8_t code, KoDbObjectId id) { return writeId(*filer, code, id); });
    }
    const std::uint32_t versionWord =
        (static_cast<std::uint32_t>(version()) & 0xFFFF) | (static_cast<std::uint32_t>(maintenance()) << 16);
    if ((status = filer->writeUInt32(ownClassNumber())) != Tarn::eOk ||
        (status = filer->writeUInt32(realClassNumber())) != Tarn::eOk ||
        (status = filer->writeUInt32(versionWord)) != Tarn::eOk)
        return status;
    if (carriesClassRecord(type)) {
        // The reader takes a size word at this place for the same filer types.
        if ((status = kodb::writeClassRecordWithSize(owner(), realClassNumber(), filer)) != Tarn::eOk)
            return status;
    }
    if ((status = writeBlock(*filer, mDataBits.get())) != Tarn::eOk)
        return status;
    // The block is written even when it is empty or its buffer is missing. The reader expects it
    // from the version alone, and without it would take the references for strings.
    if (hasStringBlock(version()) && (status = writeBlock(*filer, mStringData.get())) != Tarn::eOk)
        return status;
    if (!writesReferencesOneByOne(type))
        return writeBlock(*filer, mReferenceBits.get());
    const bool withCodes = listsReferenceCodes(type);
    status = forEachReference(*mReferenceBits, [&](std::uint8_t code, KoDbObjectId id) {
        // Tested before the code byte goes out, so a stray 0 cannot reach the filer and pass for
        // the end of the list.
        if (!isReferenceCode(code))
            return Tarn::eFilerError;
        if (withCodes) {
            if (const Tarn::ErrorStatus written = filer->writeBytes(&code, 1); written != Tarn::eOk)
                return written;
        }
        return writeId(*filer, code, id);
    });
    if (status != Tarn::eOk || !withCodes)
        return status;
    // Written also when there are no references, since the reader loops until it meets this byte.
    const std::uint8_t end = 0;
    return filer->writeBytes(&end, 1);
}

Tarn::ErrorStatus KoDbZsfZombieGuts::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (!mDataBits || !mReferenceBits)
        return Tarn::eFilerError;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDb::KoDbZsfVersion fileVersion = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion fileMaintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(fileVersion, fileMaintenance);
    const KoDbMemoryBuffer* data = mDataBits.get();
    // Declared outside the branch because data may point into it until the last chunk is written.
    std::optional<KoDbMemoryZsfFiler> joined;
    if (hasStringBlock(version()) && !hasStringBlock(fileVersion)) {
        // An older file keeps no string block: the strings follow the data with the trailer that finds them.
        joined.emplace().setVersion(fileVersion, fileMaintenance);
        if ((status = joinStrings(*mDataBits, mStringData.get(), *joined)) != Tarn::eOk)
            return status;
        data = &joined->data();
    } else if (hasStringBlock(version())) {
        // A file that keeps string blocks is told the block's size also when it is empty.
        if ((status = filer->writeInt32(kodb::ztx::kProxyStringBits,
                                        static_cast<std::int32_t>(bitCount(mStringData.get())))) != Tarn::eOk ||
            (status = writeChunks(*filer, kodb::ztx::kProxyStringChunk, mStringData.get())) != Tarn::eOk)
            return status;
    }
    // The count is in bits, so the reader knows how much of the last byte is filler: 1019 bits
    // make chunks of 127 bytes and 1 byte, with 3 bits in use in the latter. After a join it
    // covers data, strings and trailer together.
    if ((status = filer->writeInt32(kodb::ztx::kProxyDataBits, static_cast<std::int32_t>(bitCount(data)))) !=
            Tarn::eOk ||
        (status = writeChunks(*filer, kodb::ztx::kProxyDataChunk, data)) != Tarn::eOk)
        return status;
    status = forEachReference(*mReferenceBits, [&](std::uint8_t code, KoDbObjectId id) {
        const std::int16_t groupCode = groupCodeOf(code);
        return groupCode == 0 ? Tarn::eFilerError : filer->writeObjectId(groupCode, id);
    });
    if (status != Tarn::eOk)
        return status;
    // ztxInFields leaves its loop successfully only at this group, so it is written even without
    // references.
    return filer->writeInt32(kodb::ztx::kProxyReferencesEnd, 0);
}

// Works as a small state machine over the groups: open points to the block that chunks may fill,
// and is null before the first count and after a reference. The data and string blocks may come in
// either order, but each needs its count ahead of its chunks. A group of any other kind ends the
// read with eBadZtxSequence.
Tarn::ErrorStatus KoDbZsfZombieGuts::ztxInFields(KoDbZtxFiler* filer)
{
    auto data = std::make_unique<KoDbMemoryBuffer>();
    auto strings = std::make_unique<KoDbMemoryBuffer>();
    auto references = std::make_unique<KoDbMemoryBuffer>();
    // Each block is announced by its bit count and then filled by chunks until the count is reached.
    struct Block
    {
        KoDbMemoryBuffer* buffer;
        // Stays -1 until a count arrives.
        std::int64_t announced = -1;
    };
    Block dataBlock{data.get()};
    Block stringBlock{strings.get()};
    Block* open = nullptr;
    bool chunksRead = false;
    for (;;) {
        resbuf item{};
        Tarn::ErrorStatus status = filer->readResBuf(&item);
        if (status != Tarn::eOk)
            return status;
        const std::int16_t code = item.restype;
        // Runs before open can change below; otherwise a block cut short would go unnoticed. If
        // 1000 bits are announced and 984 have come, any group but another chunk of that block is
        // an error.
        if (open && code != (open == &dataBlock ? kodb::ztx::kProxyDataChunk : kodb::ztx::kProxyStringChunk) &&
            static_cast<std::int64_t>(open->buffer->bitEnd()) < open->announced)
            return Tarn::eBadZtxSequence; // the chunks stopped before the count
        if (code == kodb::ztx::kProxyDataBits || code == kodb::ztx::kProxyStringBits) {
            if (item.resval.rlong < 0)
                return Tarn::eBadZtxSequence;
            open = code == kodb::ztx::kProxyDataBits ? &dataBlock : &stringBlock;
            open->announced = item.resval.rlong;
        } else if (code == kodb::ztx::kProxyDataChunk || code == kodb::ztx::kProxyStringChunk) {
            Block& block = code == kodb::ztx::kProxyDataChunk ? dataBlock : stringBlock;
            // A chunk that comes before its count, or that belongs to the other block, does not
            // match open and is refused.
            if (&block != open || item.resval.rbinary.clen < 0)
                return Tarn::eBadZtxSequence;
            // With 1019 bits announced and 1016 read, 3 are left. A chunk of 1 byte passes, as 8
            // is not above 3 + 7, and 3 of its bits are taken; a chunk of 2 bytes has 16 bits and
            // is refused.
            const std::int64_t left = block.announced - static_cast<std::int64_t>(block.buffer->bitEnd());
            const std::int64_t chunkBits = 8 * static_cast<std::int64_t>(item.resval.rbinary.clen);
            // The last chunk rounds up to whole bytes; anything past that does not belong to the block.
            if (chunkBits > left + 7)
                return Tarn::eBadZtxSequence;
            const std::int64_t take = std::min(chunkBits, left);
            for (std::int64_t bit = 0; bit < take; bit += 8) {
                const int width = static_cast<int>(std::min<std::int64_t>(8, take - bit));
                // Made unsigned before the shift, as a negative char would bring in ones from the
                // left.
                const auto byte = static_cast<std::uint8_t>(item.resval.rbinary.buf[bit / 8]);
                block.buffer->writeBits(byte >> (8 - width), width);
            }
            chunksRead = true;
        } else if (const std::uint8_t reference = referenceCodeOf(code); reference != 0) {
            // Closes the block, so a chunk after a reference is refused unless a new count comes
            // first.
            open = nullptr;
            references->writeBits(reference, 8);
            // The first element is kept as the stub bits that idFromBits later turns back into an
            // id.
            references->writeBits(static_cast<std::uint64_t>(item.resval.rlname[0]), 64);
        } else if (code == kodb::ztx::kProxyReferencesEnd) {
            if (dataBlock.announced > 0 && !chunksRead)
                return Tarn::eBadZtxSequence;
            break;
        } else {
            return Tarn::eBadZtxSequence;
        }
    }
    KoDb::KoDbZsfVersion fileVersion = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion fileMaintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(fileVersion, fileMaintenance);
    // The same test as in ztxOutFields, so the data are split exactly when they would have been
    // joined for that file version.
    if (hasStringBlock(version()) && !hasStringBlock(fileVersion)) {
        // Data of a version with a string block came from an older file with their strings joined in.
        KoDbMemoryZsfFiler joined;
        joined.setVersion(fileVersion, fileMaintenance);
        if (kodb::copyBufferInto(*data, joined) != Tarn::eOk)
            return Tarn::eBadZtxSequence;
        auto split = std::make_unique<KoDbMemoryBuffer>();
        // In this case the strings come out of the data, so a fresh buffer replaces whatever a
        // separate string block delivered.
        strings = std::make_unique<KoDbMemoryBuffer>();
        if (!splitStrings(joined, *split, *strings))
            return Tarn::eBadZtxSequence;
        data = std::move(split);
    }
    mDataBits = std::move(data);
    mStringData = std::move(strings);
    mReferenceBits = std::move(references);
    return Tarn::eOk;
}

// Appends to both vectors without clearing them, one id and one group code per reference, so equal
// positions belong together if the vectors started at equal length. The codes are ZTX group codes,
// not the stored 8-bit ones. On an unknown code the entries added before it remain.
Tarn::ErrorStatus KoDbZsfZombieGuts::getReferences(std::vector<KoDbObjectId>& ids,
                                                   std::vector<std::int16_t>& codes) const
{
    if (!mReferenceBits)
        return Tarn::eOk;
    return forEachReference(*mReferenceBits, [&](std::uint8_t code, KoDbObjectId id) {
        const std::int16_t groupCode = groupCodeOf(code);
        if (groupCode == 0)
            return Tarn::eFilerError;
        ids.push_back(id);
        codes.push_back(groupCode);
        return Tarn::eOk;
    });
}
