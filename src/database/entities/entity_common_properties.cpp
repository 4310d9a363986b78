// The common properties of an entity that setDatabaseDefaults fills: whether they are all still unset, and taken
// whole from another entity, as a block's parts take them from one another.

#include "database/entities/entity_imp.h"

namespace {

// The bits and slots of the common properties that setDatabaseDefaults fills, and their values in a new entity.
constexpr std::uint32_t kCommonEntityBits = KoDbImpEntity::kColorIndexMask | (3u << KoDbImpEntity::kLinetypeModeShift) |
                                            (3u << KoDbImpEntity::kMaterialModeShift) |
                                            (3u << KoDbImpEntity::kPlotStyleModeShift) |
                                            KoDbImpEntity::kLinetypeScaleStored;
constexpr std::uint32_t kCommonSecondBits = KoDbImpEntity::kLineWeightMask | KoDbImpEntity::kFullColor |
                                            KoDbImpEntity::kColorObject | KoDbImpEntity::kCastsShadows |
                                            KoDbImpEntity::kReceivesShadows;
constexpr std::uint32_t kNewEntityBits = KoDbImpEntity::kColorIndexNotSet |
                                         (KoDbImpEntity::kModeExplicit << KoDbImpEntity::kLinetypeModeShift) |
                                         (KoDbImpEntity::kModeExplicit << KoDbImpEntity::kMaterialModeShift) |
                                         (KoDbImpEntity::kModeExplicit << KoDbImpEntity::kPlotStyleModeShift);
constexpr std::uint32_t kNewSecondBits =
    KoDbImpEntity::kLineWeightIndexByLayer | KoDbImpEntity::kCastsShadows | KoDbImpEntity::kReceivesShadows;
constexpr int kCommonSlots[] = {KoDbImpEntity::kSlotLinetypeScale, KoDbImpEntity::kSlotLinetype,
                                KoDbImpEntity::kSlotMaterial, KoDbImpEntity::kSlotPlotStyle};
constexpr std::uint32_t kCommonSlotKeys = [] {
    std::uint32_t keys = 0;
    for (const int slot : kCommonSlots)
        keys |= 1u << slot;
    return keys;
}();

} // namespace

bool KoDbImpEntity::commonPropertiesUnset() const
{
    return (mEntityWord & kCommonEntityBits) == kNewEntityBits && (mSecondWord & kCommonSecondBits) == kNewSecondBits &&
           mLayer.isNull() && !mSlots.has(kSlotLinetypeScale) && mSlots.raw(kSlotLinetype) == 0 &&
           mSlots.raw(kSlotMaterial) == 0 && mSlots.raw(kSlotPlotStyle) == 0;
}

void KoDbImpEntity::copyCommonProperties(const KoDbImpEntity& from)
{
    mEntityWord = (mEntityWord & ~kCommonEntityBits) | (from.mEntityWord & kCommonEntityBits);
    mSecondWord =
        static_cast<std::uint16_t>((mSecondWord & ~kCommonSecondBits) | (from.mSecondWord & kCommonSecondBits));
    mLayer = from.mLayer;
    mColor = from.mColor;
    // Where neither holds slots of its own class, the slots are copied whole, in one allocation.
    if (((mSlots.presentKeys() | from.mSlots.presentKeys()) & ~kCommonSlotKeys) == 0) {
        mSlots = from.mSlots;
        return;
    }
    for (const int slot : kCommonSlots) {
        if (from.mSlots.has(slot))
            mSlots.setRaw(slot, from.mSlots.raw(slot));
        else
            mSlots.clear(slot);
    }
}
