/*
 * Gathers the run-time classes of this folder and the extensions of KoDb3dSolid into one table,
 * which solidsEntitiesClassTable returns by reference.
 */
#include "solids/entities/entity_classes.h"

#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/procedural_surfaces.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/solid_extensions.h>
#include <kodb/solids/entities/surface.h>

#include "runtime/classes/class_table.h"

namespace kodb {
namespace {

constexpr auto kSolidsEntitiesClasses =
    classList<Numbered<KoDbRegion, 37>, Numbered<KoDb3dSolid, 38>, Numbered<KoDbBody, 39>, KoDbSurface,
              KoDbPlaneSurface, KoDbNurbSurface, KoDbExtrudedSurface, KoDbRevolvedSurface, KoDbSweptSurface,
              KoDbLoftedSurface, KoDbInterferencePE, KoDb3dSolidInterferencePE, KoDb3dSolidEcsPE,
              KoDb3dSolidDynamicUCSPE, KoDb3dSolidSubentXformationPE, KoDb3dSolidPropCustomizationPE>;

// The last class of each row also stands in kSolidsEntitiesClasses above, so a new row needs its
// class looked for there too. Of the classes in the middle, only KoDbInterferencePE is in that
// list.
const ExtensionEntry kSolidsEntitiesExtensions[] = {
    KODB_EXTENSION(KoDb3dSolid, KoDbInterferencePE, KoDb3dSolidInterferencePE),
    KODB_EXTENSION(KoDb3dSolid, KoDbEcsPE, KoDb3dSolidEcsPE),
    KODB_EXTENSION(KoDb3dSolid, KoDbDynamicUCSPE, KoDb3dSolidDynamicUCSPE),
    KODB_EXTENSION(KoDb3dSolid, KoDbSubentXformationPE, KoDb3dSolidSubentXformationPE),
    KODB_EXTENSION(KoDb3dSolid, KoDbPropertyFilterCustomizationPE, KoDb3dSolidPropCustomizationPE),
};

} // namespace

KODB_FOLDER_TABLE(solidsEntitiesClassTable, kSolidsEntitiesClasses, kSolidsEntitiesExtensions)

} // namespace kodb
