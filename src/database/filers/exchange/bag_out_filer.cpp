#include "database/filers/exchange/bag_out_filer.h"

#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/host/host_services.h>

#include "foundation/strings/text_copy.h"

#include <cstdlib>
#include <cstring>

namespace {

// Where an entity list puts the groups of its header, after the entity's type.
constexpr std::int16_t kHeaderOrder[] = {8, 62, 6, 66, 38, 5, 39, 67};
constexpr std::int32_t kOrderLength = 8;
constexpr std::int32_t kArmed = -1;
constexpr std::int32_t kDisabled = -2;
constexpr std::int16_t kHandleGroup = 5;
constexpr std::int16_t kLayerGroup = 8;
constexpr std::int16_t kPaperSpaceGroup = 67;
constexpr std::int16_t kEntityNameGroup = -1;
constexpr std::int16_t kXDataStartGroup = -3;
constexpr std::int16_t kEmbeddedObjectGroup = 101;

} // namespace

BagOutFiler::BagOutFiler()
{
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        mDatabase = host->workingDatabase();
}

BagOutFiler::~BagOutFiler()
{
    if (mHead)
        (void)koutRelRb(mHead);
}

void BagOutFiler::setZsfVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance)
{
    mVersion = version;
    mMaintenance = maintenance;
}

Tarn::ErrorStatus BagOutFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                          KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = mVersion;
    maintenance = mMaintenance;
    return Tarn::eOk;
}

std::int32_t BagOutFiler::rewindFiler()
{
    KODB_FATAL(u"dbbag 1");
}

resbuf* BagOutFiler::getResBufChain()
{
    resbuf* chain = mHead;
    mHead = nullptr;
    mTail = nullptr;
    return chain;
}

void BagOutFiler::startList(std::int64_t name)
{
    if (mHead)
        (void)koutRelRb(mHead);
    mHead = mTail = nullptr;
    if (resbuf* node = append(kEntityNameGroup)) {
        node->resval.rlname[0] = name;
        kodbSetKey(node->resval.rlname);
    }
    mOrderState = kArmed;
    m67Pending = false;
}

void BagOutFiler::initializeEntname(std::int64_t name)
{
    startList(name);
}

void BagOutFiler::initializeEntget(std::int64_t name)
{
    startList(name);
}

bool BagOutFiler::validateForEntities(bool on)
{
    if (!on && mOrderState == kArmed) {
        mOrderState = kDisabled;
        return false;
    }
    if (on && mOrderState == kDisabled)
        mOrderState = kArmed;
    return mOrderState >= kArmed;
}

Tarn::ErrorStatus BagOutFiler::writeEOF()
{
    orderFor(kEntityNameGroup);
    return mStatus;
}

// Runs before a group of `code`: walks the order table up to that code and emits the held-back handle and
// paper-space flag where the table places them.
void BagOutFiler::orderFor(std::int16_t code)
{
    kodbSetHasFiled(&controller(), true);
    while (mOrderState >= 0 && mOrderState < kOrderLength) {
        std::int16_t entry = kHeaderOrder[mOrderState++];
        // An object whose first group after the handle is not its layer is no entity: the handle goes at once.
        if (mOrderState == 1 && code != kLayerGroup) {
            mOrderState = kOrderLength;
            entry = kHandleGroup;
        }
        const std::int32_t state = mOrderState;
        if (entry == kHandleGroup) {
            mOrderState = -state - 10;
            (void)writeKoDbHandle(kHandleGroup, mDeferredHandle);
            mOrderState = state;
        } else if (entry == kPaperSpaceGroup && m67Pending) {
            m67Pending = false;
            mOrderState = -state - 10;
            (void)writeShort(kPaperSpaceGroup, mDeferred67);
            mOrderState = state;
        }
        if (entry == code)
            break;
    }
}

resbuf* BagOutFiler::append(std::int16_t code)
{
    resbuf* node = bagNewResbuf(code);
    if (!node) {
        mStatus = Tarn::eOutOfMemory;
        return nullptr;
    }
    if (mTail)
        mTail->rbnext = node;
    else
        mHead = node;
    mTail = node;
    return node;
}

Tarn::ErrorStatus BagOutFiler::writeShort(std::int16_t code, std::int16_t value)
{
    if (code == kPaperSpaceGroup && mOrderState >= 0 && mOrderState <= 6) {
        mDeferred67 = value;
        m67Pending = true;
        return mStatus;
    }
    orderFor(code);
    if (resbuf* node = append(code))
        node->resval.rint = value;
    return mStatus;
}

Tarn::ErrorStatus BagOutFiler::writeInt16(std::int16_t code, std::int16_t value)
{
    return writeShort(code, value);
}
Tarn::ErrorStatus BagOutFiler::writeInt8(std::int16_t code, std::int8_t value)
{
    return writeShort(code, value);
}
Tarn::ErrorStatus BagOutFiler::writeUInt8(std::int16_t code, std::uint8_t value)
{
    return writeShort(code, static_cast<std::int16_t>(value));
}
Tarn::ErrorStatus BagOutFiler::writeUInt16(std::int16_t code, std::uint16_t value)
{
    return writeShort(code, static_cast<std::int16_t>(value));
}
Tarn::ErrorStatus BagOutFiler::writeBoolean(std::int16_t code, std::int32_t value)
{
    return writeShort(code, static_cast<std::int16_t>(value));
}
Tarn::ErrorStatus BagOutFiler::writeBool(std::int16_t code, bool value)
{
    return writeShort(code, value ? 1 : 0);
}

