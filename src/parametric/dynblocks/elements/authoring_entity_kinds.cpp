// The kinds of authoring entities by the numbers that the host uses for them.

#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/parametric/dynblocks/grip_entities.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/host/process_settings.h>

#include <array>

// Turns a kind number, counted from 1, into the class descriptor of the authoring entity; a number
// outside the table gives null, which callers have to expect.
KoRxClass* kodbGetRxClassPtr(std::int32_t kind)
{
    using ClassOf = KoRxClass* (*)();
    // The position in this array is the kind number less one, so an entry inserted or moved
    // renumbers those after it. The array holds the desc functions rather than their results, so
    // it can be a compile-time constant and no descriptor is asked for before a kind is looked up.
    static constexpr std::array<ClassOf, 33> kKinds = {
        &KoDbBlockElementEntity::desc,
        &KoDbBlockParameterEntity::desc,
        &KoDbBlock1PtParameterEntity::desc,
        &KoDbBlockPointParameterEntity::desc,
        &KoDbBlockBasepointParameterEntity::desc,
        &KoDbBlockLookupParameterEntity::desc,
        &KoDbBlockVisibilityParameterEntity::desc,
        &KoDbBlock2PtParameterEntity::desc,
        &KoDbBlockXYParameterEntity::desc,
        &KoDbBlockLinearParameterEntity::desc,
        &KoDbBlockPolarParameterEntity::desc,
        &KoDbBlockRotationParameterEntity::desc,
        &KoDbBlockFlipParameterEntity::desc,
        &KoDbBlockAlignmentParameterEntity::desc,
        &KoDbBlockGripEntity::desc,
        &KoDbBlockXYGripEntity::desc,
        &KoDbBlockLinearGripEntity::desc,
        &KoDbBlockRotationGripEntity::desc,
        &KoDbBlockPolarGripEntity::desc,
        &KoDbBlockLookupGripEntity::desc,
        &KoDbBlockVisibilityGripEntity::desc,
        &KoDbBlockFlipGripEntity::desc,
        &KoDbBlockAlignmentGripEntity::desc,
        &KoDbBlockActionEntity::desc,
        &KoDbBlockMoveActionEntity::desc,
        &KoDbBlockStretchActionEntity::desc,
        &KoDbBlockPolarStretchActionEntity::desc,
        &KoDbBlockLookupActionEntity::desc,
        &KoDbBlockActionEntityWithBasePt::desc,
        &KoDbBlockScaleActionEntity::desc,
        &KoDbBlockRotateActionEntity::desc,
        &KoDbBlockFlipActionEntity::desc,
        &KoDbBlockArrayActionEntity::desc,
    };
    // The range is tested before the subtraction below, so zero and negative kinds do not become
    // huge unsigned indices.
    if (kind < 1 || kind > static_cast<std::int32_t>(kKinds.size()))
        return nullptr;
    // Kind 1 reads index 0, KoDbBlockElementEntity; kind 33 reads index 32,
    // KoDbBlockArrayActionEntity.
    return kKinds[static_cast<std::size_t>(kind - 1)]();
}
