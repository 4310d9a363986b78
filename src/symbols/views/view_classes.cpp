#include "symbols/views/view_classes.h"

#include <kodb/database/entities/entity.h>
#include <kodb/symbols/views/current_ucs.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

namespace kodb {
namespace {

const ClassEntry kViewClasses[] = {
    KODB_NUMBERED_CLASS(KoDbAbstractViewTable, 58),
    KODB_NUMBERED_CLASS(KoDbAbstractViewTableRecord, 59),
    KODB_NUMBERED_CLASS(KoDbViewTable, 60),
    KODB_NUMBERED_CLASS(KoDbViewTableRecord, 61),
    KODB_NUMBERED_CLASS(KoDbUCSTable, 62),
    KODB_NUMBERED_CLASS(KoDbUCSTableRecord, 63),
    KODB_NUMBERED_CLASS(KoDbViewportTable, 64),
    KODB_NUMBERED_CLASS(KoDbViewportTableRecord, 65),
    KODB_NUMBERED_CLASS(KoDbVXTable, 70),
    KODB_NUMBERED_CLASS(KoDbVXTableRecord, 71),
    KODB_CLASS(KoDbDynamicUCSPE),
    KODB_CLASS(KoDbEntityDynamicUCSPE),
};

// TODO(solids/entities): the solids' own protocol, KoDb3dSolidDynamicUCSPE, attached to KoDb3dSolid.
const ExtensionEntry kViewExtensions[] = {
    KODB_EXTENSION(KoDbEntity, KoDbDynamicUCSPE, KoDbEntityDynamicUCSPE),
};

} // namespace

KODB_FOLDER_TABLE(viewsClassTable, kViewClasses, kViewExtensions)

} // namespace kodb
