#pragma once

#include <kodb/entities/curves/curve.h>

class KoDbImpLinearCurve;

namespace kodb::platform {
struct Guid;
}

/// A construction line, infinite both ways, through a base point along a unit direction (+Z unless set). Its
/// parameters run over all reals; it has neither start nor end, and extend does not apply.
/// Its members, the same as those of KoDbRay, stand in linear_curve_members.inc.
class KODB_API KoDbXline : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbXline);

public:
    KoDbXline();
    ~KoDbXline() override;

#include <kodb/entities/curves/linear_curve_members.inc>
};