Tarn::ErrorStatus BagOutFiler::writeInt32(std::int16_t code, std::int32_t value)
{
    orderFor(code);
    if (resbuf* node = append(code))
        node->resval.rlong = value;
    return mStatus;
}
Tarn::ErrorStatus BagOutFiler::writeUInt32(std::int16_t code, std::uint32_t value)
{
    return writeInt32(code, static_cast<std::int32_t>(value));
}

Tarn::ErrorStatus BagOutFiler::writeDouble(std::int16_t code, double value, std::int32_t)
{
    orderFor(code);
    if (resbuf* node = append(code))
        node->resval.rreal = value;
    return mStatus;
}

Tarn::ErrorStatus BagOutFiler::writeTriple(std::int16_t code, double x, double y, double z)
{
    orderFor(code);
    if (resbuf* node = append(code)) {
        node->resval.rpoint[0] = x;
        node->resval.rpoint[1] = y;
        node->resval.rpoint[2] = z;
    }
    return mStatus;
}

Tarn::ErrorStatus BagOutFiler::writePoint2d(std::int16_t code, const KoGePoint2d& value, std::int32_t)
{
    return writeTriple(code, value.x, value.y, 0.0);
}
Tarn::ErrorStatus BagOutFiler::writeVector2d(std::int16_t code, const KoGeVector2d& value, std::int32_t)
{
    return writeTriple(code, value.x, value.y, 0.0);
}
Tarn::ErrorStatus BagOutFiler::writePoint3d(std::int16_t code, const KoGePoint3d& value, std::int32_t)
{
    return writeTriple(code, value.x, value.y, value.z);
}
Tarn::ErrorStatus BagOutFiler::writeVector3d(std::int16_t code, const KoGeVector3d& value, std::int32_t)
{
    return writeTriple(code, value.x, value.y, value.z);
}
Tarn::ErrorStatus BagOutFiler::writeScale3d(std::int16_t code, const KoGeScale3d& value, std::int32_t)
{
    return writeTriple(code, value.sx, value.sy, value.sz);
}

Tarn::ErrorStatus BagOutFiler::writeString(std::int16_t code, const char16_t* value)
{
    if (!value)
        return mStatus;
    orderFor(code);
    char16_t* copy = kodb::mallocTextCopy(value);
    if (!copy) {
        mStatus = Tarn::eOutOfMemory;
        return mStatus;
    }
    if (resbuf* node = append(code))
        node->resval.rstring = copy;
    else
        std::free(copy);
    return mStatus;
}

Tarn::ErrorStatus BagOutFiler::writeString(std::int16_t code, const KoString& value)
{
    return writeString(code, value.kwszPtr());
}

Tarn::ErrorStatus BagOutFiler::writeKoDbHandle(std::int16_t code, const KoDbHandle& handle)
{
    if (code == kHandleGroup && mOrderState == kArmed) {
        mDeferredHandle = handle;
        mOrderState = 0;
        kodbSetHasFiled(&controller(), true);
        return mStatus;
    }
    char16_t text[KoDbHandle::kTextCapacity];
    handle.getIntoAsciiBuffer(text);
    return writeString(code, text);
}

Tarn::ErrorStatus BagOutFiler::writeBChunk(std::int16_t code, const kds_binary& chunk)
{
    orderFor(code);
    const std::size_t length = chunk.clen > 0 ? static_cast<std::size_t>(chunk.clen) : 0;
    char* bytes = static_cast<char*>(std::malloc(length > 0 ? length : 1));
    if (!bytes) {
        mStatus = Tarn::eOutOfMemory;
        return mStatus;
    }
    if (length)
        std::memcpy(bytes, chunk.buf, length);
    if (resbuf* node = append(code)) {
        node->resval.rbinary.clen = static_cast<std::int16_t>(length);
        node->resval.rbinary.buf = bytes;
    } else {
        std::free(bytes);
    }
    return mStatus;
}

// References skip the ordering, so that an owner written after the held-back handle comes before it.
Tarn::ErrorStatus BagOutFiler::writeObjectId(std::int16_t code, const KoDbObjectId& id)
{
    if (resbuf* node = append(code)) {
        node->resval.rlname[0] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(id.stub()));
        kodbSetKey(node->resval.rlname);
    }
    return mStatus;
}

Tarn::ErrorStatus BagOutFiler::writeXDataStart()
{
    orderFor(kXDataStartGroup);
    (void)append(kXDataStartGroup);
    return mStatus;
}

Tarn::ErrorStatus BagOutFiler::writeEmbeddedObjectStart()
{
    kodbSetIsEmbeddedObject(&controller(), true);
    return writeString(kEmbeddedObjectGroup, u"Embedded Object");
}

BagOutFiler* newBagOutFiler(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance)
{
    auto* filer = new BagOutFiler;
    filer->setZsfVersion(version, maintenance);
    return filer;
}

void resbufFromBagOutFiler(BagOutFiler& filer, resbuf*& head, resbuf*& tail)
{
    tail = filer.getCurBufChain();
    head = filer.getResBufChain();
}
