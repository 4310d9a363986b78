#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDatabase;
class KoDbIdMapping;
class KoDbEntity;
class KoDbViewport;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGeMatrix3d;

/// Where one defining point of an associative dimension lies on other geometry, in a form that survives editing,
/// saving and reading: the end of this line, the centre of that arc, the crossing of two curves. A reference is no
/// database object: its holder owns it and files it inside its own record.
class KODB_API KoDbPointRef : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbPointRef);

public:
    /// How the point is found; filed as a byte.
    enum OsnapType : std::int32_t {
        kSnapNone = 0,
        kSnapEnd = 1,
        kSnapMid = 2,
        kSnapCenter = 3,
        kSnapNode = 4,
        kSnapQuadrant = 5,
        kSnapIntersection = 6,
        kSnapInsertion = 7,
        kSnapPerpendicular = 8,
        kSnapTangent = 9,
        kSnapNearest = 10,
        kSnapApparentIntersection = 11,
        kSnapStart = 13,
    };

    ~KoDbPointRef() override;

    /// The point as the geometry gives it now, in the coordinates of the outermost object of the path.
    virtual Tarn::ErrorStatus evalPoint(KoGePoint3d& point) = 0;
    /// Appends the paths of the geometry, with those of the previous references when asked; eOutOfMemory when the
    /// list cannot take one whole (the paths appended before it stay).
    virtual Tarn::ErrorStatus getEntities(KoArray<KoDbFullSubentPath>& paths, bool includePrevious) const = 0;
    /// Whether the geometry is gone: no path names any, a crossing lacks one of its two, or an object of a path
    /// is erased. Paths that cannot be listed for want of memory tell nothing gone.
    virtual bool isGeomErased() const = 0;
    /// Whether the main (or the intersection) path lies inside an external reference: outer receives the ids up to
    /// the reference (a viewport in front of it too), inner the ids inside it.
    virtual bool isXrefObj(KoArray<KoDbObjectId>& outer, KoArray<KoDbObjectId>& inner, bool mainPath = true) const = 0;
    /// Finds the objects inside an external reference again by their stored handles after the reference was read
    /// anew; a handle no longer found empties its path. Always eOk.
    virtual Tarn::ErrorStatus updateXrefSubentPath() = 0;
    virtual void updateDueToMirror(bool mirrored) = 0;
    /// Replaces every id of the paths that the clone's mapping maps: eWasErased when a replacement is erased,
    /// eNullObjectId when it is null (the intersection path's answer first), else eOk.
    virtual Tarn::ErrorStatus updateSubentPath(const KoDbIdMapping& idMap) = 0;
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const = 0;
    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) = 0;
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const = 0;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) = 0;

    /// The entity at the end of a path, in the coordinates of the path's outermost object: a new entity (isNew,
    /// the caller deletes it) or the entity itself opened for read (the caller closes it); null when it cannot be
    /// opened. isArc tells whether it is an arc, arcReversed whether a polyline runs it backwards.
    static KoDbEntity* subentPtr(const KoDbFullSubentPath& path, bool& isNew, bool& arcReversed, bool& isArc);
    /// The transform of the block references and viewports along a path, all ids but the last; false when one
    /// fails to open.
    static bool calcTransform(const KoArray<KoDbObjectId>& ids, KoGeMatrix3d& transform);
    /// World to the viewport's view: its direction becomes z, turned by its twist, its target the origin.
    static KoGeMatrix3d wcsToDcsMatrix(const KoDbViewport* viewport);
    /// Model space as the viewport shows it on its sheet.
    static KoGeMatrix3d mswcsToPswcs(const KoDbViewport* viewport);

    /// Files a reference of any class, its class name first for the filers that make objects. Reading accepts only
    /// classes derived from this one (else eMakeMeProxy) and a chain of previous references of bounded depth.
    static Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer, KoDbDatabase* database, const KoDbPointRef* ref);
    static Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer, KoDbDatabase* database, KoDbPointRef*& ref);
    static Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer, KoDbDatabase* database, const KoDbPointRef* ref);
    static Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer, KoDbDatabase* database, KoDbPointRef*& ref);
};

class KoDbImpOsnapPointRef;

/// A reference to an object snap of a type on one path, or on two for the crossings.
class KODB_API KoDbOsnapPointRef : public KoDbPointRef
{
    KORX_DECLARE_MEMBERS(KoDbOsnapPointRef);

public:
    KoDbOsnapPointRef();
    /// A reference of type kSnapNone at the point.
    explicit KoDbOsnapPointRef(const KoGePoint3d& point);
    KoDbOsnapPointRef(const KoDbOsnapPointRef& other);
    /// A reference to the snap on the paths (the second for crossings only); the pick point gives the near-point
    /// parameter and, for kSnapEnd, which end; the previous reference, owned from then on, may be null.
    KoDbOsnapPointRef(OsnapType type, const KoDbFullSubentPath* mainPath, const KoDbFullSubentPath* intPath,
                      const KoGePoint3d* pickPoint, KoDbPointRef* previous = nullptr);
    ~KoDbOsnapPointRef() override;
    /// Copies everything, the handles, the mirrored flag and a copy of the previous reference (none when the other
    /// has none).
    KoDbOsnapPointRef& operator=(const KoDbOsnapPointRef& other);

