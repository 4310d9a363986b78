// The classes of the runtime that the engine registers, beside the class system's own.

#include "runtime/classes/class_table.h"

#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_app_registry.h>

namespace kodb {
namespace {

constexpr auto kClasses = classList<TarnAppRegistry, TarnAppInfo, TarnAppInfo2, KoDbHostApplicationServices,
                                    KoDbHostApplicationServiceRestrictions>;

} // namespace

KODB_FOLDER_TABLE(runtimeClassTable, kClasses)

} // namespace kodb
