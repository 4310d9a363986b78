/*
 * Gathers the dimension entities, their per-scale data, protocol extensions, point references,
 * break data and layouts into one table that other code reaches through a single function. The
 * class list names what belongs to the table, and the extension list ties entity classes to the
 * objects that answer a protocol for them. Both lists are constant data private to this source, so
 * a new dimension kind is added by editing them.
 */
#include "annotation/dimensions/dimension_classes.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>

#include "annotation/dimensions/layout/arc_length_layout.h"
#include "annotation/dimensions/layout/ordinate_layout.h"
#include "annotation/dimensions/layout/radial_layout.h"
#include "annotation/dimensions/layout/two_line_layout.h"

namespace kodb {
namespace {

// The numbers 20 to 26 are each used once and don't follow the list order: the aligned kind has 22
// and the rotated kind 21. The arc and large radial kinds are listed without a number.
constexpr auto kDimensionClasses = classList<
    KoDbDimension, Numbered<KoDbAlignedDimension, 22>, Numbered<KoDbRotatedDimension, 21>,
    Numbered<KoDbOrdinateDimension, 20>, Numbered<KoDb3PointAngularDimension, 23>,
    Numbered<KoDb2LineAngularDimension, 24>, Numbered<KoDbRadialDimension, 25>, Numbered<KoDbDiametricDimension, 26>,
    KoDbArcDimension, KoDbRadialDimensionLarge, KoDbDimensionObjectContextData, KoDbAlignedDimensionObjectContextData,
    KoDbAngularDimensionObjectContextData, KoDbRadialDimensionObjectContextData,
    KoDbRadialDimensionLargeObjectContextData, KoDbDiametricDimensionObjectContextData,
    KoDbOrdinateDimensionObjectContextData, KoDbObjectContextDimPE, KoDbObjectContextAlDimPE, KoDbObjectContextAngDimPE,
    KoDbObjectContextRaDimPE, KoDbObjectContextRaDimLrgPE, KoDbObjectContextDmDimPE, KoDbObjectContextOrdDimPE,
    KoDbPointRef, KoDbOsnapPointRef, KoDbDimAssoc, KoDbBreakPointRef, KoDbBreakData, KoDbFieldHookDim, KoDbDimLayout,
    KoDbDimAlignedLayout, KoDbDimOrdinateLayout, KoDbDimRadialLayout, KoDbDimRadialLargeLayout, KoDbDimDiametricLayout,
    KoDbDim3PointAngularLayout, KoDbDimArcLayout, KoDbDim2LineAngularLayout>;

// Each entry gives the entity class, the protocol, then the implementing class. Kinds can share an
// implementation: aligned and rotated use one, the two angular kinds and the arc another. The
// annotative and field entries name the base only; the field hook casts its object to
// KoDbDimension, so it needs nothing specific to a kind.
const ExtensionEntry kDimensionExtensions[] = {
    KODB_EXTENSION(KoDbDimension, KoDbAnnotativeObjectPE, KoDbAnnoEntityPE),
    KODB_EXTENSION(KoDbDimension, KoDbObjectContextInterface, KoDbObjectContextDimPE),
    KODB_EXTENSION(KoDbAlignedDimension, KoDbObjectContextInterface, KoDbObjectContextAlDimPE),
    KODB_EXTENSION(KoDbRotatedDimension, KoDbObjectContextInterface, KoDbObjectContextAlDimPE),
    KODB_EXTENSION(KoDb2LineAngularDimension, KoDbObjectContextInterface, KoDbObjectContextAngDimPE),
    KODB_EXTENSION(KoDb3PointAngularDimension, KoDbObjectContextInterface, KoDbObjectContextAngDimPE),
    KODB_EXTENSION(KoDbArcDimension, KoDbObjectContextInterface, KoDbObjectContextAngDimPE),
    KODB_EXTENSION(KoDbRadialDimension, KoDbObjectContextInterface, KoDbObjectContextRaDimPE),
    KODB_EXTENSION(KoDbRadialDimensionLarge, KoDbObjectContextInterface, KoDbObjectContextRaDimLrgPE),
    KODB_EXTENSION(KoDbDiametricDimension, KoDbObjectContextInterface, KoDbObjectContextDmDimPE),
    KODB_EXTENSION(KoDbOrdinateDimension, KoDbObjectContextInterface, KoDbObjectContextOrdDimPE),
    KODB_EXTENSION(KoDbDimension, KoDbFieldHook, KoDbFieldHookDim),
};

} // namespace

// Stands outside the unnamed namespace but inside kodb, so that the function it defines is the one
// the header declares.
KODB_FOLDER_TABLE(dimensionsClassTable, kDimensionClasses, kDimensionExtensions)

} // namespace kodb
