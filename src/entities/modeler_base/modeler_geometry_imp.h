#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/arrays.h>

#include "database/entities/entity_imp.h"

#include <cstdint>
#include <map>
#include <utility>

class Darray;
class KoCmColor;
class KoDbEntity;
class KoDbExtents;
class KoDbRegion;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGeCurve3d;
class KoGeMatrix3d;
class KoGeVector3d;
class KoGiViewportDraw;
class KoGiWorldDraw;
class KoRxClass;

/// The state of every entity whose geometry is one body: the solids, regions and surfaces, whose body is an object
/// of the solid modeler, and the modeler curves (ellipse, spline), whose body is a curve of the geometry library
/// while the document's modeler setting is off. The mode is fixed when the object is made; in geometry mode no
/// modeler entry is called for the body.
///
/// The entity owns its body, the modeler's display cache (its wires and silhouettes) and index map (the numbers
/// of its faces, edges and vertices). Every change of the body goes through modified(), which keeps both
/// companions in step and counts the change.
class KoDbImpModelerGeometry : public KoDbImpEntity
{
public:
    /// With forceModeler, or when the current document's modeler setting is on, the body is the modeler's.
    KoDbImpModelerGeometry(KoDbEntity* owner, bool forceModeler);
    ~KoDbImpModelerGeometry() override;

    bool modelerEnabled() const { return mModelerEnabled != 0; }
    /// Takes the uses-modeler flag of an entity copied into this one; the body is left alone.
    void takeModelerFlagOf(const KoDbImpModelerGeometry& source) { mModelerEnabled = source.mModelerEnabled; }
    bool isNull() const { return mBody == nullptr; }
    /// The body, the modeler's object in modeler mode.
    ENTITY* entity() const { return static_cast<ENTITY*>(mBody); }
    /// The body in geometry mode; null in modeler mode.
    KoGeCurve3d* curve() const;

    /// Takes the body over, replacing (and deleting) the one held; in geometry mode it must be a curve of the
    /// geometry library. Write-enables with undo and counts a change even when the body is the one held.
    void setEntity(ENTITY* body);
    void setCurve(KoGeCurve3d* curve);
    /// Gives an empty entity a body without recording or counting anything: the default body that a class
    /// makes on first reach. Nothing happens when a body is held.
    void holdFirstBody(ENTITY* body);
    /// Puts the body, of the form that modeler names, in the place of the one held, and gives that one back with its
    /// form in modeler, recording, counting and deleting nothing: a class reads a body as it would hold it before
    /// taking it over, and puts its own back.
    ENTITY* exchangeBody(ENTITY* body, bool& modeler)
    {
        const bool held = modelerEnabled();
        mModelerEnabled = modeler ? 1 : 0;
        modeler = held;
        return static_cast<ENTITY*>(std::exchange(mBody, body));
    }
    /// Deletes a body that the entity does not hold, as an entity of its form would delete its own.
    static void deleteLooseBody(ENTITY* body, bool modeler);
    /// An empty entity leaves modeler mode for good: its next body is a curve of the geometry library.
    void leaveModelerMode();
    /// An empty entity takes the mode of the body it is about to hold, whatever the document's setting when it was
    /// made: a copy or a piece of another entity's body keeps that entity's form.
    void takeMode(bool modeler);
    /// A copy of the body that the caller owns; null when empty or when the copy fails.
    ENTITY* copyModelerRep() const;
    /// After a copy of another entity's body: its display cache and index map are copied into this one's (made
    /// first when missing); where it has none, this one lets go of its own.
    void copyCompanionsFrom(const KoDbImpModelerGeometry& source);
    /// Records a change before it is made: the graphics are marked changed, the display cache told when the body
    /// changes (keeping its graphics with keepCache), the index map made invalid, the change counted.
    void modified(bool bodyChanged, bool keepCache);
    std::uint32_t changeCount() const { return mChangeCount; }

    /// Modeler mode: the modeler's box of the body; geometry mode: the curve's box (the origin twice when empty).
    Tarn::ErrorStatus geomExtents(KoDbExtents& extents) const;
    /// 0 first; an empty entity gives eOk, geometry mode eGeneralModelingFailure.
    Tarn::ErrorStatus area(double& value) const;
    /// The length of a curve body or the perimeter; 0 when empty, in geometry mode or on failure.
    double length() const;

