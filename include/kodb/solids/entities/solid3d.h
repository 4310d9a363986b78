#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/geometry/linear/arrays.h>

class KoDbCurve;
class KoDbImp3dSolid;
class KoDbLoftOptions;
class KoDbRegion;
class KoDbRevolveOptions;
class KoDbSweepOptions;
class KoGePlane;
class KoGiMapper;

namespace kodb::platform {
struct Guid;
}

/// A closed 3D body of the solid modeler. A new solid is empty (isNull); the creation operations give it a body,
/// replacing the one it held, and the editing operations change the body in place. The solid owns its body; every
/// change of it is recorded for undo.
///
/// Sizes and angles at or within the modeler's resolution are refused with eOutOfRange (primitives, extrusions) or
/// eInvalidInput (face edits). A body that is not a solid, or a missing operand, gives eInvalidInput. A modeler
/// that cannot do the work gives eGeneralModelingFailure, and the solid keeps the body it had. An edit of an empty
/// solid changes nothing and answers eOk.
///
/// What it adds to the promises of the entity:
/// - `transformBy`: Any non-singular transform; the body and its drawing move together.
/// - `explode`: One region for each planar face, one surface for each other face.
/// - `getGripPoints`: The points that the modeler offers: the vertices, the centres of round edges and faces.
/// - `getSubentPathsAtGsMarker`, `getGsMarkersAtSubentPath`: Faces, edges and vertices, named by the modeler's
///   markers.
/// - `subentPtr`: The face (a region or body), edge (a curve) or vertex (a point) as a new entity.
class KODB_API KoDb3dSolid : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDb3dSolid);

