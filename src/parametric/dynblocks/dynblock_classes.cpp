/*
 * Gathers the run-time classes of dynamic blocks and the protocol extensions that go with them
 * into one folder table, reached through the single function that the header declares. Two
 * constants carry the data: a compile-time list of class types, and an array of entries that
 * attach a protocol to an entity class. The class list stands in the order of registration, so
 * moving a name in it changes that order. KoDbSelectGrip is attached twice, to KoDbEntity and to
 * KoDbBlockReference, with a different implementation each time, which gives block references a
 * grip selection of their own.
 */
#include "parametric/dynblocks/dynblock_classes.h"

#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "parametric/dynblocks/grips/grip_display.h"
#include "parametric/dynblocks/references/representations/representation_equivalence.h"
#include "runtime/classes/class_table.h"

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/app_entity_grips.h>
#include <kodb/database/entities/entity.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/dynblocks/grip_entities.h>
#include <kodb/parametric/dynblocks/insertion_points.h>
#include <kodb/parametric/dynblocks/lookup_table.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>

namespace kodb {
namespace {

// Elements, then parameters, grips and actions, then their authoring entities, then what references use.
constexpr auto kDynblocksClasses = classList<
    KoDbBlockElement, KoDbBlockParameter, KoDbBlock1PtParameter, KoDbBlock2PtParameter, KoDbBlockLinearParameter,
    KoDbBlockPolarParameter, KoDbBlockXYParameter, KoDbBlockPointParameter, KoDbBlockBasepointParameter,
    KoDbBlockRotationParameter, KoDbBlockFlipParameter, KoDbBlockAlignmentParameter, KoDbBlockVisibilityParameter,
    KoDbBlockLookupParameter, KoDbBlockGripExpr, KoDbBlockGrip, KoDbBlockXYGrip, KoDbBlockLinearGrip,
    KoDbBlockPolarGrip, KoDbBlockRotationGrip, KoDbBlockFlipGrip, KoDbBlockAlignmentGrip, KoDbBlockVisibilityGrip,
    KoDbBlockLookupGrip, KoDbBlockAction, KoDbBlockActionWithBasePt, KoDbBlockMoveAction, KoDbBlockStretchAction,
    KoDbBlockPolarStretchAction, KoDbBlockRotateAction, KoDbBlockScaleAction, KoDbBlockFlipAction, KoDbBlockArrayAction,
    KoDbBlockLookupAction, KoDbBlockElementEntity, KoDbBlockParameterEntity, KoDbBlock1PtParameterEntity,
    KoDbBlock2PtParameterEntity, KoDbBlockLinearParameterEntity, KoDbBlockPolarParameterEntity,
    KoDbBlockXYParameterEntity, KoDbBlockPointParameterEntity, KoDbBlockBasepointParameterEntity,
    KoDbBlockRotationParameterEntity, KoDbBlockFlipParameterEntity, KoDbBlockAlignmentParameterEntity,
    KoDbBlockVisibilityParameterEntity, KoDbBlockLookupParameterEntity, KoDbBlockGripEntity, KoDbBlockXYGripEntity,
    KoDbBlockLinearGripEntity, KoDbBlockPolarGripEntity, KoDbBlockRotationGripEntity, KoDbBlockFlipGripEntity,
    KoDbBlockAlignmentGripEntity, KoDbBlockVisibilityGripEntity, KoDbBlockLookupGripEntity, KoDbBlockActionEntity,
    KoDbBlockActionEntityWithBasePt, KoDbBlockMoveActionEntity, KoDbBlockStretchActionEntity,
    KoDbBlockPolarStretchActionEntity, KoDbBlockRotateActionEntity, KoDbBlockScaleActionEntity,
    KoDbBlockFlipActionEntity, KoDbBlockArrayActionEntity, KoDbBlockLookupActionEntity, KoAeEEMgrObj,
    KoDbBlockParamValueSet, KoDbLookupColumnDesc, KoDbBlockRefContext, KoDbCachedBlockRefContext,
    KoDbNonDbBlockRefContextCacheManager, KoDbBlockRepresentationData, KoDbDynamicBlockPurgePreventer,
    KoDbBlockRepresentation, KoDbBlockRepresentationContext, KoDbBlockRepresentationEquivalence,
    KoDbImpBlockRepresentationEquivalence, KoDbAppEntityGrips, KoDbImpAppEntityGrips, KoDbSBAppData,
    KoDbBlockInsertionPoints, KoDbBlockRefPropCustomizationPE>;

// The representation protocol, the property-filter customization and the grip selection of block references.
const ExtensionEntry kDynblocksExtensions[] = {
    KODB_EXTENSION(KoDbBlockReference, KoDbBlockRepresentation, KoDbBlockRepresentation),
    KODB_EXTENSION(KoDbBlockReference, KoDbPropertyFilterCustomizationPE, KoDbBlockRefPropCustomizationPE),
    KODB_EXTENSION(KoDbEntity, KoDbSelectGrip, KoDbEntSelectGrip),
    KODB_EXTENSION(KoDbBlockReference, KoDbSelectGrip, KoDbBlockRefSelectGrip),
};

} // namespace

// Ties the class list and the extension array to dynblocksClassTable. Both constants sit in the
// unnamed namespace, so this table is their way out: a class missing from kDynblocksClasses is
// missing from the table even when its header is included above. An extension entry names the
// class that is extended, then the protocol, then the class that implements it; for the property
// filter these are KoDbBlockReference, KoDbPropertyFilterCustomizationPE and
// KoDbBlockRefPropCustomizationPE. In the first entry the protocol and its implementation are one
// class. The line must stay inside namespace kodb, where the header declares the function.
KODB_FOLDER_TABLE(dynblocksClassTable, kDynblocksClasses, kDynblocksExtensions)

} // namespace kodb
