#include "annotation/dimensions/dimension_classes.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>

namespace kodb {
namespace {

const ClassEntry kDimensionClasses[] = {
    KODB_CLASS(KoDbDimension),
    KODB_NUMBERED_CLASS(KoDbAlignedDimension, 22),
    KODB_NUMBERED_CLASS(KoDbRotatedDimension, 21),
    KODB_CLASS(KoDbDimensionObjectContextData),
    KODB_CLASS(KoDbAlignedDimensionObjectContextData),
};

const ExtensionEntry kDimensionExtensions[] = {
    KODB_EXTENSION(KoDbDimension, KoDbAnnotativeObjectPE, KoDbAnnoEntityPE),
    KODB_EXTENSION(KoDbDimension, KoDbObjectContextInterface, KoDbObjectContextDimensionPE),
};

} // namespace

const FolderTable& dimensionsClassTable()
{
    static const FolderTable table{kDimensionClasses, kDimensionExtensions};
    return table;
}

} // namespace kodb
