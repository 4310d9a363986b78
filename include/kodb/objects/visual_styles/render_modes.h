#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// Views of older releases say how they are shown by a render mode (0 2-D wireframe, 1 3-D wireframe, 2 hidden,
/// 3 flat, 4 Gouraud, 5 flat with edges, 6 Gouraud with edges); newer ones name a visual style. These translate.
class KoViewport;

namespace ShareDB {

/// The visual style that shows what the render mode showed: a predefined one, or for modes 1 and 2 an anonymous
/// style (type custom, key "*") built from the database's display variables. eInvalidInput for a null database or
/// a mode outside 0 to 6; eKeyNotFound when the dictionary lacks the predefined style.
KODB_API Tarn::ErrorStatus mapRenderModeToVisualStyle(std::int32_t mode, KoDbDatabase* db, KoDbObjectId& visualStyleId);
/// The render mode that comes closest to the visual style; eInvalidInput for a null database or a style that does
/// not open.
KODB_API Tarn::ErrorStatus mapVisualStyleToRenderMode(KoDbObjectId visualStyleId, KoDbDatabase* db, std::int32_t& mode);
/// Whether a viewport or page set-up with the shade-plot setting plots as raster: rendered (3) and render presets (5)
/// always, wireframe (1) and hidden (2) never; a visual style (4) by the style styleId, as displayed (0) when the
/// current viewport is rendered, else by its style otherStyleId. A style that does not open, or is of type 4,
/// plots as vectors; so do plain faces with edges that a vector plot can draw.
KODB_API bool plotAsRaster(std::int16_t shadePlot, bool rendered, KoDbObjectId styleId, KoDbObjectId otherStyleId);
/// Whether the shade-plot setting plots with hidden lines: not without a database or a viewport record (null: the
/// host's current one), nor when it plots as raster. The visual style (styleId for a non-zero setting, else
/// otherStyleId) decides: the hidden type does; a custom style does with edges other than isolines when its obscured
/// edges differ from the database's OBSCOLOR or OBSLTYPE is not 1, or, without obscured edges, when its faces take
/// the background colour and its edges are facet edges.
KODB_API bool plotHidden(std::int16_t shadePlot, KoDbObjectId styleId, KoDbObjectId otherStyleId,
                         const KoDbDatabase* db, const KoViewport* viewport);

} // namespace ShareDB
