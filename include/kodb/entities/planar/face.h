#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/arrays.h>

class KoDbImpFace;
class KoGePlane;

namespace kodb::platform {
struct Guid;
}

/// A three- or four-sided face in space: four vertices in world coordinates (a triangle repeats its third vertex as
/// the fourth) and a visibility per edge, edge i joining vertex i and vertex i + 1 (mod 4), so that faces can form
/// a larger surface with their shared edges hidden. The drawing's SPLFRAME shows hidden edges.
///
/// What it adds to the promises of the entity:
/// - `getPlane`: eNotApplicable.
/// - `transformBy`: A mirror reverses the vertex order, the edge visibilities following, so that the face keeps its
/// side.
/// - `getGripPoints`: The four vertices.
/// - `moveGripPointsAt`: eInvalidInput for an index outside 0 to 3, moving nothing.
/// - `getOsnapPoints`: End, middle, perpendicular and nearest of the visible edges (all edges with SPLFRAME on);
/// each point once. eNoDatabase without any database.
/// - `intersectWith`: Each edge as a line, visible or not, never extended; each point once.
/// - `explode`: eNotApplicable.
class KODB_API KoDbFace : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbFace);

public:
    KoDbFace();
    /// An edge whose flag is false is made invisible.
    KoDbFace(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3, bool e0 = true,
             bool e1 = true, bool e2 = true, bool e3 = true);
    KoDbFace(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2, bool e0 = true, bool e1 = true,
             bool e2 = true, bool e3 = true);
    ~KoDbFace() override;

    /// eInvalidIndex outside 0 to 3.
    Tarn::ErrorStatus getVertexAt(std::int32_t index, KoGePoint3d& point) const;
    Tarn::ErrorStatus setVertexAt(std::int32_t index, const KoGePoint3d& point);
    Tarn::ErrorStatus isEdgeVisibleAt(std::int32_t index, bool& visible) const;
    Tarn::ErrorStatus makeEdgeVisibleAt(std::int32_t index);
    Tarn::ErrorStatus makeEdgeInvisibleAt(std::int32_t index);
    bool isPlanar() const;

#include <kodb/entities/planar/planar_overrides.inc>

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpFace* faceImp() const;
};
