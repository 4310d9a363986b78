#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

class KoDbBlockReference;
class KoDbImpMline;
class KoGePlane;

namespace kodb::platform {
struct Guid;
}

/// Parallel lines, the elements, that follow one path of vertices in a plane. The elements, their offsets from
/// the path, colours and linetypes, the caps, the miter lines and the fill come from a multiline style
/// (KoDbMlineStyle); the multiline keeps the path, the style, a scale, a justification, the plane and, per vertex
/// and element, a parameter list that says where the element crosses the vertex's miter line and where it is
/// broken.
///
/// A parameter list reads: [0] the signed distance along the vertex's miter from the vertex to the element; then
/// distances along the segment, measured from that point, at which the element alternately starts (odd indices)
/// and stops (even indices). The usual list of an unbroken element is [offset, 0]. Positive offsets lie to the left
/// of the direction of travel.
///
/// The usual order of construction is setStyle, setNormal, then appendSeg for every point, then optionally
/// setClosedMline(true). Changing scale or justification recomputes every vertex before the geometry is used again.
/// Changes to a multiline in a database record undo.
///
/// What it adds to the promises of the entity:
/// - `getGripPoints`: every vertex, with geometry id 33 + its index (the line across it).
/// - `moveGripPointsAt`: indices beyond the vertices are skipped.
/// - `transformBy`: eInvalidInput for a matrix that is not uniformly scaled and orthogonal; a mirror makes the
///   scale negative, so that every element stays on its mirrored side.
/// - `getTransformedCopy`: eExplodeBeforeTransform for such a matrix.
/// - `explode`: the lines and arcs that are drawn, with the multiline's layer and each element's colour and
///   linetype.
/// - `getOsnapPoints`: the snaps of the drawn piece nearest to the pick along the view direction; mode 7 gives
///   eInvalidInput.
class KODB_API KoDbMline : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbMline);

public:
    /// Which style offset the path follows.
    enum Justification : char {
        kTop = 0,
        kZero = 1,
        kBottom = 2,
    };

    /// No style, no vertex, a zero normal, scale 1 and zero justification.
    KoDbMline();
    ~KoDbMline() override;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

    /// Takes the style once, before the first vertex: eInvalidInput when one is set already (and the id is not
    /// null), or the status of opening the id as a multiline style.
    Tarn::ErrorStatus setStyle(const KoDbObjectId& styleId);
    KoDbObjectId style() const;
    /// Any value is accepted; other values than 0 and 1 follow the last element.
    Tarn::ErrorStatus setJustification(char justification);
    char justification() const;
    /// Multiplies the style's offsets; zero and negative values are accepted.
    Tarn::ErrorStatus setScale(double scale);
    double scale() const;
    /// Stored as a unit vector. A vector of no length gives +Z and eAmbiguousInput.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);
    KoGeVector3d normal() const;
    /// The plane through the first vertex with the normal.
    void getPlane(KoGePlane& plane) const;

    /// Appends a vertex at the point projected onto the plane. eInvalidStyle without a style, eInvalidNormal
    /// while the normal is not of unit length; nothing changes then.
    Tarn::ErrorStatus appendSeg(const KoGePoint3d& point);
    /// Removes the last vertex; lastPoint is the new last vertex, or the base point when none is left.
    Tarn::ErrorStatus removeLastSeg(KoGePoint3d& lastPoint);
    /// Moves a vertex and places its neighbours again. eInvalidInput for an index out of range.
    Tarn::ErrorStatus moveVertexAt(int index, const KoGePoint3d& point);
    /// Closing needs three vertices (eInvalidInput); opening clears only the flag.
    Tarn::ErrorStatus setClosedMline(bool closed);
    bool closedMline() const;
    void setSupressStartCaps(bool suppress);
    bool supressStartCaps() const;
    void setSupressEndCaps(bool suppress);
    bool supressEndCaps() const;

    int numVertices() const;
    /// The base point for an index out of range.
    KoGePoint3d vertexAt(int index) const;
    /// The direction of the segment that starts at the vertex (the incoming one at the end of an open
    /// multiline); the normal for an index out of range.
    KoGeVector3d axisAt(int index) const;
    /// The direction of the vertex's miter line; the normal for an index out of range.
    KoGeVector3d miterAt(int index) const;
    /// Appends a pointer to each of the vertex's parameter lists, one per element, which stay the multiline's.
    /// eInvalidIndex for an index out of range.
    Tarn::ErrorStatus getParametersAt(int index, KoArray<KoGeDoubleArray*>& parameters) const;
    /// Replaces the vertex's parameter lists by copies of the given ones. eInvalidIndex for an index out of range.
    Tarn::ErrorStatus setParametersAt(int index, const KoArray<KoGeDoubleArray*>& parameters);

    /// Runs the end nearer the pick on to the nearest of the boundary entities ahead of it; with extendBoundaries
    /// the boundaries count as extended, with a plane (four coefficients) crossings are seen projected onto it.
    /// Each element stops at its own crossing, or, with caps at that end, the path's crossing decides. A
    /// multiline boundary is met with a tee joint of the kind that jointKind answers (1 cancels with eUserBreak,
    /// 2 keeps the boundary whole, 3 opens it, 4 or no callback joins the elements pairwise).
    /// eNotOpenForWrite, eInvalidInput for a closed multiline, a pick on no element, no boundary ahead, or an
    /// element that meets none.
    Tarn::ErrorStatus extendToBoundaries(const KoGePoint3d& pick, const KoArray<KoDbEntity*>& boundaries,
                                         bool extendBoundaries = false, const double* plane = nullptr,
                                         int (*jointKind)() = nullptr);

    /// Removes the part of the multiline around the pick between the nearest crossings of the picked element
    /// with the boundary entities on either side (or up to an end without one); what lies beyond a second cut
    /// becomes a new multiline appended to `pieces` (the caller owns it). A closed multiline is opened at its
    /// first vertex and stays one multiline. At each cut the path's crossing becomes the end; the elements start
    /// or stop at their own crossings, or with caps at that end run to the end's miter line; a multiline
    /// boundary is met with a tee of the kind that jointKind answers (1 cancels with eUserBreak).
    /// eNotOpenForWrite, eInvalidInput for a pick on no element, eNotApplicable when no boundary crosses the
    /// picked element, eNullObjectPointer when the new multiline cannot be made, and eOutOfMemory when memory runs
    /// out otherwise, `pieces` without room for the new multiline among the ways; each of the last three leaves the
    /// multiline as it was, closed when it was closed.
    Tarn::ErrorStatus trimAtBoundaries(const KoGePoint3d& pick, const KoArray<KoDbEntity*>& boundaries,
                                       KoArray<KoDbMline*>& pieces, bool extendBoundaries = false,
                                       const double* plane = nullptr, int (*jointKind)() = nullptr);

    /// The index of the element on which the point lies, caps included; -1 when it lies on none.
    int element(const KoGePoint3d& point) const;
    /// The nearest point of what is drawn; withoutCaps leaves out the caps and the lines across vertices.
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& point, KoGePoint3d& closest, bool extend = false,
                                        bool withoutCaps = false) const;
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& point, const KoGeVector3d& direction, KoGePoint3d& closest,
                                        bool extend = false, bool withoutCaps = false) const;
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    using KoDbEntity::getSubentPathsAtGsMarker;
    /// The drawn piece of the marker nearest to the pick along the view direction is kept for subentPtr, and
    /// named by one path of the multiline with the kind kSubentMlineCache and index 1; whatever kind was asked
    /// for. No path, and the closest-point search's status, when no piece is found.
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    /// For a kSubentMlineCache path, the piece the last pick kept, once, owned by the caller; null otherwise, and
    /// the kept piece goes.
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    void list() const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpMline* mlineImp() const;
};

