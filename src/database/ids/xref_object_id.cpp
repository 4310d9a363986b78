#include <kodb/database/ids/xref_object_id.h>

#include <kodb/database/core/database.h>

#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/objects/space_services.h"

#include <cstring>

namespace {

// The groups of an id that may name an object of another drawing: the id, or a null marker, then the two halves
// of the old handle layout.
enum Group : std::int16_t {
    kIdGroup = 330,
    kNullIdGroup = 290,
    kHandleHighGroup = 90,
    kHandleLowGroup = 91,
};

// The four bytes of one half of the old handle layout, kept in a 32-bit value in memory order.
std::int32_t halfOf(const std::uint8_t* bytes)
{
    std::int32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

} // namespace

Tarn::ErrorStatus KoDbXrefObjectId::setLocalId(KoDbObjectId id)
{
    mId = id;
    mHandle.setNull();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbXrefObjectId::setXrefId(KoDbObjectId blockRecordId, const KoDbHandle& handle)
{
    mId = blockRecordId;
    mHandle = handle;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbXrefObjectId::setNull()
{
    mId.setNull();
    mHandle.setNull();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbXrefObjectId::getLocalId(KoDbObjectId& id) const
{
    if (isXref())
        return Tarn::eInvalidXrefObjectId;
    id = mId;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbXrefObjectId::getXrefId(KoDbObjectId& blockRecordId, KoDbHandle& handle) const
{
    if (!isXref())
        return Tarn::eInvalidXrefObjectId;
    blockRecordId = mId;
    handle = mHandle;
    return Tarn::eOk;
}

bool KoDbXrefObjectId::isValid() const
{
    if (isNull())
        return true;
    if (!isXref())
        return mId.isValid();
    KoDbObjectId resolved;
    return resolveObjectId(resolved) == Tarn::eOk;
}

Tarn::ErrorStatus KoDbXrefObjectId::resolveObjectId(KoDbObjectId& id) const
{
    if (!isXref()) {
        id = mId;
        return Tarn::eOk;
    }
    KoDbDatabase* xref = nullptr;
    if (const Tarn::ErrorStatus status = kodb::xrefDatabaseOfBlock(mId, xref); status != Tarn::eOk)
        return status;
    if (!xref)
        return Tarn::eNoDatabase;
    return xref->getKoDbObjectId(id, false, mHandle);
}

Tarn::ErrorStatus KoDbXrefObjectId::serializeToResbuf(resbuf*& first, resbuf*& last) const
{
    first = last = nullptr;
    std::uint8_t bytes[8];
    mHandle.copyToOldType(bytes);
    resbuf* head = nullptr;
    if (mId.isNull()) {
        head = koutBuildList(kNullIdGroup, 0, 0);
    } else {
        std::int64_t name[2];
        const Tarn::ErrorStatus named = kodbGetKdsName(name, mId);
        if (named != Tarn::eOk)
            return named;
        head = koutBuildList(kIdGroup, name, 0);
    }
    resbuf* halves = koutBuildList(kHandleHighGroup, halfOf(bytes), kHandleLowGroup, halfOf(bytes + 4), 0);
    if (!head || !halves) {
        koutRelRb(head);
        koutRelRb(halves);
        return Tarn::eOutOfMemory;
    }
    head->rbnext = halves;
    first = head;
    last = halves->rbnext;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbXrefObjectId::serializeFromResbuf(const resbuf* chain, const resbuf*& rest)
{
    if (!chain)
        return Tarn::eInvalidInput;
    KoDbObjectId id;
    if (chain->restype == kIdGroup) {
        const Tarn::ErrorStatus status = kodbGetObjectId(id, chain->resval.rlname);
        if (status != Tarn::eOk)
            return status;
    } else if (chain->restype != kNullIdGroup) {
        return Tarn::eInvalidInput;
    }
    const resbuf* upper = chain->rbnext;
    const resbuf* lower = upper ? upper->rbnext : nullptr;
    if (!upper || upper->restype != kHandleHighGroup || !lower || lower->restype != kHandleLowGroup)
        return Tarn::eInvalidInput;
    std::uint8_t bytes[8];
    std::memcpy(bytes, &upper->resval.rlong, 4);
    std::memcpy(bytes + 4, &lower->resval.rlong, 4);
    mId = id;
    mHandle.copyFromOldType(bytes);
    rest = lower->rbnext;
    return Tarn::eOk;
}