    /// Transforms the body, its display cache and, unless switched off, the extension data. The inverse is kept
    /// for undo only when the transform succeeded, so that undo never moves a body that did not move.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);
    /// Replays a transform record of one of the modeler-geometry classes; false when the record is another's.
    bool applyTransformUndo(KoDbZsfFiler* filer, KoRxClass* recordClass, Tarn::ErrorStatus& status);

    /// Counts the change; un-erasing an empty entity is refused (eCannotBeErasedByCaller) unless it is a body or the
    /// object is open for undo.
    Tarn::ErrorStatus subErase(bool erasing);

    /// Draws the body through the modeler; an empty entity draws nothing. Answers whether the silhouettes need no
    /// viewport draw.
    bool worldDraw(KoGiWorldDraw* draw);
    /// Draws the entity cut by the drawing's live section, when there is one that reaches it: true when it did (the
    /// usual drawing is then skipped), false to leave the entity to its usual drawing. Defined with the section
    /// planes.
    virtual bool drawLiveSection(KoGiWorldDraw* draw);
    void viewportDraw(KoGiViewportDraw* draw);

    /// The entity colour for the whole body: face colours are removed, the display cache follows. The status of
    /// the colour change.
    Tarn::ErrorStatus setColor(const KoCmColor& color, bool doSubents);
    /// The entity material; with doSubents the materials of the body's faces are removed too. The status of the
    /// material change.
    Tarn::ErrorStatus setMaterial(KoDbObjectId material, bool doSubents);
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes) const;
    /// Appends the pieces of the body: the modeler's, or in geometry mode a copy of the whole curve, which the
    /// caller owns. A list that cannot take the copy answers eOutOfMemory, as it was.
    Tarn::ErrorStatus explodePieces(Darray& pieces) const;

    // The sub-entities of a body held by the modeler: its faces, edges and vertices, each named by its kind and an
    // index that the modeler keeps in the index map. Without the modeler's entries the ids are null and nothing is
    // found.

    Tarn::ErrorStatus startIter(KoDb::SubentType type) const;
    /// The next id of the walk begun by startIter; the null id at its end.
    KoDbSubentId nextSubentId(KoDb::SubentType type) const;
    /// The id of a face, edge or vertex of the body; the null id when the modeler knows none.
    KoDbSubentId acisSubentId(ENTITY* subent) const;
    /// The face, edge or vertex of an id; null when there is none.
    ENTITY* acisSubentPtr(const KoDbSubentId& id) const;
    /// A face of the body as a new region that the caller owns, and the modeler's face itself. eInvalidInput for
    /// an id that names no face, eGeneralModelingFailure when the face cannot be copied, eNonPlanarEntity for a
    /// face that is no region (region stays null). Defined with the solids.
    Tarn::ErrorStatus faceRegionAtSubent(const KoDbSubentId& id, ENTITY*& face, KoDbRegion*& region) const;
    /// Appends the markers with which the sub-entity is drawn: a face's own and those of its edges, an edge's or
    /// a vertex's own. eWrongSubentityType for another kind.
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path, KoArray<std::int64_t>& markers) const;
    /// The paths of the sub-entities of the requested kind that a marker names: a face marker its face, an edge
    /// marker the faces beside the edge (faces are asked only of solids, regions and bodies) or the edge itself,
    /// a vertex marker its vertex. The caller frees the array. eNotApplicable while drawn by a section,
    /// eInvalidInput for a marker the modeler did not make, eWrongSubentityType for a kind the marker does not give.
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t marker, std::int32_t& pathCount,
                                               KoDbFullSubentPath*& paths) const;
    /// The same for the marker's own kind; eInvalidInput for a marker of no kind.
    Tarn::ErrorStatus getSubentPathsOfGsMarker(std::int64_t marker, std::int32_t& pathCount,
                                               KoDbFullSubentPath*& paths) const;

    /// The colour that the modeler gives a face or an edge: eNoRepresentation without a body, eInvalidInput for
    /// another kind, eNullObjectPointer for one the body lacks.
    Tarn::ErrorStatus getSubentColor(const KoDbSubentId& id, KoCmColor& color) const;
    /// The same as a colour index.
    Tarn::ErrorStatus getSubentColorIndex(const KoDbSubentId& id, std::uint16_t& index) const;
    /// Hands a query about sub-entities on to the modeler with the index map and the body; its status.
    Tarn::ErrorStatus forwardSubentQuery(void* first, void* second, void* third) const;

    /// The material of a face: the object whose handle the face keeps as its material key. eInvalidInput for an
    /// id that is no face, eNullObjectPointer for a face the body lacks or without a drawing to look in.
    Tarn::ErrorStatus getSubentMaterial(const KoDbSubentId& id, KoDbObjectId& material) const;
    /// The material of every face that names a valid one, by key; erased materials count with allowErased.
    Tarn::ErrorStatus collectFaceMaterials(std::map<std::uint64_t, KoDbObjectId>& materials, KoDbDatabase* database,
                                           bool allowErased) const;
    /// Points the faces of a solid, region or body at the materials that the map gives for their keys; with
    /// clearInvalid a face whose material is no valid one shows the entity's material again.
    Tarn::ErrorStatus remapFaceMaterials(const std::map<std::uint64_t, KoDbObjectId>& materials, bool clearInvalid);

    // Filing of the body, defined with the stored form of bodies: the common entity data, then by the filer's
    // kind the body's record and display cache (file, undo and page filers), the source's id and address (copy and
    // clone filers, within the process only) or nothing, then the faces' materials from the 2010 format on.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    /// eMakeMeProxy while the modeler is disabled; a failed record leaves the object without a body.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    /// A failed text leaves the body that was there.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    /// Set on source and target while one is filed into the other: the copy filers then carry no addresses.
    void setCopyInProgress(bool on) { mCopyInProgress = on; }

    /// Whether the object's data are held in the modeler's deferred form (clear at construction). While they are,
    /// the curve classes file only the little their own records keep beside them.
    bool holdsDeferredData() const { return mDeferredData != 0; }
    void setHoldsDeferredData(bool on) { mDeferredData = on ? 1 : 0; }

    bool regionDrawFlag() const { return mRegionDrawFlag; }
    void setRegionDrawFlag(bool on) { mRegionDrawFlag = on; }
    bool drawnBySection() const { return mDrawnBySection; }
    void setDrawnBySection(bool on) { mDrawnBySection = on; }
    bool transformsExtensionData() const { return mTransformExtensionData; }
    void setTransformsExtensionData(bool on) { mTransformExtensionData = on; }
    void* displayCache() const { return mDisplayCache; }
    void* indexMap() const { return mIndexMap; }