/// The multiline as files of releases without multilines hold it: its pieces in a new anonymous block ("*U") of
/// its drawing, and a new reference to that block at the origin, which the caller owns. eNoDatabase for a
/// multiline outside a drawing, or the failure of exploding or of adding the block.
KODB_API Tarn::ErrorStatus explodeMlineToBlock(KoDbMline* mline, KoDbBlockReference*& replacement);

// Edits at picked points. Each answers eNullObjectPointer without a multiline, eNotOpenForWrite for one that is
// not open for write, and eInvalidInput for a point that lies on none of its elements.

/// Adds a vertex on the path where the point lies; nothing at an existing vertex.
KODB_API Tarn::ErrorStatus kodbMlineAddVertex(KoDbMline* mline, const KoGePoint3d& point);
/// Deletes the vertex nearest along the path to the point; eInvalidInput when fewer than two segments would
/// remain.
KODB_API Tarn::ErrorStatus kodbMlineDelVertex(KoDbMline* mline, const KoGePoint3d& point);
/// Cuts the element of the first point, and those of its offset, between the two points; with allElements
/// every element.
KODB_API Tarn::ErrorStatus kodbMlineCutElements(KoDbMline* mline, const KoGePoint3d& first, const KoGePoint3d& second,
                                                bool allElements);
/// Joins the pieces of every element between the two points again.
KODB_API Tarn::ErrorStatus kodbMlineWeldAll(KoDbMline* mline, const KoGePoint3d& first, const KoGePoint3d& second);
/// Opens the elements of two multilines where they cross, the first picked on the first: type 0 opens both at
/// their outer elements, type 1 keeps the other whole (it may then be open for read), type 2 joins corresponding
/// elements. eInvalidInput for another type, eNonCoplanarGeometry for multilines of different planes,
/// eNotApplicable when their paths do not meet; nothing happens for picks on neighbouring segments of one
/// multiline.
KODB_API Tarn::ErrorStatus kodbMlineCross(KoDbMline* mline, int type, const KoGePoint3d& pick, KoDbMline* other,
                                          const KoGePoint3d& otherPick);
/// Ends the first multiline at the corner where its path meets the other's path (each extended): the part on the
/// side of the pick stays, its end moves to the corner with its caps there suppressed, and each element stops
/// where it meets its partner element of the other, which stays as it is. Nothing happens for a closed
/// multiline. Two picks on one multiline that crosses itself cut out the loop between the parts they keep when
/// those face each other (eEndOfObject); picks that keep the same side, or lie on neighbouring segments, change
/// nothing. eNonCoplanarGeometry, eInvalidInput for a pick on neither, eNotApplicable when the paths do not meet
/// (and for picks on one multiline that keep the loop).
KODB_API Tarn::ErrorStatus kodbMlineCornerJoint(KoDbMline* mline, const KoGePoint3d& pick, const KoDbMline* other,
                                                const KoGePoint3d& otherPick);
/// Ends the first multiline (the stem) at the second (the bar): the stem's end moves to the bar's path with its
/// caps suppressed and its elements stop at the bar's near side; the bar opens there between the stem's outer
/// elements (type 0), stays whole (type 1, it may then be open for read) or opens pairwise (type 2).
/// eInvalidInput for a closed stem or another type, eNonCoplanarGeometry, eNotApplicable when the stem's path
/// does not meet the bar within its length.
KODB_API Tarn::ErrorStatus kodbMlineTee(KoDbMline* mline, int type, const KoGePoint3d& pick, KoDbMline* other,
                                        const KoGePoint3d& otherPick);
