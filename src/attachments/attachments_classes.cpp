#include "attachments/attachments_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/attachments/geodata/geo_data.h>

namespace kodb {
namespace {

constexpr auto kAttachmentsClasses = classList<KoDbGeoData>;

} // namespace

KODB_FOLDER_TABLE(attachmentsClassTable, kAttachmentsClasses)

} // namespace kodb
