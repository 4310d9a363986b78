#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/arrays.h>

class KoDbImpTrace;
class KoGePlane;

namespace kodb::platform {
struct Guid;
}

/// A 2D solid: the corners, outline, filling, filing and everything else of the trace (KoDbTrace), under a class
/// of its own. A three-cornered solid repeats its third corner as the fourth. Unlike the trace it is not planar:
/// getPlane answers eNotApplicable.
class KODB_API KoDbSolid : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbSolid);

public:
    KoDbSolid();
    KoDbSolid(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3);
    KoDbSolid(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2);

#define TRACE_CLASS_NAME KoDbSolid
#include <kodb/entities/planar/trace_members.inc>
#undef TRACE_CLASS_NAME
};
