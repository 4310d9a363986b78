#include <kodb/database/ids/stub.h>
#include <kodb/database/ids/stub_records.h>

namespace {

// Thread rule: the process's, unlocked; the host sets it at start-up, and any thread reads it.
std::int32_t gExtentsMode = 1;

KoDbStubVecInfo* recordOf(const KoDbStub& stub)
{
    const KoDbStub* own = stub.forwarded();
    if (!own || !own->hasFlag(KoDbStub::kHasVecInfo))
        return nullptr;
    return reinterpret_cast<KoDbStubVecInfo*>(own->rawTarget());
}

} // namespace

KoDbStubVecInfo* kodbStubRecord(KoDbStub& stub)
{
    return recordOf(stub);
}

void kodbSetExtentsPrecisionMode(std::int32_t mode)
{
    gExtentsMode = mode;
}

std::int32_t kodbExtentsPrecisionMode()
{
    return gExtentsMode;
}

void kodbGetStubExtents(const KoDbStub& stub, iestruc& extents)
{
    const KoDbStubVecInfo* record = recordOf(stub);
    if (!record || gExtentsMode == 0) {
        extents = iestruc{{0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
        return;
    }
    if (gExtentsMode == 1) {
        // Widened outwards: a minimum gets zeros below its stored half, a maximum ones.
        for (int i = 0; i < 6; ++i) {
            const std::uint32_t upper = static_cast<std::uint32_t>(record->extents.narrow[i]) << 16;
            extents.values[i] = i < 3 ? upper : upper | 0xFFFF;
        }
    } else if (gExtentsMode == 2) {
        for (int i = 0; i < 6; ++i)
            extents.values[i] = record->extents.wide[i];
    }
}

void kodbSetStubExtents(KoDbStub& stub, const iestruc& extents)
{
    KoDbStubVecInfo* record = recordOf(stub);
    if (!record)
        return;
    if (extents.values[3] == 0xFFFFFFFF)
        record->flags |= KoDbStubVecInfo::kExtentsUnset;
    else
        record->flags &= ~KoDbStubVecInfo::kExtentsUnset;
    if (gExtentsMode == 1) {
        for (int i = 0; i < 6; ++i)
            record->extents.narrow[i] = static_cast<std::uint16_t>(extents.values[i] >> 16);
    } else if (gExtentsMode == 2) {
        for (int i = 0; i < 6; ++i)
            record->extents.wide[i] = extents.values[i];
    }
}

void kodbSetStubIrec(KoDbStub& stub, const irec& record)
{
    if ((record.flags & 0x03) > 1)
        return;
    KoDbStubVecInfo* info = recordOf(stub);
    if (!info)
        return;
    info->indexValues[1] = (record.words[3] & ~std::uint64_t{1}) | ((record.flags & irec::kIndexFlag128) ? 1 : 0);
    info->indexValues[2] = (record.words[2] & ~std::uint64_t{1}) | ((record.flags & irec::kIndexFlag64) ? 1 : 0);
    if (record.flags & irec::kIndexFlag16)
        info->flags |= KoDbStubVecInfo::kIndexFlag16;
    else
        info->flags &= ~KoDbStubVecInfo::kIndexFlag16;
}
