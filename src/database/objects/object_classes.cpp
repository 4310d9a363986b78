/*
 * Lists the run-time classes of the graphics interface and of the database object model at compile
 * time, and turns each list into a folder table that registration can walk. The database table
 * also carries the protocol extensions that are attached to its classes. Order matters within a
 * list and between the two: KoDbObject has KoGiDrawable as its parent, and that class stands in
 * the graphics list, so the graphics table has to be registered before the database one.
 */
#include "database/objects/object_classes.h"

#include "runtime/classes/class_table.h"

#include "database/core/non_persistent/non_persistent_objects.h"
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
#include <kodb/database/objects/automation_reactors.h>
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
constexpr auto kGraphicsClasses =
    classList<KoGiDrawable, KoGiGlyph, KoGiContext, KoGiCommonDraw, KoGiWorldDraw, KoGiViewportDraw, KoGiViewport,
              KoGiSubEntityTraits, KoGiDrawableTraits, KoGiNonEntityTraits, KoGiGeometry, KoGiWorldGeometry,
              KoGiViewportGeometry, KoGiWorldGeometry2, KoGiViewportGeometry2, KoGiVertexData, KoGiFaceData,
              KoGiEdgeData, KoGiContextualColors, KoGiContextualColors2, KoGiViewportTraits, KoGiViewportTraits2,
              KoGiLightTraits, KoGiStandardLightTraits, KoGiPointLightTraits, KoGiSpotLightTraits,
              KoGiDistantLightTraits, KoGiPointLightTraits2, KoGiSpotLightTraits2, KoGiDistantLightTraits2,
              KoGiWebLightTraits, KoGiSolidBackgroundTraits, KoGiGradientBackgroundTraits, KoGiImageBackgroundTraits,
              KoGiGroundPlaneBackgroundTraits, KoGiSkyBackgroundTraits, KoGiRenderEnvironmentTraits,
              KoGiRenderSettingsTraits, KoGiMentalRayRenderSettingsTraits, KoGiMentalRayRenderSettingsTraits2,
              KoGiMentalRayRenderSettingsTraits3, KoGiEntityDrawHook, KoGiVariant, KoGiVariant>;

// A new class goes in after its parent, not at the end of a group by name: KoDbObject stands
// before KoDbEntity, for example. The classes that the extensions below refer to must be listed
// here too, as KoDbEcsPE and KoDbEntityEcsPE are.
constexpr auto kDatabaseClasses =
    classList<KoDbSubEntityTraits, ExplodeSubEntityTraitsImp, KoDbObjectReactor, KoDbEntityReactor, KoDbObjectReactor2,
              KoDbEntityReactor2, KoDbChangeInformation, KoDbDatabaseReactor, KoDbAutomationReactor,
              KoDbAutomationSubEntReactor, KoDbAutomationDatabaseReactor, KoDbDatabase, KoDbObject, KoDbEntity,
              KoDbColor, KoDbImpNonPersistentObjectsCollection, KoDbCustomOsnapInfo, KoDbAnnotationScaleReactor,
              KoDbIdBuffer, KoDbIdSet, KoZoVData, KoTransaction, KoTransactionReactor, KoDbTransactionManager,
              KoDbZsfFiler, KoDbZtxFiler, KoDbZsfCopyFiler, KoDbMemoryZsfFiler, KoDbMemoryZsfFilerWithTypeInfo,
              KoDbZsfUndoFiler, KoZoVObject, KoCmComplexColor, KoDbEntityHyperlinkPE, KoDbSubHyperlink, KoDbEcsPE,
              KoDbEntityEcsPE, KoDbSubentXformationPE, KoDbPropertyFilterCustomizationPE, KoDbMatchProperties,
              KoDbSelectGrip, KoDbAlignment, KoDbCurveAlignment, KoDbEntAlignment, KoDbBlockRefAlignment,
              KoDbEvalVariant>;

// An entry names the class that is extended, the protocol it gains and what supplies the
// protocol's object. With KoDbEntity, KoDbEcsPE and KoDbEntityEcsPE, an entity asked for KoDbEcsPE
// is served by a KoDbEntityEcsPE. The hyperlink entry is written out because its object comes from
// a function, newEntityHyperlinkPE, and not from a class named to the macro. It holds the
// addresses of the desc functions and not their results, so building the array needs no class to
// be registered yet.
const ExtensionEntry kDatabaseExtensions[] = {
    ExtensionEntry{&KoDbObject::desc, &KoDbEntityHyperlinkPE::desc, &newEntityHyperlinkPE},
    KODB_EXTENSION(KoDbEntity, KoDbEcsPE, KoDbEntityEcsPE), KODB_EXTENSION(KoDbEntity, KoDbAlignment, KoDbEntAlignment),
    // Block references carry their property-filter customization, and entities their select-grip protocol, attached
    // by the dynamic blocks' folder table.
};

} // namespace

// The tables stand outside the unnamed namespace because the header declares their functions for
// other code, while the lists they are built from stay private to this one. The graphics classes
// have no extensions, so their table is given the class list alone.
KODB_FOLDER_TABLE(graphicsClassTable, kGraphicsClasses)

KODB_FOLDER_TABLE(databaseClassTable, kDatabaseClasses, kDatabaseExtensions)

} // namespace kodb
