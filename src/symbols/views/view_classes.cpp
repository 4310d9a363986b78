/*
 * Lists the classes of this folder with their type numbers, and the protocol extension among them,
 * and exposes both as one folder table through `viewsClassTable`.
 */
#include "symbols/views/view_classes.h"

#include <kodb/database/entities/entity.h>
#include <kodb/symbols/views/current_ucs.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "symbols/tables/symbol_table_types.h"

namespace kodb {
namespace {

// A record's number is derived from its table's by `recordTypeOf`, so the two cannot drift apart.
// The last two entries are protocol extensions and carry no number.
constexpr auto kViewClasses =
    classList<Numbered<KoDbAbstractViewTable, kAbstractViewTableType>,
              Numbered<KoDbAbstractViewTableRecord, recordTypeOf(kAbstractViewTableType)>,
              Numbered<KoDbViewTable, kViewTableType>, Numbered<KoDbViewTableRecord, recordTypeOf(kViewTableType)>,
              Numbered<KoDbUCSTable, kUcsTableType>, Numbered<KoDbUCSTableRecord, recordTypeOf(kUcsTableType)>,
              Numbered<KoDbViewportTable, kViewportTableType>,
              Numbered<KoDbViewportTableRecord, recordTypeOf(kViewportTableType)>, Numbered<KoDbVXTable, kVxTableType>,
              Numbered<KoDbVXTableRecord, recordTypeOf(kVxTableType)>, KoDbDynamicUCSPE, KoDbEntityDynamicUCSPE>;

// Ties `KoDbEntityDynamicUCSPE` to `KoDbEntity` under the protocol `KoDbDynamicUCSPE`; both
// extension classes also stand in the list above.
const ExtensionEntry kViewExtensions[] = {
    KODB_EXTENSION(KoDbEntity, KoDbDynamicUCSPE, KoDbEntityDynamicUCSPE),
};

} // namespace

KODB_FOLDER_TABLE(viewsClassTable, kViewClasses, kViewExtensions)

} // namespace kodb
