#pragma once

#include <kodb/geometry/legacy/legacy_state.h>

#include <cstdint>

class KoGeMatrix3d;
class KoGePoint3d;
class KoGeVector3d;

// The legacy layer's coordinate systems: world; the user coordinate system (UCS) of the current space; and the
// local system, the arbitrary-axis system of the UCS normal, in which objects drawn in the UCS plane lie. The
// matrices between them live in the working state and are recomputed by estcs1 whenever the UCS changes.

namespace kodb {

/// Makes the plane the UCS of the state and recomputes its matrices, keeping the space's point fixed in the
/// world and its angle fixed against the UCS. A host hook stored under "estcs" replaces the recomputation.
KODB_API void setLegacyCoordinateSystem(LegacyGeometryState& state, const LegacyUcsPlane& plane);

/// Checks the axes of a UCS record against the global tolerance: 0 when they are sound, 1 when the X axis is not
/// of unit length, 2 when the Y axis is not, 3 when they are not perpendicular (a later finding wins). With
/// repair, a zero axis becomes its world axis and another is normalized, and then a Y axis across X becomes the
/// unit vector of (X x Y) x X, or some vector perpendicular to X when that is zero.
KODB_API int validateUcsPlaneAxes(LegacyUcsPlane& plane, bool repair);

} // namespace kodb

/// Recomputes the four matrices of the working state from its UCS record.
KODB_API void estcs1();
/// Carry the space's point and angle over a change of coordinate system (null: the working state).
KODB_API void savecpvars(kodb::LegacyGeometryState* state);
KODB_API void rstrcpvars(kodb::LegacyGeometryState* state);

/// Points (input, output; the two may be one array) between world (w), UCS (u) and local (l) coordinates.
KODB_API void cvwtu(const double in[3], double out[3]);
KODB_API void cvutw(const double in[3], double out[3]);
KODB_API void cvutl(const double in[3], double out[3]);
KODB_API void cvltw(const double in[3], double out[3]);
KODB_API void cvwtl(const double in[3], double out[3]);
KODB_API void cvltu(const double in[3], double out[3]);
/// The same for directions.
KODB_API void cvwtuv(const double in[3], double out[3]);
KODB_API void cvutwv(const double in[3], double out[3]);
KODB_API void cvutlv(const double in[3], double out[3]);
KODB_API void cvltwv(const double in[3], double out[3]);
KODB_API void cvwtlv(const double in[3], double out[3]);
KODB_API void cvltuv(const double in[3], double out[3]);

/// Sets the extrusion of the object being drawn from its thickness (either zero clears it).
KODB_API void getextrudir(double thickness);
/// The same with the thickness of the host's current entity (TarnInternalServices::currentEntity); nothing happens
/// when the host has none or it cannot be opened for read. Defined with the entities.
KODB_API void getextrudir();
/// The current text position.
KODB_API void getfontcurpos(double out[3]);

/// World to entity and entity to world coordinates of a normal, by the arbitrary-axis rule.
KODB_API void kodbW2EMatrix(KoGeVector3d normal, KoGeMatrix3d& matrix);
KODB_API void kodbE2WMatrix(KoGeVector3d normal, KoGeMatrix3d& matrix);
KODB_API void ecs2wcs(const KoGeVector3d& normal, KoGePoint3d& point);
KODB_API void wcs2ecs(const KoGeVector3d& normal, KoGePoint3d& point);

/// Conversions between world, entity (of a normal) and user coordinates; each returns true. out may be p.
KODB_API bool kodbEcs2Wcs(const double p[3], double out[3], const double normal[3], bool isVector);
KODB_API bool kodbWcs2Ecs(const double p[3], double out[3], const double normal[3], bool isVector);
KODB_API bool kodbEcs2Ucs(const double p[3], double out[3], const double normal[3], bool isVector);
KODB_API bool kodbUcs2Ecs(const double p[3], double out[3], const double normal[3], bool isVector);
KODB_API bool kodbUcs2Wcs(const double p[3], double out[3], bool isVector);
KODB_API bool kodbWcs2Ucs(const double p[3], double out[3], bool isVector);

/// A coordinate system named to the procedural interface: type kRbufCode with a code (0 world, 1 the current
/// UCS), or type kRbufDirection with the extrusion direction of an entity coordinate system.
struct rbuf
{
    std::int32_t type;
    union
    {
        std::int16_t code;
        double direction[3];
    } value;
};
inline constexpr std::int32_t kRbufCode = 3;
inline constexpr std::int32_t kRbufDirection = 9;

/// result = (x + distance·cos angle, y + distance·sin angle, z).
KODB_API void koutPolar(const double point[3], double angle, double distance, double result[3]);
KODB_API double koutDistance(const double a[3], const double b[3]);
/// The angle of from → to in the XY plane, in [0, 2π).
KODB_API double koutAngle(const double from[3], const double to[3]);
KODB_API double koutAngle(const KoGePoint3d& from, const KoGePoint3d& to);
/// A point, or with displacement a direction, from one system to another: 0, or -1 for a descriptor of another
/// type or code.
KODB_API int g_trans(const double point[3], const rbuf* from, const rbuf* to, int displacement, double result[3]);
/// The 4-by-4 matrix from one coded system to another: 0, or -1 for another code.
KODB_API int g_mat_fcs_tcs(int fromCode, int toCode, double matrix[4][4]);
/// The matrix from the UCS to the entity system of a normal given in UCS coordinates.
KODB_API void g_mat_ucs_ecs(double matrix[4][4], const double normal[3]);
/// A point of the entity system of the normal into the UCS, in place.
KODB_API void c3atu(double* x, double* y, double* z, const double normal[3]);
/// The UCS's unit axes and origin in world coordinates as columns; and the world's in UCS coordinates.
KODB_API void getUcsToWcsMatrix(double matrix[4][4]);
KODB_API void getWcsToUcsMatrix(double matrix[4][4]);
