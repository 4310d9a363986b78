// What a tiled viewport record reads and writes of the host's window that shows it.

#include <kodb/database/core/globals.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "symbols/views/live_viewport.h"

namespace kodb {

// Without globals from the caller the host's current ones are used. No host, or a host without
// internal services, gives null, so a caller has to be ready for having no window.
const KoViewport* currentViewportWindow(const KoDbGlobals* globals)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!internal)
        return nullptr;
    return internal->koGetDocsCurVP(globals ? globals : kodbCurrentGlobals(host));
}

std::int16_t windowViewportNumber(const KoViewport& window)
{
    return window.number;
}

double windowViewHeight(const KoViewport& window)
{
    return window.viewHeight;
}

void setWindowDefaultLightingOn(KoViewport& window, bool on)
{
    // The window keeps this switch as a number, 1 for on and 0 for off. Like the setters after it,
    // this one writes straight into the window and tells the host nothing.
    window.defaultLightingOn = on ? 1 : 0;
}

void setWindowDefaultLightingType(KoViewport& window, std::int32_t type)
{
    window.defaultLightingType = type;
}

void setWindowBrightness(KoViewport& window, double brightness)
{
    window.brightness = brightness;
}

void setWindowContrast(KoViewport& window, double contrast)
{
    window.contrast = contrast;
}

void setWindowAmbientLightColor(KoViewport& window, const KoCmColor& color)
{
    window.ambientLightColor = color;
}

} // namespace kodb
