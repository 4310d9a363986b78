#include "database/filers/in_process/copy_filer.h"

#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/memory/heap.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_shims.h>

#include "foundation/basics/little_endian.h"
#include "foundation/strings/ko_string_imp.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbZsfCopyFiler, KoDbZsfFiler)

KoDbZsfCopyFiler::KoDbZsfCopyFiler() = default;

KoDbZsfCopyFiler::~KoDbZsfCopyFiler() = default;

namespace {

// Thread rule: each thread's own; taken by a lease for the time of one copy and given back at its end.
thread_local std::unique_ptr<KoDbZsfCopyFiler> gKeptCopyFiler;

} // namespace

// The lease ends on the thread it began on: it keeps the place of that thread's kept filer.
kodb::CopyFilerLease::CopyFilerLease() : mKept(&gKeptCopyFiler), mFiler(std::move(*mKept))
{
    if (!mFiler) {
        mFiler = std::make_unique<KoDbZsfCopyFiler>();
        return;
    }
    mFiler->controller() = KoDbFilerController{.codePage = kodbHostSystemCodePage()};
}

kodb::CopyFilerLease::~CopyFilerLease()
{
    if (*mKept || mFiler->filerStatus() == Tarn::eOutOfMemory || mFiler->capacity() > kKeptCapacity)
        return;
    mFiler->reset();
    *mKept = std::move(mFiler);
}

namespace {

// The copy filers' buffers come from the process heap.
void* koHeapAlloc(std::size_t size)
{
    return kodb::platform::Heap::processHeap().allocate(size);
}

void koHeapFree(void* block)
{
    kodb::platform::Heap::processHeap().free(block);
}

} // namespace

void KoDbZsfCopyFiler::Bytes::freeHeapBuffer(std::uint8_t* bytes)
{
    koHeapFree(bytes);
}

bool KoDbZsfCopyFiler::Bytes::ownBorrowed()
{
    const std::uint8_t* const borrowed = mData;
    const std::size_t count = mSize;
    mData = mOwn;
    mCapacity = mOwnCapacity;
    mSize = 0;
    if (count > mCapacity && !growHeapBuffer(count)) {
        borrow(borrowed, count);
        return false;
    }
    if (count)
        std::memcpy(mData, borrowed, count);
    mSize = count;
    return true;
}

bool KoDbZsfCopyFiler::Bytes::growHeapBuffer(std::size_t extra)
{
    // Borrowed bytes come into the buffer first; they may leave room enough.
    if (isBorrowed()) {
        if (!ownBorrowed())
            return false;
        if (extra <= mCapacity - mSize)
            return true;
    }
    constexpr std::size_t kDoublingLimit = 32768;
    constexpr std::size_t kLargeStep = 65536;
    const std::size_t needed = mSize + extra;
    std::size_t capacity = mCapacity;
    if (needed < kDoublingLimit) {
        do
            capacity *= 2;
        while (capacity < needed);
    } else {
        capacity = (needed + kLargeStep - 1) / kLargeStep * kLargeStep;
    }
    auto* bytes = static_cast<std::uint8_t*>(koHeapAlloc(capacity));
    if (!bytes)
        return false;
    std::memset(bytes + mCapacity, 0, capacity - mCapacity);
    std::memcpy(bytes, mData, mCapacity);
    if (mData != mInline)
        koHeapFree(mData);
    mData = bytes;
    mCapacity = capacity;
    mOwn = bytes;
    mOwnCapacity = capacity;
    return true;
}

void KoDbZsfCopyFiler::reset()
{
    mBytes.clear();
    mPosition = 0;
    if (mStatus != Tarn::eOutOfMemory)
        mStatus = Tarn::eOk;
    controller().clearFiledMarks();
}

Tarn::ErrorStatus KoDbZsfCopyFiler::filerStatus() const
{
    return mStatus;
}

KoDb::FilerType KoDbZsfCopyFiler::filerType() const
{
    return KoDb::kCopyFiler;
}