public:
    KoDb3dSolid();
    ~KoDb3dSolid() override;

    /// Whether the solid holds no body.
    bool isNull() const;
    /// The modeler's body; null for an empty solid. It stays the solid's.
    void* body() const;
    /// Takes the body over, deleting the one held. eInvalidInput, taking nothing, for a null body or one that is
    /// not a solid.
    Tarn::ErrorStatus setBody(const void* body);
    /// Counts every change of the body.
    std::uint32_t numChanges() const;

    // Primitives, each centred on the origin, its height along Z.

    /// Each length must be above the resolution.
    Tarn::ErrorStatus createBox(double xLength, double yLength, double zLength);
    /// An elliptical frustum: the radii must be above the resolution, the top radius not negative (0 makes a cone).
    Tarn::ErrorStatus createFrustum(double height, double xRadius, double yRadius, double topXRadius);
    Tarn::ErrorStatus createSphere(double radius);
    /// The minor radius must be above the resolution, and so must the size of the major one; a negative major
    /// radius (a spindle torus) must stay below the minor radius.
    Tarn::ErrorStatus createTorus(double majorRadius, double minorRadius);
    /// 3 to 32 sides; the radius is that of the base's circumscribed circle; a top radius of 0 makes a point.
    Tarn::ErrorStatus createPyramid(double height, std::int32_t sides, double radius, double topRadius = 0.0);
    /// The sizes of the lengths are checked; the slope falls from the -X end towards +X.
    Tarn::ErrorStatus createWedge(double xLength, double yLength, double zLength);

    // Solids from regions.

    /// Extrudes the region along its normal by the height, tapered inwards by the angle (below π/2).
    Tarn::ErrorStatus extrude(const KoDbRegion* region, double height, double taperAngle = 0.0);
    /// Sweeps the region along the curve; a closed path sweeps without taper.
    Tarn::ErrorStatus extrudeAlongPath(const KoDbRegion* region, const KoDbCurve* path, double taperAngle = 0.0);
    /// Revolves the region about the axis projected onto its plane; an angle beyond a full turn is a full turn.
    /// eInvalidAxis when the axis crosses the region.
    Tarn::ErrorStatus revolve(const KoDbRegion* region, const KoGePoint3d& axisPoint, const KoGeVector3d& axisDir,
                              double angle);

    // Solids from profiles under option objects. The options given come back with their solid flag set. A
    // profile that cannot serve as it is (a surface, a quadrilateral, a 3D polyline) is first turned into one that
    // can; a failure leaves the solid as it was.

    /// Extrudes the profile along the direction.
    Tarn::ErrorStatus createExtrudedSolid(const KoDbEntity* profile, const KoGeVector3d& direction,
                                          KoDbSweepOptions& options);
    /// Extrudes the planar face of a solid, surface, body or region along the direction, or by the height along its
    /// normal. eNonPlanarEntity for a face that is not planar.
    Tarn::ErrorStatus createExtrudedSolid(const KoDbEntity* entity, const KoDbSubentId& faceId,
                                          const KoGeVector3d& direction, KoDbSweepOptions& options);
    Tarn::ErrorStatus createExtrudedSolid(const KoDbEntity* entity, const KoDbSubentId& faceId, double height,
                                          KoDbSweepOptions& options);
    /// Sweeps the profile along the path.
    Tarn::ErrorStatus createSweptSolid(const KoDbEntity* profile, const KoDbEntity* path, KoDbSweepOptions& options);
    Tarn::ErrorStatus createSweptSolid(const KoDbEntity* entity, const KoDbSubentId& faceId, const KoDbEntity* path,
                                       KoDbSweepOptions& options);
    /// Revolves the profile about the axis from the start angle through the revolve angle; an open profile is closed
    /// to the axis.
    Tarn::ErrorStatus createRevolvedSolid(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                          const KoGeVector3d& axisDir, double revolveAngle, double startAngle,
                                          KoDbRevolveOptions& options);
    Tarn::ErrorStatus createRevolvedSolid(const KoDbEntity* entity, const KoDbSubentId& faceId,
                                          const KoGePoint3d& axisPoint, const KoGeVector3d& axisDir,
                                          double revolveAngle, double startAngle, KoDbRevolveOptions& options);
    /// Lofts through the closed cross sections, led by the guides or the path.
    Tarn::ErrorStatus createLoftedSolid(const KoArray<KoDbEntity*>& crossSections, const KoArray<KoDbEntity*>& guides,
                                        const KoDbEntity* path, KoDbLoftOptions& options);

    // The colours and materials of faces and edges. eInvalidInput for an id that names no face or edge (a
    // material only for a face) or a material that is no material of the solid's drawing; eNullObjectPointer for a
    // sub-entity the body lacks.

    Tarn::ErrorStatus getSubentColor(const KoDbSubentId& id, KoCmColor& color) const;
    Tarn::ErrorStatus setSubentColor(const KoDbSubentId& id, const KoCmColor& color);
    Tarn::ErrorStatus getSubentMaterial(const KoDbSubentId& id, KoDbObjectId& material) const;
    Tarn::ErrorStatus setSubentMaterial(const KoDbSubentId& id, const KoDbObjectId& material);
    /// How a material maps onto a face. A solid that records its history records the change as a node of it.
    Tarn::ErrorStatus getSubentMaterialMapper(const KoDbSubentId& id, KoGiMapper& mapper) const;
    Tarn::ErrorStatus setSubentMaterialMapper(const KoDbSubentId& id, const KoGiMapper& mapper);

    // Booleans, slices and sections.

    /// Unites, intersects or subtracts the other solid, which is left empty. Faces keep the colours of the solid
    /// they came from; the result takes the drawing's current colour and material. A failure leaves both solids
    /// as they were.
    Tarn::ErrorStatus booleanOper(KoDb::BoolOperType operation, KoDb3dSolid* other);
    /// Cuts the solid by the plane, keeping the half on the side the normal points to; with negativeHalfToo the
    /// other half comes back as a new solid that the caller owns (null when the plane misses the solid).
    Tarn::ErrorStatus getSlice(const KoGePlane& plane, bool negativeHalfToo, KoDb3dSolid*& negativeHalf);
    /// The region where the plane cuts the solid, owned by the caller; null when the plane misses it.
    Tarn::ErrorStatus getSection(const KoGePlane& plane, KoDbRegion*& section) const;
    /// Whether the solids share volume; with createNewSolid the shared part as a new solid of the caller's.
    Tarn::ErrorStatus checkInterference(const KoDb3dSolid* other, bool createNewSolid, bool& solidsInterfere,
                                        KoDb3dSolid*& commonVolumeSolid) const;

    // Measures.

    Tarn::ErrorStatus getArea(double& area) const;
    /// Volume, centroid and inertia about the world axes; an empty solid gives zeros and the unit axes.
    Tarn::ErrorStatus getMassProp(double& volume, KoGePoint3d& centroid, double momInertia[3], double prodInertia[3],
                                  double prinMoments[3], KoGeVector3d prinAxes[3], double radiiGyration[3],
                                  KoDbExtents& extents) const;
    /// Writes the solid's triangles to a file, as text or binary.
    Tarn::ErrorStatus stlOut(const char16_t* fileName, bool asciiFormat) const;

    // Edits of faces and edges. Faces and edges are named by sub-entity ids of the solid.

    Tarn::ErrorStatus filletEdges(const KoArray<KoDbSubentId*>& edgeIds, const KoGeDoubleArray& radius,
                                  const KoGeDoubleArray& startSetback, const KoGeDoubleArray& endSetback);
    /// The base distance is measured on the base face, which must lie beside each edge.
    Tarn::ErrorStatus chamferEdges(const KoArray<KoDbSubentId*>& edgeIds, const KoDbSubentId& baseFaceId,
                                   double baseDist, double otherDist);
    Tarn::ErrorStatus extrudeFaces(const KoArray<KoDbSubentId*>& faceIds, double height, double taper);
    Tarn::ErrorStatus extrudeFacesAlongPath(const KoArray<KoDbSubentId*>& faceIds, const KoDbCurve* path);
    Tarn::ErrorStatus offsetFaces(const KoArray<KoDbSubentId*>& faceIds, double offsetDistance);
    /// A negative distance may not reach half the solid's largest extent.
    Tarn::ErrorStatus offsetBody(double offsetDistance);
    /// A face that the modeler cannot heal over stays: eGeneralModelingFailure, with body and history as they were.
    Tarn::ErrorStatus removeFaces(const KoArray<KoDbSubentId*>& faceIds);
    /// Merges faces that lie on one surface and edges that lie on one curve, as edits leave them split.
    /// eGeneralModelingFailure, the body unchanged, when the modeler cannot clean it.
    Tarn::ErrorStatus cleanBody();
    /// Hollows the solid to the thickness, opening it where the faces were; no faces makes a closed shell.
    Tarn::ErrorStatus shellBody(const KoArray<KoDbSubentId*>& faceIds, double offsetDistance);
    Tarn::ErrorStatus taperFaces(const KoArray<KoDbSubentId*>& faceIds, const KoGePoint3d& basePoint,
                                 const KoGeVector3d& draftVector, double draftAngle);
    Tarn::ErrorStatus transformFaces(const KoArray<KoDbSubentId*>& faceIds, const KoGeMatrix3d& matrix);
    /// Marks the edges of a curve, region, body or solid on the faces it touches.
    Tarn::ErrorStatus imprintEntity(const KoDbEntity* entity);
    /// The solid keeps its first lump; each further one comes back as a new solid that the caller owns. A failure
    /// leaves the solid whole and the list as it came: eOutOfMemory when the list cannot take every lump,
    /// eInvalidInput when the modeler's split gives no lump, else the modeler's or the new solid's status.
    Tarn::ErrorStatus separateBody(KoArray<KoDb3dSolid*>& newSolids);
    /// The edge as a new curve entity owned by the caller.
    Tarn::ErrorStatus copyEdge(const KoDbSubentId& edgeId, KoDbEntity*& newEntity) const;
    /// The face as a new region (planar faces) or body, owned by the caller.
    Tarn::ErrorStatus copyFace(const KoDbSubentId& faceId, KoDbEntity*& newEntity) const;

    /// The modeler's face, edge or vertex of an id, null when there is none; and back.
    void* internalSubentPtr(const KoDbSubentId& id) const;
    KoDbSubentId internalSubentId(void* subent) const;

    // The construction history is kept by the solid history.

    /// Whether the steps that change the solid are recorded, and whether the recorded steps are drawn; the setters
    /// answer what the solid's history answers.
    bool recordHistory() const;
    Tarn::ErrorStatus setRecordHistory(bool record);
    bool showHistory() const;
    Tarn::ErrorStatus setShowHistory(bool show);
    /// The id of the history node that a sub-entity of the class KoDbShHistoryNode names: eNullObjectPointer
    /// without a history, eNotInDatabase outside a database, else what finding the node answers.
    Tarn::ErrorStatus historyNodeIdAt(const KoDbSubentId& id, KoDbObjectId& nodeId) const;
    /// The indices of the history's primitives that are drawn with the body; the array is left as it is when the
    /// solid has no history of more than one node.
    void getPrimitiveDrawArray(KoArray<std::int64_t>& indices) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus setColor(const KoCmColor& color, bool doSubents = true) override;
    Tarn::ErrorStatus setColorIndex(std::uint16_t colorIndex, bool doSubents = true) override;
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true) override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    /// The release-12 format knows no modeler entities: a block of the exploded pieces stands in.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// The grips of the single primitive of a history that shows them, else the solid's own grip at the bottom
    /// of its box (the centre for a sphere or torus); eNotImplementedYet without a history.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// One grip on a face, edge or vertex, drawn by its kind; the grips of a history primitive for its path.
    Tarn::ErrorStatus getGripPointsAtSubentPath(const KoDbFullSubentPath& path, KoArray<KoDbGripData*>& grips,
                                                double viewUnitSize, std::int32_t gripSize,
                                                const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAtSubentPaths(const KoArray<KoDbFullSubentPath>& paths,
                                                  const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                  std::int32_t flags) override;
    /// Moves faces, edges or vertices by the matrix (their neighbours follow), or the history primitives that the
    /// paths name. eInvalidInput for paths of both kinds, or of primitives while the history is not recorded.
    Tarn::ErrorStatus transformSubentPathsBy(const KoArray<KoDbFullSubentPath>& paths,
                                             const KoGeMatrix3d& xform) override;
    /// Takes faces out of the body, or history primitives out of the history. eInvalidInput when nothing goes.
    Tarn::ErrorStatus deleteSubentPaths(const KoArray<KoDbFullSubentPath>& paths) override;
    using KoDbEntity::moveGripPointsAt;
    /// The single primitive's grips move and the history's body is installed; otherwise the solid moves.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    void gripStatus(std::int32_t status) override;
    void subentGripStatus(std::int32_t status, const KoDbFullSubentPath& path) override;
    Tarn::ErrorStatus getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    /// Not given with a fast view transform: eNotImplementedYet with no paths, so that the caller asks with a
    /// full one.
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeFastTransform& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& markers) const override;
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    /// Highlights as every entity does; a node of the history, or a face, edge or vertex of one of its
    /// primitives, also shows that primitive's source shape until nothing of the primitive is highlighted.
    Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                bool highlightAll = false) const override;
    Tarn::ErrorStatus unhighlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                  bool highlightAll = false) const override;
    /// The class identifier of a face, an edge, a vertex, or a node of the history (a sub-entity of the class
    /// KoDbShHistoryNode); eInvalidInput for any other sub-entity.
    Tarn::ErrorStatus getSubentClassId(const KoDbFullSubentPath& path, kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus getSubentPathGeomExtents(const KoDbFullSubentPath& path, KoDbExtents& extents) const override;
    /// Moves the whole solid; its extended data stay where they are.
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    bool hideMeForDragging() const override;
    void list() const override;
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// A copy with a copy of the history, which joins a database with the copy.
    KoRxObject* clone() const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subErase(bool erasing) override;
    /// The histories follow their solids to the ids they trade: each is owned by its solid's new id. A solid
    /// trades its id with another solid only: eIllegalReplacement for any other object.
    Tarn::ErrorStatus subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict) override;

private:
    KoDbImp3dSolid* solidImp() const;
};