private:
    void deleteBody();
    void startCompanions();

    void* mBody = nullptr;
    void* mDisplayCache = nullptr;
    void* mIndexMap = nullptr;
    std::uint32_t mChangeCount = 0;
    std::int32_t mModelerEnabled = 0;
    std::int32_t mDeferredData = 0;
    bool mTransformExtensionData = true;
    bool mRegionDrawFlag = false;
    bool mDrawnBySection = false;
    bool mCopyInProgress = false;
};

namespace kodb {

/// The colour of an index for the whole body: the faces' own colours go. eInvalidIndex, changing nothing, above
/// 256 (by layer).
Tarn::ErrorStatus setModelerColorIndex(KoDbImpModelerGeometry& geometry, std::uint16_t index, bool doSubents);

/// Defined with the solids. The entities that stand for the pieces of the body: each face or curve through the
/// conversion of modeler entities (curves of the geometry library in geometry mode), with the entity's properties.
/// eNotApplicable for an empty entity.
Tarn::ErrorStatus explodeModelerEntity(const KoDbEntity& entity, const KoDbImpModelerGeometry& geometry,
                                       const KoGeVector3d* normal, KoArray<KoDbEntity*>& pieces);

/// Defined with the solids. The sub-entity of a path as a new entity: a face as a region or body, an edge (a free
/// curve's one edge too) as a curve, a vertex as a point; null for a path that names none.
KoDbEntity* modelerSubentPtr(const KoDbImpModelerGeometry& geometry, const KoDbFullSubentPath& path);

} // namespace kodb
