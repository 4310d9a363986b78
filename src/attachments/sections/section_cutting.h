#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <vector>

#include "solids/modeler/cutting_bodies.h"

namespace kodb {

/// The flags of the cutting along a section line.
enum SectionCutFlag : std::uint32_t {
    /// Keep the body minus the cutting body as the rest.
    kSectionKeepRest = 1,
    /// Extend the line at both ends and close it on the side of the side vector (an open section line).
    kSectionExtendEnds = 2,
    /// The cutting body reaches from offset below the line to depth above it (a volume section); in the box test
    /// a body beyond the top or bottom level lies in front.
    kSectionHeights = 4,
};

/// Replaces the body by its part inside the cutting body that the section line makes (extruded along the
/// direction); with kSectionKeepRest the rest of it comes back as rest (null when nothing is left). eInvalidInput
/// without a body or for fewer than two points; eNoIntersections when the line misses the body (which is then
/// unchanged), eEmbeddedIntersections when the body lies wholly behind it; else a modeler's failure, the body as
/// it was.
Tarn::ErrorStatus cutBodyAlongSectionLine(const std::vector<KoGePoint3d>& line, const KoGeVector3d& direction,
                                          const KoGeVector3d& side, double depth, double offset, std::uint32_t flags,
                                          BODY*& body, BODY*& rest);
/// The same on a copy of the body, which is left untouched.
Tarn::ErrorStatus cutCopyOfBodyAlongSectionLine(const std::vector<KoGePoint3d>& line, const KoGeVector3d& direction,
                                                const KoGeVector3d& side, double depth, double offset,
                                                std::uint32_t flags, BODY* body, BODY*& copy, BODY*& rest);

} // namespace kodb
