// The classes of the runtime that the engine registers, beside the class system's own.

#include "runtime/classes/class_table.h"

#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_app_registry.h>

namespace kodb {
namespace {

const ClassEntry kClasses[] = {
    KODB_CLASS(TarnAppRegistry),
    KODB_CLASS(TarnAppInfo),
    KODB_CLASS(TarnAppInfo2),
    KODB_CLASS(KoDbHostApplicationServices),
    KODB_CLASS(KoDbHostApplicationServiceRestrictions),
};

} // namespace

KODB_FOLDER_TABLE(runtimeClassTable, kClasses)

} // namespace kodb
