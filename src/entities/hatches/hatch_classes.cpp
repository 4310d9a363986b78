/*
 * Gathers the hatch classes and the protocol extensions of KoDbHatch in two constant tables, which
 * hatchesClassTable takes together.
 */
#include "entities/hatches/hatch_classes.h"

#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>

namespace kodb {
namespace {

constexpr auto kHatchClasses =
    classList<Numbered<KoDbHatch, 78>, KoDbHatchScaleContextData, KoDbHatchViewContextData, KoDbObjectContextHatchPE>;

// Drawing and evaluation ask KoDbAnnotativeObjectPE::of for a hatch's extension and take null as
// not annotative, so without the first row they would raise no error.
const ExtensionEntry kHatchExtensions[] = {
    KODB_EXTENSION(KoDbHatch, KoDbAnnotativeObjectPE, KoDbAnnoHatchPE),
    KODB_EXTENSION(KoDbHatch, KoDbObjectContextInterface, KoDbObjectContextHatchPE),
    KODB_EXTENSION(KoDbHatch, KoDbPaperOrientationPE, KoDbPaperOrientHatchPE),
};

} // namespace

KODB_FOLDER_TABLE(hatchesClassTable, kHatchClasses, kHatchExtensions)

} // namespace kodb
