#include "database/objects/object_classes.h"

#include "runtime/classes/class_table.h"

#include "database/core/non_persistent_objects.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/hyperlink_services.h"
#include "database/objects/xdata.h"
#include "database/undo/undo_filer.h"

#include <kodb/database/core/database.h>
#include <kodb/database/entities/alignment.h>
#include <kodb/database/entities/annotation_scale_reactor.h>
#include <kodb/database/entities/color_object.h>
#include <kodb/database/entities/complex_color.h>
#include <kodb/database/entities/custom_osnap.h>
#include <kodb/database/entities/ecs_pe.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/match_properties.h>
#include <kodb/database/entities/traits_state.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/id_buffer.h>
#include <kodb/database/ids/id_set.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/draw_hook.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/scene_traits.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/interface/variant.h>

namespace kodb {
namespace {

// Parents come before their children.
const ClassEntry kGraphicsClasses[] = {
    KODB_CLASS(KoGiDrawable),
    KODB_CLASS(KoGiGlyph),
    KODB_CLASS(KoGiContext),
    KODB_CLASS(KoGiCommonDraw),
    KODB_CLASS(KoGiWorldDraw),
    KODB_CLASS(KoGiViewportDraw),
    KODB_CLASS(KoGiViewport),
    KODB_CLASS(KoGiSubEntityTraits),
    KODB_CLASS(KoGiDrawableTraits),
    KODB_CLASS(KoGiNonEntityTraits),
    KODB_CLASS(KoGiGeometry),
    KODB_CLASS(KoGiWorldGeometry),
    KODB_CLASS(KoGiViewportGeometry),
    KODB_CLASS(KoGiWorldGeometry2),
    KODB_CLASS(KoGiViewportGeometry2),
    KODB_CLASS(KoGiVertexData),
    KODB_CLASS(KoGiFaceData),
    KODB_CLASS(KoGiEdgeData),
    KODB_CLASS(KoGiContextualColors),
    KODB_CLASS(KoGiContextualColors2),
    KODB_CLASS(KoGiViewportTraits),
    KODB_CLASS(KoGiViewportTraits2),
    KODB_CLASS(KoGiLightTraits),
    KODB_CLASS(KoGiStandardLightTraits),
    KODB_CLASS(KoGiPointLightTraits),
    KODB_CLASS(KoGiSpotLightTraits),
    KODB_CLASS(KoGiDistantLightTraits),
    KODB_CLASS(KoGiPointLightTraits2),
    KODB_CLASS(KoGiSpotLightTraits2),
    KODB_CLASS(KoGiDistantLightTraits2),
    KODB_CLASS(KoGiWebLightTraits),
    KODB_CLASS(KoGiSolidBackgroundTraits),
    KODB_CLASS(KoGiGradientBackgroundTraits),
    KODB_CLASS(KoGiImageBackgroundTraits),
    KODB_CLASS(KoGiGroundPlaneBackgroundTraits),
    KODB_CLASS(KoGiSkyBackgroundTraits),
    KODB_CLASS(KoGiRenderEnvironmentTraits),
    KODB_CLASS(KoGiRenderSettingsTraits),
    KODB_CLASS(KoGiMentalRayRenderSettingsTraits),
    KODB_CLASS(KoGiMentalRayRenderSettingsTraits2),
    KODB_CLASS(KoGiMentalRayRenderSettingsTraits3),
    KODB_CLASS(KoGiEntityDrawHook),
    KODB_CLASS(KoGiVariant),
    KODB_CLASS(KoGiVariant),
};

const ClassEntry kDatabaseClasses[] = {
    KODB_CLASS(KoDbSubEntityTraits),
    KODB_CLASS(ExplodeSubEntityTraitsImp),
    KODB_CLASS(KoDbObjectReactor),
    KODB_CLASS(KoDbEntityReactor),
    KODB_CLASS(KoDbObjectReactor2),
    KODB_CLASS(KoDbEntityReactor2),
    KODB_CLASS(KoDbChangeInformation),
    KODB_CLASS(KoDbDatabaseReactor),
    KODB_CLASS(KoDbDatabase),
    KODB_CLASS(KoDbObject),
    KODB_CLASS(KoDbEntity),
    KODB_CLASS(KoDbColor),
    KODB_CLASS(KoDbImpNonPersistentObjectsCollection),
    KODB_CLASS(KoDbCustomOsnapInfo),
    KODB_CLASS(KoDbAnnotationScaleReactor),
    KODB_CLASS(KoDbIdBuffer),
    KODB_CLASS(KoDbIdSet),
    KODB_CLASS(KoZoVData),
    KODB_CLASS(KoTransaction),
    KODB_CLASS(KoTransactionReactor),
    KODB_CLASS(KoDbTransactionManager),
    KODB_CLASS(KoDbZsfFiler),
    KODB_CLASS(KoDbZtxFiler),
    KODB_CLASS(KoDbZsfCopyFiler),
    KODB_CLASS(KoDbMemoryZsfFiler),
    KODB_CLASS(KoDbMemoryZsfFilerWithTypeInfo),
    KODB_CLASS(KoDbZsfUndoFiler),
    KODB_CLASS(KoZoVObject),
    KODB_CLASS(KoCmComplexColor),
    KODB_CLASS(KoDbEntityHyperlinkPE),
    KODB_CLASS(KoDbSubHyperlink),
    KODB_CLASS(KoDbEcsPE),
    KODB_CLASS(KoDbEntityEcsPE),
    KODB_CLASS(KoDbSubentXformationPE),
    KODB_CLASS(KoDbPropertyFilterCustomizationPE),
    KODB_CLASS(KoDbMatchProperties),
    KODB_CLASS(KoDbSelectGrip),
    KODB_CLASS(KoDbAlignment),
    KODB_CLASS(KoDbCurveAlignment),
    KODB_CLASS(KoDbEntAlignment),
    KODB_CLASS(KoDbBlockRefAlignment),
    KODB_CLASS(KoDbEvalVariant),
};

const ExtensionEntry kDatabaseExtensions[] = {
    ExtensionEntry{&KoDbObject::desc, &KoDbEntityHyperlinkPE::desc, &newEntityHyperlinkPE},
    KODB_EXTENSION(KoDbEntity, KoDbEcsPE, KoDbEntityEcsPE), KODB_EXTENSION(KoDbEntity, KoDbAlignment, KoDbEntAlignment),
    KODB_EXTENSION(KoDbEntity, KoDbSelectGrip, KoDbSelectGrip),
    // TODO(tables/entity): the table entity carries a select-grip protocol of its own as well.
    // TODO(parametric/dynblocks): block references carry their property-filter customization.
    // TODO(parametric/dynblocks): the entity and block-reference kinds of the select-grip protocol,
    // with their one operation (may a grip of this entity be selected in this viewport), in place of the bare protocol.
    // TODO(solids/entities): solids carry their property-filter customization.
};

} // namespace

KODB_FOLDER_TABLE(graphicsClassTable, kGraphicsClasses)

KODB_FOLDER_TABLE(databaseClassTable, kDatabaseClasses, kDatabaseExtensions)

} // namespace kodb
