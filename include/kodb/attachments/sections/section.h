#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

class KoDbSectionSettings;

/// A section plane: where 3D objects are cut. Its section line, two or more vertices in a plane perpendicular to
/// the vertical direction, is swept along that direction. In the plane state the cut reaches without limit; in
/// the boundary state a back line behind the section line closes it into a boundary (the vertices are then the
/// section-line vertices followed by the two back-line points: first the one behind the last section-line vertex,
/// then the one behind vertex 0); in the volume state that boundary is also limited by a top and a bottom height.
///
/// The name is unique among the sections of a drawing, case ignored (the drawing's section manager keeps it so);
/// at most one section of a drawing is the live section, which solids, regions, bodies and surfaces draw cut by.
/// The section owns one KoDbSectionSettings: held by pointer until the section joins a database, by id afterwards.
///
/// Setters assert write access before they change anything; a rejected value gives eInvalidInput and changes
/// nothing. The vertex setters keep the section line well formed: a segment after the first that runs back along
/// the first becomes a jog along the normal, collinear segments merge, and a line that turns back on itself or
/// crosses itself is refused.
class KODB_API KoDbSection : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbSection);

public:
    enum State : std::int32_t {
        kStatePlane = 1,
        kStateBoundary = 2,
        kStateVolume = 4,
    };
    enum Height : std::int32_t {
        kHeightTop = 1,
        kHeightBottom = 2,
    };
    enum SubItem : std::int32_t {
        kSubItemNone = 0,
        kSubItemSectionLine = 1,
        kSubItemSectionLineTop = 2,
        kSubItemSectionLineBottom = 4,
        kSubItemBackLine = 8,
        kSubItemBackLineTop = 16,
        kSubItemBackLineBottom = 32,
    };

    /// No vertices, the plane state, heights 5, indicator transparency 70 and colour 9, a zero vertical direction.
    KoDbSection();
    /// The points as they are (no vertex rules) and the vertical direction normalised.
    KoDbSection(const KoGePoint3dArray& points, const KoGeVector3d& verticalDirection);
    /// As above, then setViewingDirection; an unsuitable direction leaves the normal.
    KoDbSection(const KoGePoint3dArray& points, const KoGeVector3d& verticalDirection,
                const KoGeVector3d& viewingDirection);
    ~KoDbSection() override;

    State state() const;
    /// Into a closed state the saved back line (or the default one) is appended; back into the plane state the
    /// back line is kept aside for a later return.
    Tarn::ErrorStatus setState(State state);

    const char16_t* getName() const;
    Tarn::ErrorStatus getName(KoString& name) const;
    /// A new copy that the caller owns.
    Tarn::ErrorStatus getName(char16_t*& name) const;
    /// A valid symbol name. In a database the manager stores it: eDuplicateRecordName for another section's name
    /// in any letter case, a unique name for one that is empty after trimming.
    Tarn::ErrorStatus setName(const char16_t* name);

    /// With the back-line points in the closed states.
    int numVertices() const;
    Tarn::ErrorStatus getVertex(int index, KoGePoint3d& point) const;
    /// Appends every vertex.
    Tarn::ErrorStatus getVertices(KoGePoint3dArray& points) const;
    /// At least 2 points (4 in the closed states, the back line included); refused when the vertex rules fail.
    Tarn::ErrorStatus setVertices(const KoGePoint3dArray& points);
    /// Inserts before vertex index; any index outside the vertices appends at the end of the section line.
    Tarn::ErrorStatus addVertex(int index, const KoGePoint3d& point);
    /// Vertex 0 and the back-line points cannot be removed, nor a vertex of a section line of two.
    Tarn::ErrorStatus removeVertex(int index);
    /// Moving vertex 0 moves the section, moving vertex 1 turns it about vertex 0.
    Tarn::ErrorStatus setVertex(int index, const KoGePoint3d& point);

    /// 0 for another value.
    double height(Height which) const;
    /// Above 0.
    Tarn::ErrorStatus setHeight(Height which, double value);
    KoGeVector3d verticalDirection() const;
    /// Perpendicular to the first segment; stored normalised.
    Tarn::ErrorStatus setVerticalDirection(const KoGeVector3d& direction);
    /// The negated cross product of the first segment's direction with the vertical direction.
    KoGeVector3d normal() const;
    /// The normal or the reversed normal.
    KoGeVector3d viewingDirection() const;
    /// Along the normal or against it, else eInvalidInput; eInvalidContext with fewer than two vertices.
    Tarn::ErrorStatus setViewingDirection(const KoGeVector3d& direction);
    /// The first segment's direction and the vertical direction; eInvalidInput without enough vertices.
    Tarn::ErrorStatus plane(KoGeVector3d& uAxis, KoGeVector3d& vAxis) const;

    bool isLiveSectionEnabled() const;
    /// Turning on turns the drawing's other live section off; eNotInDatabase outside a database.
    Tarn::ErrorStatus enableLiveSection(bool enable);
    std::int32_t indicatorTransparency() const;
    /// 1 to 100.
    Tarn::ErrorStatus setIndicatorTransparency(std::int32_t transparency);
    KoCmColor indicatorFillColor() const;
    /// An index above 256 gives eInvalidInput.
    Tarn::ErrorStatus setIndicatorFillColor(const KoCmColor& color);

    /// The settings' id; null while the section holds them by pointer.
    KoDbObjectId getSettings() const;
    /// The held settings, or the settings opened by id in the mode (the caller closes those).
    Tarn::ErrorStatus getSettings(KoDbSectionSettings*& settings, KoDb::OpenMode mode) const;

    /// Whether the point lies on the section; the segment, the closest point and the sub-item of the hit (each
    /// may be null). A hit on a vertical edge reports kSubItemNone.
    bool hitTest(const KoGePoint3d& point, int* segmentIndex, KoGePoint3d* closestPoint, SubItem* subItem) const;
    /// A jog at a point of the section line: two vertices a quarter of the width apart along the jog direction.
    Tarn::ErrorStatus createJog(const KoGePoint3d& point);

    /// Cuts a solid, surface, body or region into the five kinds of generated geometry (the caller owns the new
    /// entities), as the settings of the current section type say.
    Tarn::ErrorStatus generateSectionGeometry(KoDbEntity* entity, KoArray<KoDbEntity*>& boundary,
                                              KoArray<KoDbEntity*>& fill, KoArray<KoDbEntity*>& background,
                                              KoArray<KoDbEntity*>& foreground, KoArray<KoDbEntity*>& tangency) const;
    /// The same for several entities; in 2D one entity hides another in the flattened geometry. Entities of
    /// other kinds are passed over. Reports the first real failure (eNoIntersections is none); eInvalidInput
    /// for an empty list.
    Tarn::ErrorStatus generateSectionGeometry(const KoArray<KoDbEntity*>& entities, KoArray<KoDbEntity*>& boundary,
                                              KoArray<KoDbEntity*>& fill, KoArray<KoDbEntity*>& background,
                                              KoArray<KoDbEntity*>& foreground, KoArray<KoDbEntity*>& tangency) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    using KoDbEntity::getGripPoints;
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& markers) const override;
    Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                bool highlightAll = false) const override;
    void list() const override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    /// Keeps the drawing's section manager up to date and redraws what the live section cuts.
    Tarn::ErrorStatus subClose() override;
};

/// Queues every solid, surface, body, region and block reference of the section's drawing for regeneration;
/// eNotInDatabase for a section outside one. A call made while one runs returns at once.
KODB_API Tarn::ErrorStatus kodbRegenSectionableObjects(const KoDbSection* section);
