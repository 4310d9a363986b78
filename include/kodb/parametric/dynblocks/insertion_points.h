#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_protocol_reactor.h>

class KoDbBlockReference;
class KoDbBlockTableRecord;

/// The points that the host cycles the insertion base point through when a block is inserted, with the direction
/// that turns the block to an alignment grip's parameter (the zero vector for other grips). Attached to
/// KoDbBlockTableRecord at start-up.
class KODB_API KoDbBlockInsertionPoints : public KoRxProtocolReactor
{
    KORX_DECLARE_MEMBERS(KoDbBlockInsertionPoints);

public:
    KoDbBlockInsertionPoints();
    ~KoDbBlockInsertionPoints() override;

    /// Appends the cycling grips of the block, or of the reference when one is given, highest weight first;
    /// what the arrays held stays in front. eNullObjectPointer for a null block without a reference.
    virtual Tarn::ErrorStatus getInsertionPoints(const KoDbBlockTableRecord* block, const KoDbBlockReference* reference,
                                                 KoArray<KoGePoint3d>& points, KoArray<KoGeVector3d>& directions) = 0;
};

/// The library's own insertion points, attached to KoDbBlockTableRecord at start-up.
class KODB_API KoDbImpBlockInsertionPoints : public KoDbBlockInsertionPoints
{
    KORX_DECLARE_MEMBERS(KoDbImpBlockInsertionPoints);

public:
    KoDbImpBlockInsertionPoints();
    ~KoDbImpBlockInsertionPoints() override;

    Tarn::ErrorStatus getInsertionPoints(const KoDbBlockTableRecord* block, const KoDbBlockReference* reference,
                                         KoArray<KoGePoint3d>& points, KoArray<KoGeVector3d>& directions) override;
};
