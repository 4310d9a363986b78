// The sum of the folders' tables. A folder that brings classes adds its table here, in layer order.

#include "engine/class_tables.h"

#include "annotation/dimensions/dimension_classes.h"
#include "annotation/leaders/leader_classes.h"
#include "attachments/attachments_classes.h"
#include "blocks/indexes/index_classes.h"
#include "blocks/records/block_classes.h"
#include "blocks/references/reference_classes.h"
#include "database/objects/object_classes.h"
#include "database/proxies/proxy_classes.h"
#include "entities/curves/curve_classes.h"
#include "entities/hatches/hatch_classes.h"
#include "entities/meshes/meshes_classes.h"
#include "entities/multilines/multiline_classes.h"
#include "entities/planar/planar_classes.h"
#include "entities/polylines/polyline_classes.h"
#include "entities/splines/spline_classes.h"
#include "entities/viewports/viewport_classes.h"
#include "fields/objects/field_classes.h"
#include "fields/values/value_classes.h"
#include "fonts/font_classes.h"
#include "formats/zsf/zsf_classes.h"
#include "objects/layouts/layout_classes.h"
#include "objects/leader_styles/leader_style_classes.h"
#include "objects/materials/material_classes.h"
#include "objects/objects_classes.h"
#include "objects/visual_styles/visual_style_classes.h"
#include "operations/audit/audit_classes.h"
#include "operations/cloning/cloning_classes.h"
#include "operations/composition/composition_classes.h"
#include "parametric/assoc/assoc_classes.h"
#include "parametric/constraints/constraint_classes.h"
#include "parametric/dynblocks/dynblock_classes.h"
#include "parametric/evaluation/evaluation_classes.h"
#include "solids/entities/entity_classes.h"
#include "solids/history/history_classes.h"
#include "solids/modeler/modeler_classes.h"
#include "symbols/dim_styles/dim_style_classes.h"
#include "symbols/layer_states/layer_states_classes.h"
#include "symbols/layers/layer_classes.h"
#include "symbols/linetypes/linetype_classes.h"
#include "symbols/tables/symbol_classes.h"
#include "symbols/text_styles/text_style_classes.h"
#include "symbols/views/view_classes.h"
#include "tables/data/data_table_classes.h"
#include "tables/entity/table_classes.h"
#include "tables/styles/table_style_classes.h"
#include "text/attributes/attribute_classes.h"
#include "text/entities/text_entity_classes.h"
#include "text/markup/markup_classes.h"

namespace kodb {

// The array is a function-local static, set up on the first call and kept until the program ends,
// so the span that is returned stays valid and can be held by a caller. Setting it up inside the
// function also means that the folders' accessors run at that first call, not during the start-up
// of this source file, so the result doesn't hang on the order in which source files initialise
// their globals. It holds addresses, not copies: the accessors return references, and the folders
// still own their tables. A table's place in the list is its place in registration, so moving a
// line changes that order.
std::span<const FolderTable* const> libraryClassTables()
{
    // One table to a line, in layer order.
    // clang-format off
    static const FolderTable* const kTables[] = {
        &runtimeClassTable(),
        &graphicsClassTable(),
        &databaseClassTable(),
        &proxiesClassTable(),
        &fontsClassTable(),
        &objectsClassTable(),
        &visualStylesClassTable(),
        &materialsClassTable(),
        &leaderStylesClassTable(),
        &layoutsClassTable(),
        &symbolsClassTable(),
        &layersClassTable(),
        &linetypesClassTable(),
        &layerStatesClassTable(),
        &textStylesClassTable(),
        &viewsClassTable(),
        &dimStylesClassTable(),
        &blockRecordsClassTable(),
        &blockReferencesClassTable(),
        &blockIndexesClassTable(),
        &curvesClassTable(),
        &splinesClassTable(),
        &planarClassTable(),
        &polylinesClassTable(),
        &meshesClassTable(),
        &multilinesClassTable(),
        &viewportsClassTable(),
        &hatchesClassTable(),
        &textEntitiesClassTable(),
        &textAttributesClassTable(),
        &textMarkupClassTable(),
        &fieldsClassTable(),
        &fieldObjectsClassTable(),
        &dimensionsClassTable(),
        &leadersClassTable(),
        &tableStylesClassTable(),
        &tableDataClassTable(),
        &tableEntityClassTable(),
        &solidsModelerClassTable(),
        &solidsEntitiesClassTable(),
        &solidsHistoryClassTable(),
        &evaluationClassTable(),
        &dynblocksClassTable(),
        &assocClassTable(),
        &constraintClassTable(),
        &attachmentsClassTable(),
        &auditClassTable(),
        &cloningClassTable(),
        &compositionClassTable(),
        &zsfClassTable(),
    };
    // clang-format on
    return kTables;
}

} // namespace kodb
