#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <vector>

class Darray;
class KoDbEntity;
class KoDbRegion;
class KoDbSection;
class KoDbSectionSettings;
class KoGePlane;

namespace kodb::section {

/// The fill hatch of a cut face, from the fill settings of the current type (of the live type when forceLive is
/// set), in the given plane or the region's own. Nothing when the fill's hatch is not visible; eInvalidInput for
/// a face without loops, eHatchTooDense past 1,000,000 estimated lines.
Tarn::ErrorStatus makeSectionFillHatch(const KoDbRegion& region, const KoDbSectionSettings& settings,
                                       const KoGePlane* plane, bool forceLive, KoArray<KoDbEntity*>& fill);
/// Gives the entities the properties of a geometry kind of the section's current type (2D or 3D, else
/// eInvalidInput); a file destination keeps their layer and linetype.
Tarn::ErrorStatus applySectionSettings(KoArray<KoDbEntity*>& entities, const KoDbSection* section,
                                       std::int32_t geometry);

/// The section as the live display cuts with it, in the coordinates of the body.
struct LiveCut
{
    std::vector<KoGePoint3d> vertices;
    KoGeVector3d vertical;
    KoGeVector3d normal;
    KoGeVector3d viewing;
    std::int32_t state = 1;
    double top = 0.0;
    double bottom = 0.0;
    bool foreground = false;
};
/// The faces of the body on the section (cut as a 3D section), and the split of a copy of the body into the part
/// behind and the part in front. The split's status comes back: eOk, eEmbeddedIntersections (wholly behind: back
/// holds the whole body), eNoIntersections (wholly in front, no parts) or a failure. A failure of the cut other
/// than a miss is returned, with nothing made.
Tarn::ErrorStatus cutForDisplay(BODY* body, const LiveCut& cut, std::vector<BODY*>& faces, BODY*& back, BODY*& front,
                                Tarn::ErrorStatus& split);
/// The parameters of the nudge that keeps a fill hatch off the face it fills.
struct Nudge
{
    double diagonal = 0.0;
    std::int32_t state = 1;
    KoGeVector3d vertical;
    KoGeVector3d viewing;
    bool kept = false;
    KoGePoint3d first;
    KoGePoint3d thirdLast;
    KoGePoint3d secondLast;
    KoGePoint3d last;
    KoGeVector3d firstDirection;
    KoGeVector3d lastDirection;
};

/// The elevation of a fill hatch moved a little off the face that it fills, so that the two do not fight for depth.
double nudgedElevation(double elevation, const KoGeVector3d& normal, const Nudge& nudge);
/// The planes of the jogs of the section line (segments along the viewing direction): through the jog's start,
/// spanned by its direction and the vertical. eInvalidInput for a section of two vertices or fewer.
Tarn::ErrorStatus getDivisionPlanes(const KoDbSection* section, std::vector<KoGePlane>& planes);
/// The bodies seen against the viewing direction and flattened onto the section plane with hidden lines: the
/// visible curves when visible is set, the hidden ones when hidden is set, appended to results. Division mode 1
/// drops visible curves that lie in a division plane, mode 2 hidden ones. The modeler's status is returned.
Tarn::ErrorStatus flattenBodies(const KoDbSection& section, Darray& bodies, bool visible, bool hidden,
                                KoArray<KoDbEntity*>& results, int divisionMode);
/// The same for the bodies of solids, regions, bodies and surfaces.
Tarn::ErrorStatus flattenEntities(const KoDbSection* section, const KoArray<KoDbEntity*>& entities, bool visible,
                                  bool hidden, KoArray<KoDbEntity*>& results, int divisionMode);
/// The curves of a region's boundary, which the caller owns; eOutOfMemory when they find no room, those appended
/// so far left in the list.
Tarn::ErrorStatus boundaryCurves(const KoDbEntity& region, KoArray<KoDbEntity*>& curves);

} // namespace kodb::section
