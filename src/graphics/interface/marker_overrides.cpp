/*
 * Forwards the push, pop and clear of a marker override to the graphics services of the host
 * application. The services are looked up afresh on each call, so nothing is kept here between
 * calls.
 */
#include <kodb/graphics/interface/marker_overrides.h>

#include <kodb/runtime/host/host_services.h>

namespace {

// Null when there is no host or when the host offers no graphics services; the callers turn both
// cases into eInvalidContext.
KoDbHostGraphicsServices* hostGraphics()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->hostGraphicsServices() : nullptr;
}

} // namespace

Tarn::ErrorStatus kogiPushMarkerOverride(KoGiSubEntityTraits* traits, bool flag, std::int64_t marker)
{
    KoDbHostGraphicsServices* graphics = hostGraphics();
    return graphics ? graphics->pushMarkerOverride(traits, flag, marker) : Tarn::eInvalidContext;
}

Tarn::ErrorStatus kogiPopMarkerOverride(KoGiSubEntityTraits* traits)
{
    KoDbHostGraphicsServices* graphics = hostGraphics();
    return graphics ? graphics->popMarkerOverride(traits) : Tarn::eInvalidContext;
}

Tarn::ErrorStatus kogiClearMarkerOverride(KoGiSubEntityTraits* traits)
{
    KoDbHostGraphicsServices* graphics = hostGraphics();
    return graphics ? graphics->clearMarkerOverride(traits) : Tarn::eInvalidContext;
}
