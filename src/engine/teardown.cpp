// The engine's teardown: what start-up attached to the classes of the runtime comes off again, in a fixed order,
// while the class system still stands.

#include "engine/startup.h"
#include "entities/hatches/reactors/hatch_xref_reactor.h"
#include "operations/composition/anno_scale_composition.h"
#include "operations/composition/manager_lifetime.h"
#include "operations/composition/multiline_attribute_composition.h"
#include "operations/composition/spatial_filter_composition.h"
#include "operations/composition/table_composition.h"
#include "operations/composition/table_style_composition.h"
#include "parametric/dynblocks/references/definition_walk.h"
#include "parametric/dynblocks/references/reactors/protocol_reactors.h"
#include "parametric/dynblocks/references/reference_caches.h"
#include "runtime/classes/class_table.h"
#include "tables/styles/table_style_imp.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/annotation/leaders/fcf.h>
#include <kodb/annotation/leaders/leader.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_recreate.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/alignment.h>
#include <kodb/database/entities/ecs_pe.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/objects/classification/classification_events.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/solid_extensions.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/current_ucs.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

namespace kodb {
namespace {

// Takes the extension of a protocol off a class and frees it; nothing happens when either class is missing or
// the class carries none.
template <typename Host, typename Protocol>
void removeExtension()
{
    KoRxClass* host = Host::desc();
    KoRxClass* protocol = Protocol::desc();
    if (host && protocol)
        delete host->delX(protocol);
}

void removeAuditRecreators()
{
    removeExtension<KoRxObject, KoDbAuditRecreatePE>();
    removeExtension<KoDbSymbolTableRecord, KoDbAuditRecreatePE>();
}

// Each removal answers the hook that the class carried, which goes with it.
void removeFieldHooks()
{
    removeExtension<KoDbObject, KoDbFieldHook>();
    removeExtension<KoDbText, KoDbFieldHook>();
    removeExtension<KoDbMText, KoDbFieldHook>();
    removeExtension<KoDbDimension, KoDbFieldHook>();
    removeExtension<KoDbTable, KoDbFieldHook>();
}

void removePropertyCustomizations()
{
    removeExtension<KoDbBlockReference, KoDbPropertyFilterCustomizationPE>();
    removeExtension<KoDbAttribute, KoDbPropertyFilterCustomizationPE>();
    removeExtension<KoDb3dSolid, KoDbPropertyFilterCustomizationPE>();
}

void removeBlockRepresentation()
{
    removeExtension<KoDbBlockReference, KoDbBlockRepresentation>();
}

void removeProtocolReactors()
{
    // Also the block representation equivalence and application grips reactors of KoDbBlockReference.
    kodb::dynblocks::detachProtocolReactors();
}

void removeAlignments()
{
    removeExtension<KoDbEntity, KoDbAlignment>();
    removeExtension<KoDbCurve, KoDbAlignment>();
    removeExtension<KoDbBlockReference, KoDbAlignment>();
}

void clearDynamicBlockCaches()
{
    kodb::dynblocks::clearReferenceContextCache();
    kodb::dynblocks::clearNonDbContextCache();
    kodb::dynblocks::clearRepresentationEntityCache();
    kodb::dynblocks::forgetDefinitionWalk(true);
}

void deleteObjectContextEventReactor()
{
    delete KoDbOcEventReactor::kodbOcEventObj();
}

// The geometric extensions of entities. Ours are made at start-up like the others, so they are freed too.
void removeGeometricExtensions()
{
    removeExtension<KoDb3dSolid, KoDbInterferencePE>();
    removeExtension<KoDb3dSolid, KoDbDynamicUCSPE>();
    removeExtension<KoDb3dSolid, KoDbSubentXformationPE>();
    removeExtension<KoDb3dSolid, KoDbEcsPE>();
    removeExtension<KoDbEntity, KoDbDynamicUCSPE>();
    removeExtension<KoDbEntity, KoDbEcsPE>();
    removeExtension<KoDbEntity, KoDbSelectGrip>();
    removeExtension<KoDbBlockReference, KoDbSelectGrip>();
    removeExtension<KoDbTable, KoDbSelectGrip>();
}

// The annotation extensions, one kind after the other in the order in which their kinds are released: the
// annotative extensions of objects (the multileader style's is one of them) and of entities, the paper orientation
// of text, multi-line text, text styles, blocks and references, and last the object contexts of every class that
// keeps one.
void releaseAnnotationExtensions()
{
    removeExtension<KoDbTextStyleTableRecord, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbDimStyleTableRecord, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbBlockTableRecord, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbTableStyle, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbMLeaderStyle, KoDbAnnotativeObjectPE>();

    removeExtension<KoDbDimension, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbText, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbMText, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbBlockReference, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbHatch, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbLeader, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbFcf, KoDbAnnotativeObjectPE>();
    removeExtension<KoDbMLeader, KoDbAnnotativeObjectPE>();

    removeExtension<KoDbText, KoDbPaperOrientationPE>();
    removeExtension<KoDbMText, KoDbPaperOrientationPE>();
    removeExtension<KoDbTextStyleTableRecord, KoDbPaperOrientationPE>();
    removeExtension<KoDbBlockTableRecord, KoDbPaperOrientationPE>();
    removeExtension<KoDbBlockReference, KoDbPaperOrientationPE>();
    removeExtension<KoDbHatch, KoDbPaperOrientationPE>();

    removeExtension<KoDbAlignedDimension, KoDbObjectContextInterface>();
    removeExtension<KoDbRotatedDimension, KoDbObjectContextInterface>();
    removeExtension<KoDb2LineAngularDimension, KoDbObjectContextInterface>();
    removeExtension<KoDb3PointAngularDimension, KoDbObjectContextInterface>();
    removeExtension<KoDbArcDimension, KoDbObjectContextInterface>();
    removeExtension<KoDbRadialDimension, KoDbObjectContextInterface>();
    removeExtension<KoDbRadialDimensionLarge, KoDbObjectContextInterface>();
    removeExtension<KoDbDiametricDimension, KoDbObjectContextInterface>();
    removeExtension<KoDbOrdinateDimension, KoDbObjectContextInterface>();
    removeExtension<KoDbDimension, KoDbObjectContextInterface>();
    removeExtension<KoDbText, KoDbObjectContextInterface>();
    removeExtension<KoDbMText, KoDbObjectContextInterface>();
    removeExtension<KoDbBlockReference, KoDbObjectContextInterface>();
    removeExtension<KoDbHatch, KoDbObjectContextInterface>();
    removeExtension<KoDbLeader, KoDbObjectContextInterface>();
    removeExtension<KoDbFcf, KoDbObjectContextInterface>();
    removeExtension<KoDbMLeader, KoDbObjectContextInterface>();
    removeExtension<KoDbObject, KoDbObjectContextInterface>();
}

void removeHyperlinks()
{
    removeExtension<KoDbObject, KoDbEntityHyperlinkPE>();
}

void deleteHatchXrefReactor()
{
    delete koDbResolveHatchXrefObj();
}

// The services object, the shallow-clone filer and the broadcaster of database events.
void releaseEngineObjects()
{
    stopLibraryServices();
    releaseShallowCloneFiler();
    // The registry does not own its entries: the broadcaster is taken out and deleted here.
    if (KoRxDictionary* registry = korxSysRegistry())
        (void)registry->remove(u"KoRxEvent");
    delete KoDbEventImp::koDbEventObj();
    KoDbEventImp::setKoDbEventObj(nullptr);
}

void removeCompositionReactors()
{
    KoDbCompositionManager* manager = kodbCompositionManager();
    (void)manager->unregisterReactor(kodb::attributes::multilineCompositionReactor());
    (void)manager->unregisterReactor(annoScaleCompositionReactor());
    (void)manager->unregisterReactor(spatialFilterCompositionReactor());
    (void)manager->unregisterReactor(tableCompositionReactor());
    (void)manager->unregisterReactor(tableStyleCompositionReactor());
    releaseCompositionManager();
}

} // namespace

void killKoDb()
{
    removeAuditRecreators();
    removeFieldHooks();
    removePropertyCustomizations();
    removeBlockRepresentation();
    removeProtocolReactors();
    removeAlignments();
    clearDynamicBlockCaches();
    deleteObjectContextEventReactor();
    removeGeometricExtensions();
    releaseAnnotationExtensions();
    removeHyperlinks();
    deleteHatchXrefReactor();
    releaseEngineObjects();
    removeCompositionReactors();
    clearStandardCellStyleNames();
    clearObjectTypes();
}

} // namespace kodb
