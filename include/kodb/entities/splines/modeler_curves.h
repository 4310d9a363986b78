#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoGePoint3d;

namespace kodb {

// A curve of a spline, ellipse or helix lives in one of two forms, which the flag modeler chooses: set, an entity
// of the solid modeler; clear, a curve of the geometry library.

/// The highest curve order that the form takes: the modeler's (0 while no modeler is loaded), or 26.
KODB_API std::int32_t modelerGetMaxOrder(bool modeler);
/// A new straight edge between two points in the modeler's form, the flag going to the modeler; null when the
/// modeler makes none or is not loaded, and always null in the geometry library's form.
KODB_API ENTITY* modelerCreateLineSegment(bool modeler, const KoGePoint3d& start, const KoGePoint3d& end,
                                          std::int32_t flag);
/// Deletes a curve of either form, such as an edge that modelerCreateLineSegment made: the modeler's answer, or
/// eOk. Null deletes nothing (eOk).
KODB_API Tarn::ErrorStatus modelerDeleteEntity(ENTITY* curve, bool modeler);

} // namespace kodb