    using KoDbPointRef::zsfInFields;
    using KoDbPointRef::zsfOutFields;
    using KoDbPointRef::ztxInFields;
    using KoDbPointRef::ztxOutFields;

    /// What the reference holds: the snap mode, the sub-entity it snapped to and the one intersected with, the
    /// parameter of the near point and the point last computed. The setters store what they are given and answer
    /// eOk; the paths are copied in and out.
    OsnapType osnapType() const;
    Tarn::ErrorStatus setOsnapType(OsnapType type);
    void getIdPath(KoDbFullSubentPath& path) const;
    Tarn::ErrorStatus setIdPath(const KoDbFullSubentPath& path);
    void getIntIdPath(KoDbFullSubentPath& path) const;
    Tarn::ErrorStatus setIntIdPath(const KoDbFullSubentPath& path);
    double nearPointParam() const;
    Tarn::ErrorStatus setNearPointParam(double param);
    KoGePoint3d point() const;
    Tarn::ErrorStatus setPoint(const KoGePoint3d& point);
    /// The reference of the point picked before this one; owned by this reference.
    KoDbPointRef* lastPointRef() const;
    /// Takes over the reference, deleting another one held; one inside an external reference gets its handles
    /// again. eInvalidInput for null.
    Tarn::ErrorStatus setLastPointRef(KoDbPointRef* previous);
    void getXrefHandles(KoArray<KoDbHandle>& handles) const;
    /// eOutOfMemory, the handles as they were, when there is no memory for the copy; the same below.
    Tarn::ErrorStatus setXrefHandles(const KoArray<KoDbHandle>& handles);
    void getXrefIntHandles(KoArray<KoDbHandle>& handles) const;
    Tarn::ErrorStatus setXrefIntHandles(const KoArray<KoDbHandle>& handles);
    bool isMirrored() const;

    /// The point of the main path at the near-point parameter, as a nearest snap finds it; the stored point when
    /// the path holds no curve.
    KoGePoint3d nearPoint();
    /// The parameter of the curve of the main path at a point; for a line the share of its length. 0 when the
    /// path holds no curve.
    double findNearPointParam(const KoGePoint3d& point) const;
    /// The parameter range of the main path's geometry when it is an ellipse; false, leaving both, otherwise.
    bool getEllipseParams(double& start, double& end) const;
    /// The points where the first entity meets the second, in the mode given, appended to the array. The two
    /// numbers are passed on to the intersection as zero by every caller. The intersection's status.
    static Tarn::ErrorStatus getIntPoints(const KoDbEntity* first, const KoDbEntity* second, KoDb::Intersect mode,
                                          KoGePoint3dArray& points, std::int32_t firstMarker = 0,
                                          std::int32_t secondMarker = 0);

    /// Whether the main (or the intersection) path reaches its geometry from paper space through a viewport: its
    /// first object is a viewport, and the path goes on past it, or the reference is a plain point with the
    /// viewport alone as its path.
    bool isTransSpatial(bool mainPath = true) const;

    /// eInvalidInput for a type that has no evaluation or geometry that cannot be opened; the status of the
    /// snap when it finds nothing. A trans-spatial reference answers a point of the sheet, on its plane (z 0).
    Tarn::ErrorStatus evalPoint(KoGePoint3d& point) override;
    /// The point that a snap of the type finds on the geometry, with pick and last points for the snaps that take
    /// them; the evaluation of evalPoint.
    Tarn::ErrorStatus evalPointGuts(OsnapType type, const KoGePoint3d& pick, const KoGePoint3d& last,
                                    KoGePoint3d& point);
    Tarn::ErrorStatus getEntities(KoArray<KoDbFullSubentPath>& paths, bool includePrevious) const override;
    bool isGeomErased() const override;
    bool isXrefObj(KoArray<KoDbObjectId>& outer, KoArray<KoDbObjectId>& inner, bool mainPath = true) const override;
    Tarn::ErrorStatus updateXrefSubentPath() override;
    /// Replaces the ids of one path that the mapping maps: eWasErased or eNullObjectId when a replacement is erased
    /// or null, else eOk.
    static Tarn::ErrorStatus updateSubentPathGuts(KoDbFullSubentPath& path, const KoDbIdMapping& idMap);
    void updateDueToMirror(bool mirrored) override;
    Tarn::ErrorStatus updateSubentPath(const KoDbIdMapping& idMap) override;
    /// eInvalidInput unless other is an object-snap reference.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;

    KoDbImpOsnapPointRef* imp() const { return mImp; }

private:
    // Fills the handle arrays from the paths that lie inside an external reference.
    void storeXrefHandles();

    KoDbImpOsnapPointRef* mImp;
};

/// Rewrites the part of a path of ids that lies inside a dynamic block reference (the first id, or the second
/// after a viewport) between the reference's representation and its dynamic definition: toward the definition
/// with toOriginal, else toward the representation. False, leaving the path, for a path of fewer than two ids or
/// one that does not pass through a dynamic block reference with a representation. Defined with the dynamic
/// blocks.
KODB_API bool kodbiConvertDynamicBlockPath(KoArray<KoDbObjectId>& path, bool toOriginal);
