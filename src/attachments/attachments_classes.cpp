/*
 * Lists the run-time classes for geographic data, OLE frames, sections and underlays, and offers
 * the list as one table through attachmentsClassTable().
 */
#include "attachments/attachments_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/attachments/geodata/geo_data.h>
#include <kodb/attachments/ole/ole_frame.h>
#include <kodb/attachments/ole/ole_link_manager.h>
#include <kodb/attachments/sections/section.h>
#include <kodb/attachments/sections/section_manager.h>
#include <kodb/attachments/sections/section_settings.h>
#include <kodb/attachments/underlays/underlay_definition.h>
#include <kodb/attachments/underlays/underlay_reference.h>

namespace kodb {
namespace {

// The order counts, as registration follows it: keep the general underlay classes ahead of their
// Dgn, Zpf and Pdf kinds. The explicit numbers do not follow the position.
constexpr auto kAttachmentsClasses =
    classList<KoDbGeoData, Numbered<KoDbFrame, 75>, Numbered<KoDbOleFrame, 43>, Numbered<KoDbOle2Frame, 74>,
              KoDbOleClienItemReactor, KoDbSectionSettings, KoDbSection, KoDbSectionManager, KoDbUnderlayDefinition,
              KoDbDgnDefinition, KoDbZpfDefinition, KoDbPdfDefinition, KoDbUnderlayReference, KoDbDgnReference,
              KoDbZpfReference, KoDbPdfReference>;

} // namespace

KODB_FOLDER_TABLE(attachmentsClassTable, kAttachmentsClasses)

} // namespace kodb
