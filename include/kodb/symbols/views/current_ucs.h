#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbDatabase;
class KoDbEntity;
class KoGeMatrix3d;

/// The matrix of the current UCS of a database (null: the working one): the paper-space UCS while paper space is
/// current, else the model-space one. Always true.
KODB_API bool kodbUcsMatrix(KoGeMatrix3d& matrix, const KoDbDatabase* database);
/// The X and Y directions of the working database's current UCS; the world axes without a working database.
KODB_API KoGeVector3d ucsXDir();
KODB_API KoGeVector3d ucsYDir();
/// The unit Z direction of that UCS.
KODB_API void ucsNormalVector(KoGeVector3d& normal);
/// Makes a model-space UCS with the Z direction `normal` (and the origin at the world origin; the point is not
/// used) current in the database.
KODB_API void setNewCoordinateSystem(const KoGeVector3d& normal, const KoGePoint3d& point, KoDbDatabase* database);
/// A unit direction perpendicular to the segment from p0 to p1 in the current UCS: (0,0,0) for a segment of no
/// length, the UCS Y axis for one along X, minus the X axis for one along Y, else normal x (p1 - p0) turned away
/// from the X axis.
KODB_API void perpendicularInUcs(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGeVector3d& normal,
                                 KoGeVector3d& direction);

/// The planes that an entity offers to a dynamic UCS.
class KODB_API KoDbDynamicUCSPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDynamicUCSPE);

public:
    ~KoDbDynamicUCSPE() override;
    virtual Tarn::ErrorStatus getCandidatePlanes(KoArray<KoGePlane>& planes, double& distance, KoDbEntity* entity,
                                                 const KoGePoint3d& pickPoint) const = 0;
};

/// The protocol that every entity has: it offers no planes (eNotImplementedYet).
class KODB_API KoDbEntityDynamicUCSPE : public KoDbDynamicUCSPE
{
    KORX_DECLARE_MEMBERS(KoDbEntityDynamicUCSPE);

public:
    Tarn::ErrorStatus getCandidatePlanes(KoArray<KoGePlane>& planes, double& distance, KoDbEntity* entity,
                                         const KoGePoint3d& pickPoint) const override;
};
