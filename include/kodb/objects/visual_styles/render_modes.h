#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// Views of older releases say how they are shown by a render mode (0 2-D wireframe, 1 3-D wireframe, 2 hidden,
/// 3 flat, 4 Gouraud, 5 flat with edges, 6 Gouraud with edges); newer ones name a visual style. These translate.
namespace ShareDB {

/// The visual style that shows what the render mode showed: a predefined one, or for modes 1 and 2 an anonymous
/// style (type custom, key "*") built from the database's display variables. eInvalidInput for a null database or
/// a mode outside 0 to 6; eKeyNotFound when the dictionary lacks the predefined style.
KODB_API Tarn::ErrorStatus mapRenderModeToVisualStyle(std::int32_t mode, KoDbDatabase* db, KoDbObjectId& visualStyleId);
/// The render mode that comes closest to the visual style; eInvalidInput for a null database or a style that does
/// not open.
KODB_API Tarn::ErrorStatus mapVisualStyleToRenderMode(KoDbObjectId visualStyleId, KoDbDatabase* db, std::int32_t& mode);

} // namespace ShareDB
