// The block record in the form of the old procedural table interface, and the old reader's factory of block
// records.

#include <kodb/blocks/records/block_legacy.h>
#include <kodb/blocks/records/block_table_record.h>

#include "blocks/records/block_table/block_table_record_imp.h"

#include <new>

namespace {

constexpr std::uint32_t kAddressBits = 0x1fffffff;

} // namespace

Tarn::ErrorStatus KoDbImpBlockTableRecord::getLegacyRecord(s_hdr& common) const
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::getLegacyRecord(common);
    if (base != Tarn::eOk)
        return base;
    auto& out = static_cast<s_block&>(common);
    out.flags |= (mIsAnonymous ? kLegacyBlockAnonymous : 0u) |
                 (mHasAttributeDefinitions ? kLegacyBlockHasAttributeDefinitions : 0u) |
                 (mIsFromExternalReference ? kLegacyBlockExternalReference : 0u) |
                 (mIsFromOverlayReference ? kLegacyBlockOverlay : 0u);
    const bool pending = markersPending();
    out.definitionAddresses[0] = pending ? -1 : static_cast<std::int32_t>(mLegacyDefinitionAddress);
    out.definitionAddresses[1] = pending ? -1 : 0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::setFromLegacyRecord(const s_hdr& common)
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::setFromLegacyRecord(common);
    if (base != Tarn::eOk)
        return base;
    const auto& in = static_cast<const s_block&>(common);
    mIsAnonymous = (in.flags & kLegacyBlockAnonymous) != 0;
    mHasAttributeDefinitions = (in.flags & kLegacyBlockHasAttributeDefinitions) != 0;
    const bool external = (in.flags & kLegacyBlockExternalReference) != 0;
    setXrefFlags(external, external && (in.flags & kLegacyBlockOverlay) != 0);
    if (in.definitionAddresses[0] == -1 && in.definitionAddresses[1] == -1)
        setMarkersPending();
    return Tarn::eOk;
}

Tarn::ErrorStatus blockRecordFromLegacyRecord(KoDbBlockTableRecord*& record, s_block& legacy)
{
    const bool made = record == nullptr;
    if (made)
        record = new (std::nothrow) KoDbBlockTableRecord;
    if (!record)
        return Tarn::eOutOfMemory;
    auto* imp = static_cast<KoDbImpBlockTableRecord*>(record->imp());
    imp->setLegacyDefinitionAddress(static_cast<std::uint32_t>(legacy.definitionAddresses[0]) & kAddressBits);
    legacy.definitionAddresses[0] = -1;
    legacy.definitionAddresses[1] = -1;
    if ((legacy.flags & kLegacyBlockExternalReference) != 0)
        legacy.flags &= ~static_cast<std::uint32_t>(kLegacyResolved);
    const Tarn::ErrorStatus status = imp->setFromLegacyRecord(legacy);
    if (status != Tarn::eOk && made) {
        delete record;
        record = nullptr;
    }
    return status;
}
