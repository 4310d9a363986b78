#pragma once

#include <kodb/entities/curves/curve.h>

class KoDbImpLinearCurve;

namespace kodb::platform {
struct Guid;
}

/// A half-infinite line from a base point along a unit direction (+Z unless set). Its parameters run from 0 at
/// the base point upwards; it has no end. extend moves the base point.
/// Its members, the same as those of KoDbXline, stand in linear_curve_members.inc.
class KODB_API KoDbRay : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbRay);

public:
    KoDbRay();
    ~KoDbRay() override;

#include <kodb/entities/curves/linear_curve_members.inc>
};
