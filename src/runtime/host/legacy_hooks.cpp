#include <kodb/geometry/legacy/host_variables.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

void* kodb::legacyHostVariable(const char16_t* name)
{
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    return services ? services->tarnInternalGetvar(name) : nullptr;
}

void kodb::legacyExtrusionChanged()
{
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    TarnInternalServices* internal = services ? services->tarnInternalServices() : nullptr;
    if (internal)
        internal->extrusionChanged();
}
