#include "symbols/views/view_classes.h"

#include <kodb/database/entities/entity.h>
#include <kodb/symbols/views/current_ucs.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

namespace kodb {
namespace {

constexpr auto kViewClasses =
    classList<Numbered<KoDbAbstractViewTable, 58>, Numbered<KoDbAbstractViewTableRecord, 59>,
              Numbered<KoDbViewTable, 60>, Numbered<KoDbViewTableRecord, 61>, Numbered<KoDbUCSTable, 62>,
              Numbered<KoDbUCSTableRecord, 63>, Numbered<KoDbViewportTable, 64>, Numbered<KoDbViewportTableRecord, 65>,
              Numbered<KoDbVXTable, 70>, Numbered<KoDbVXTableRecord, 71>, KoDbDynamicUCSPE, KoDbEntityDynamicUCSPE>;

// TODO(solids/entities): the solids' own protocol, KoDb3dSolidDynamicUCSPE, attached to KoDb3dSolid.
const ExtensionEntry kViewExtensions[] = {
    KODB_EXTENSION(KoDbEntity, KoDbDynamicUCSPE, KoDbEntityDynamicUCSPE),
};

} // namespace

KODB_FOLDER_TABLE(viewsClassTable, kViewClasses, kViewExtensions)

} // namespace kodb
