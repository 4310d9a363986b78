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

#include "annotation/dimensions/layout/dim_layout.h"

namespace kodb {
namespace {

const ClassEntry kDimensionClasses[] = {
    KODB_CLASS(KoDbDimension),
    KODB_NUMBERED_CLASS(KoDbAlignedDimension, 22),
    KODB_NUMBERED_CLASS(KoDbRotatedDimension, 21),
    KODB_NUMBERED_CLASS(KoDbOrdinateDimension, 20),
    KODB_NUMBERED_CLASS(KoDb3PointAngularDimension, 23),
    KODB_NUMBERED_CLASS(KoDb2LineAngularDimension, 24),
    KODB_NUMBERED_CLASS(KoDbRadialDimension, 25),
    KODB_NUMBERED_CLASS(KoDbDiametricDimension, 26),
    KODB_CLASS(KoDbArcDimension),
    KODB_CLASS(KoDbRadialDimensionLarge),
    KODB_CLASS(KoDbDimensionObjectContextData),
    KODB_CLASS(KoDbAlignedDimensionObjectContextData),
    KODB_CLASS(KoDbAngularDimensionObjectContextData),
    KODB_CLASS(KoDbRadialDimensionObjectContextData),
    KODB_CLASS(KoDbRadialDimensionLargeObjectContextData),
    KODB_CLASS(KoDbDiametricDimensionObjectContextData),
    KODB_CLASS(KoDbOrdinateDimensionObjectContextData),
    KODB_CLASS(KoDbPointRef),
    KODB_CLASS(KoDbOsnapPointRef),
    KODB_CLASS(KoDbDimAssoc),
    KODB_CLASS(KoDbBreakPointRef),
    KODB_CLASS(KoDbBreakData),
    KODB_CLASS(KoDbFieldHookDim),
    KODB_CLASS(KoDbDimLayout),
    KODB_CLASS(KoDbDimAlignedLayout),
    KODB_CLASS(KoDbDimOrdinateLayout),
    KODB_CLASS(KoDbDimRadialLayout),
    KODB_CLASS(KoDbDimRadialLargeLayout),
    KODB_CLASS(KoDbDimDiametricLayout),
    KODB_CLASS(KoDbDim3PointAngularLayout),
    KODB_CLASS(KoDbDimArcLayout),
    KODB_CLASS(KoDbDim2LineAngularLayout),
};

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

KODB_FOLDER_TABLE(dimensionsClassTable, kDimensionClasses, kDimensionExtensions)

} // namespace kodb