void KoDbZsfCopyFiler::setFilerStatus(Tarn::ErrorStatus status)
{
    if (mStatus != Tarn::eOutOfMemory)
        mStatus = status;
}

Tarn::ErrorStatus KoDbZsfCopyFiler::writeRawSlow(const void* bytes, std::size_t count)
{
    if (mStatus != Tarn::eOk)
        return mStatus = (mStatus == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eFilerError);
    const auto* source = static_cast<const std::uint8_t*>(bytes);
    if (count == 0)
        return Tarn::eOk;
    if (mPosition == mBytes.size()) {
        // Appending, as nearly every write does.
        if (!mBytes.append(source, count))
            return mStatus = Tarn::eFilerError;
    } else {
        // Borrowed bytes are never written where they lie.
        if (!mBytes.own() || (mPosition + count > mBytes.size() && !mBytes.resize(mPosition + count)))
            return mStatus = Tarn::eFilerError;
        std::memcpy(mBytes.data() + mPosition, source, count);
    }
    mPosition += count;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readRawSlow(void* bytes, std::size_t count)
{
    if (mStatus != Tarn::eOk)
        return mStatus = (mStatus == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eFilerError);
    // Nothing is copied from beyond what was written.
    if (count > mBytes.size() - mPosition)
        return mStatus = Tarn::eFilerError;
    if (count)
        std::memcpy(bytes, mBytes.data() + mPosition, count);
    mPosition += count;
    return Tarn::eOk;
}

namespace {} // namespace

Tarn::ErrorStatus KoDbZsfCopyFiler::writeCompact(std::uint32_t value)
{
    return writeEncoded<5>([value](std::uint8_t* out) { return putCompact(out, value); });
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readCompact(std::uint32_t& value)
{
    if (mStatus == Tarn::eOk && takeCompact(mPosition, value))
        return Tarn::eOk;
    std::uint8_t first = 0;
    if (const Tarn::ErrorStatus status = readRaw(&first, 1); status != Tarn::eOk)
        return status;
    if (first < kCompactEscape) {
        value = first;
        return Tarn::eOk;
    }
    std::uint8_t bytes[4];
    if (const Tarn::ErrorStatus status = readRaw(bytes, 4); status != Tarn::eOk)
        return status;
    value = kodb::loadLe32(bytes);
    return Tarn::eOk;
}

// Ids travel as addresses, several to each object: both halves go in one append.
Tarn::ErrorStatus KoDbZsfCopyFiler::writeAddress(const void* address)
{
    return writeEncoded<10>([address](std::uint8_t* out) { return putAddress(out, address); });
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readAddress(void** address)
{
    if (takeAddress(*address))
        return Tarn::eOk;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (const Tarn::ErrorStatus status = readCompact(low); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readCompact(high); status != Tarn::eOk)
        return status;
    *address = reinterpret_cast<void*>(static_cast<std::uintptr_t>((static_cast<std::uint64_t>(high) << 32) | low));
    return Tarn::eOk;
}

// Every object reads a few ids: the address is decoded here, without another call.
template <class Id>
Tarn::ErrorStatus KoDbZsfCopyFiler::readId(Id* id)
{
    void* address = nullptr;
    if (!takeAddress(address))
        if (const Tarn::ErrorStatus status = KoDbZsfCopyFiler::readAddress(&address); status != Tarn::eOk)
            return status;
    *id = Id(static_cast<KoDbStub*>(address));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readHardOwnershipId(KoDbHardOwnershipId* id)
{
    return readId(id);
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeHardOwnershipId(const KoDbHardOwnershipId& id)
{
    return writeAddress(id.stub());
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readSoftOwnershipId(KoDbSoftOwnershipId* id)
{
    return readId(id);
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeSoftOwnershipId(const KoDbSoftOwnershipId& id)
{
    return writeAddress(id.stub());
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readHardPointerId(KoDbHardPointerId* id)
{
    return readId(id);
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeHardPointerId(const KoDbHardPointerId& id)
{
    return writeAddress(id.stub());
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readSoftPointerId(KoDbSoftPointerId* id)
{
    return readId(id);
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeSoftPointerId(const KoDbSoftPointerId& id)
{
    return writeAddress(id.stub());
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readInt8(std::int8_t* value)
{
    return readRaw(value, 1);
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeInt8(std::int8_t value)
{
    return writeRaw(&value, 1);
}

// A string keeps its whole length, with the 32-bit compact count: a string of any length survives the copy.
Tarn::ErrorStatus KoDbZsfCopyFiler::readString(char16_t** value)
{
    *value = nullptr;
    std::uint32_t count = 0;
    if (const Tarn::ErrorStatus status = readCompact(count); status != Tarn::eOk)
        return status;
    if (count > (mBytes.size() - mPosition) / sizeof(char16_t))
        return mStatus = Tarn::eFilerError;
    auto* text = static_cast<char16_t*>(std::malloc((static_cast<std::size_t>(count) + 1) * sizeof(char16_t)));
    if (!text)
        return mStatus = Tarn::eOutOfMemory;
    const Tarn::ErrorStatus status = readRaw(text, count * sizeof(char16_t));
    text[count] = 0;
    *value = text;
    return status;
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readString(KoString& value)
{
    // The names and labels that objects file are short: read on the stack, without a block of the heap between.
    constexpr std::uint32_t kShortString = 64;
    const std::size_t start = mPosition;
    std::uint32_t count = 0;
    if (mStatus == Tarn::eOk && takeCompact(mPosition, count) && count < kShortString &&
        count <= (mBytes.size() - mPosition) / sizeof(char16_t)) {
        // Made straight from the units read, as far as the first terminator among them, as an assignment of the
        // text would make it.
        std::array<char16_t, kShortString> text;
        std::memcpy(text.data(), mBytes.data() + mPosition, count * sizeof(char16_t));
        mPosition += count * sizeof(char16_t);
        const std::int32_t length =
            static_cast<std::int32_t>(std::find(text.data(), text.data() + count, 0) - text.data());
        KoStringImp::initFromUC(value, text.data(), length);
        return Tarn::eOk;
    }
    mPosition = start;
    char16_t* text = nullptr;
    const Tarn::ErrorStatus status = readString(&text);
    if (status == Tarn::eOk)
        value = text;
    std::free(text);
    return status;
}

Tarn::ErrorStatus KoDbZsfCopyFiler::writeString(const char16_t* value)
{
    std::uint32_t count = 0;
    while (value && value[count] != 0)
        ++count;
    if (const Tarn::ErrorStatus status = writeCompact(count); status != Tarn::eOk)
        return status;
    return writeRaw(value, count * sizeof(char16_t));
}

Tarn::ErrorStatus KoDbZsfCopyFiler::writeString(const KoString& value)
{
    return writeString(value.kwszPtr());
}

// A chunk's bytes are copied into the buffer at the write, so that the caller may change or free them at once.
Tarn::ErrorStatus KoDbZsfCopyFiler::readBChunk(kds_binary* chunk)
{
    std::int16_t length = 0;
    if (const Tarn::ErrorStatus status = readRaw(&length, sizeof(length)); status != Tarn::eOk)
        return status;
    if (length < 0 || static_cast<std::size_t>(length) > mBytes.size() - mPosition)
        return mStatus = Tarn::eFilerError;
    char* bytes = static_cast<char*>(std::malloc(length > 0 ? static_cast<std::size_t>(length) : 1));
    if (!bytes)
        return mStatus = Tarn::eOutOfMemory;
    const Tarn::ErrorStatus status = readRaw(bytes, static_cast<std::size_t>(length));
    chunk->clen = length;
    chunk->buf = bytes;
    return status;
}

Tarn::ErrorStatus KoDbZsfCopyFiler::writeBChunk(const kds_binary& chunk)
{
    const std::int16_t length = chunk.clen > 0 ? chunk.clen : 0;
    if (const Tarn::ErrorStatus status = writeRaw(&length, sizeof(length)); status != Tarn::eOk)
        return status;
    return writeRaw(chunk.buf, static_cast<std::size_t>(length));
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readKoDbHandle(KoDbHandle* handle)
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (const Tarn::ErrorStatus status = readCompact(low); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readCompact(high); status != Tarn::eOk)
        return status;
    *handle = KoDbHandle((static_cast<std::uint64_t>(high) << 32) | low);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZsfCopyFiler::writeKoDbHandle(const KoDbHandle& handle)
{
    if (const Tarn::ErrorStatus status = writeCompact(handle.low()); status != Tarn::eOk)
        return status;
    return writeCompact(handle.high());
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readInt32(std::int32_t* value)
{
    std::uint32_t raw = 0;
    const Tarn::ErrorStatus status = readCompact(raw);
    if (status == Tarn::eOk)
        *value = static_cast<std::int32_t>(raw);
    return status;
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeInt32(std::int32_t value)
{
    return writeCompact(static_cast<std::uint32_t>(value));
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readUInt32(std::uint32_t* value)
{
    return readCompact(*value);
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeUInt32(std::uint32_t value)
{
    return writeCompact(value);
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readInt16(std::int16_t* value)
{
    return readRaw(value, sizeof(*value));
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeInt16(std::int16_t value)
{
    return writeRaw(&value, sizeof(value));
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readUInt16(std::uint16_t* value)
{
    return readRaw(value, sizeof(*value));
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeUInt16(std::uint16_t value)
{
    return writeRaw(&value, sizeof(value));
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readUInt8(std::uint8_t* value)
{
    return readRaw(value, 1);
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeUInt8(std::uint8_t value)
{
    return writeRaw(&value, 1);
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readBoolean(std::int32_t* value)
{
    std::uint8_t byte = 0;
    const Tarn::ErrorStatus status = readRaw(&byte, 1);
    if (status == Tarn::eOk)
        *value = byte;
    return status;
}

Tarn::ErrorStatus KoDbZsfCopyFiler::writeBoolean(std::int32_t value)
{
    const auto low = static_cast<std::uint8_t>(value);
    return writeRaw(&low, 1);
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readBool(bool* value)
{
    std::uint8_t byte = 0;
    const Tarn::ErrorStatus status = readRaw(&byte, 1);
    if (status == Tarn::eOk)
        *value = byte != 0;
    return status;
}

Tarn::ErrorStatus KoDbZsfCopyFiler::writeBool(bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    return writeRaw(&byte, 1);
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readDouble(double* value)
{
    if (takeDouble(*value))
        return Tarn::eOk;
    std::uint8_t tag = 0;
    if (const Tarn::ErrorStatus status = readRaw(&tag, 1); status != Tarn::eOk)
        return status;
    if (tag == kDoubleZero) {
        *value = 0.0;
        return Tarn::eOk;
    }
    if (tag == kDoubleOne) {
        *value = 1.0;
        return Tarn::eOk;
    }
    return readRaw(value, sizeof(*value));
}

Tarn::ErrorStatus KoDbZsfCopyFiler::writeDouble(double value)
{
    return writeEncoded<9>([value](std::uint8_t* out) { return putDouble(out, value); });
}

namespace {

// Each value through writeDouble, for a filer of a class that may have a form of its own for it.
template <class Filer>
Tarn::ErrorStatus writeDoubles(Filer& filer, std::initializer_list<double> values)
{
    for (double value : values)
        if (const Tarn::ErrorStatus status = filer.writeDouble(value); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

} // namespace

// The coordinates are decoded where they lie, in one pass; from one that does not lie whole on, each takes the
// general path. The readers below try the values that lie whole first, and come here from their start otherwise.
inline Tarn::ErrorStatus KoDbZsfCopyFiler::readDoubles(std::initializer_list<double*> values)
{
    double* const* value = values.begin();
    if (mStatus == Tarn::eOk) {
        const std::uint8_t* const bytes = mBytes.data();
        const std::size_t size = mBytes.size();
        std::size_t at = mPosition;
        for (; value != values.end() && at < size; ++value) {
            const std::uint8_t tag = bytes[at];
            if (tag == kDoubleOther) {
                if (size - at < 1 + sizeof(double))
                    break;
                std::memcpy(*value, bytes + at + 1, sizeof(double));
                at += 1 + sizeof(double);
            } else if (tag == kDoubleZero || tag == kDoubleOne) {
                **value = tag == kDoubleZero ? 0.0 : 1.0;
                at += 1;
            } else {
                break;
            }
        }
        mPosition = at;
    }
    for (; value != values.end(); ++value)
        if (const Tarn::ErrorStatus status = KoDbZsfCopyFiler::readDouble(*value); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

// The coordinates of a point, vector or scale: taken one after the other where each lies whole, else all of them
// again from their start by the general path.
inline Tarn::ErrorStatus KoDbZsfCopyFiler::readCoordinates(std::initializer_list<double*> values)
{
    const std::size_t start = mPosition;
    bool whole = true;
    for (double* value : values)
        if (!(whole = takeDouble(*value)))
            break;
    if (whole)
        return Tarn::eOk;
    mPosition = start;
    return readDoubles(values);
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readPoint2d(KoGePoint2d* value)
{
    return readCoordinates({&value->x, &value->y});
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writePoint2d(const KoGePoint2d& value)
{
    return ownReals() ? writeReals({value.x, value.y}) : writeDoubles(*this, {value.x, value.y});
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readPoint3d(KoGePoint3d* value)
{
    return readCoordinates({&value->x, &value->y, &value->z});
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writePoint3d(const KoGePoint3d& value)
{
    return ownReals() ? writeReals({value.x, value.y, value.z}) : writeDoubles(*this, {value.x, value.y, value.z});
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readVector2d(KoGeVector2d* value)
{
    return readCoordinates({&value->x, &value->y});
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeVector2d(const KoGeVector2d& value)
{
    return ownReals() ? writeReals({value.x, value.y}) : writeDoubles(*this, {value.x, value.y});
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readVector3d(KoGeVector3d* value)
{
    return readCoordinates({&value->x, &value->y, &value->z});
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeVector3d(const KoGeVector3d& value)
{
    return ownReals() ? writeReals({value.x, value.y, value.z}) : writeDoubles(*this, {value.x, value.y, value.z});
}
Tarn::ErrorStatus KoDbZsfCopyFiler::readScale3d(KoGeScale3d* value)
{
    return readCoordinates({&value->sx, &value->sy, &value->sz});
}
Tarn::ErrorStatus KoDbZsfCopyFiler::writeScale3d(const KoGeScale3d& value)
{
    return ownReals() ? writeReals({value.sx, value.sy, value.sz})
                      : writeDoubles(*this, {value.sx, value.sy, value.sz});
}

Tarn::ErrorStatus KoDbZsfCopyFiler::readBytes(void* bytes, std::uint32_t count)
{
    return readRaw(bytes, count);
}

Tarn::ErrorStatus KoDbZsfCopyFiler::writeBytes(const void* bytes, std::uint32_t count)
{
    return writeRaw(bytes, count);
}

Tarn::ErrorStatus KoDbZsfCopyFiler::seek(std::int64_t offset, std::int32_t method)
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    std::int64_t base = 0;
    if (method == 1)
        base = static_cast<std::int64_t>(mPosition);
    else if (method == 2)
        base = static_cast<std::int64_t>(mBytes.size());
    else if (method != 0)
        return Tarn::eInvalidInput;
    const std::int64_t target = base + offset;
    if (target < 0)
        return Tarn::eInvalidInput;
    if (static_cast<std::uint64_t>(target) > mBytes.size() && !mBytes.resize(static_cast<std::size_t>(target)))
        return mStatus = Tarn::eFilerError;
    mPosition = static_cast<std::size_t>(target);
    return Tarn::eOk;
}

std::int64_t KoDbZsfCopyFiler::tell() const
{
    return static_cast<std::int64_t>(mPosition);
}

KoRxClass* KoDbZsfShallowCloneFiler::isA() const
{
    return KoDbZsfCopyFiler::desc();
}
