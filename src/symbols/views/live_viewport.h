#pragma once

// The host's window that shows a tiled viewport record. The record knows the window only by pointer; what it reads
// and writes of it is defined with the window's class.

#include <cstdint>

class KoCmColor;
class KoDbGlobals;
class KoDbObjectId;
class KoViewport;

namespace kodb {

/// The host's window that shows the tiled viewport record of an id, through the mapping that the host's internal
/// services hand out; null when the host has no such mapping or shows the record nowhere.
KoViewport* liveViewportOf(const KoDbObjectId& record);

/// The current viewport window of a document's globals (the working globals for null), or null.
const KoViewport* currentViewportWindow(const KoDbGlobals* globals);

/// The viewport number and the view height that a window shows.
std::int16_t windowViewportNumber(const KoViewport& window);
double windowViewHeight(const KoViewport& window);

/// The lighting of a window, which a tiled viewport record keeps in step with its own.
void setWindowDefaultLightingOn(KoViewport& window, bool on);
void setWindowDefaultLightingType(KoViewport& window, std::int32_t type);
void setWindowBrightness(KoViewport& window, double brightness);
void setWindowContrast(KoViewport& window, double contrast);
void setWindowAmbientLightColor(KoViewport& window, const KoCmColor& color);

} // namespace kodb
