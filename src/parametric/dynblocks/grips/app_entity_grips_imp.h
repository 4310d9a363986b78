#pragma once

// The grips that dynamic blocks add to block references, and the application data of each grip issued.

#include <kodb/database/entities/app_entity_grips.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

/// What a grip of a dynamic block reference carries through the host's grip machinery: the grip node, its points
/// in block and world space, the reference's transform, and what a move of it needs.
class KoDbSBAppData : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbSBAppData);

public:
    KoDbSBAppData() = default;
    KoDbSBAppData(std::uint32_t gripNodeId, KoDbObjectId definitionId) : gripNode(gripNodeId), definition(definitionId)
    {}
    ~KoDbSBAppData() override;

    std::uint32_t gripNode = 0;
    KoDbObjectId definition;
    KoGePoint3d blockPoint;
    KoGePoint3d alternateBase;
    bool useAlternateBase = false;
    KoGeVector3d translation;
    KoGeVector3d referenceDirection;
    KoGeVector3d direction;
    bool alignmentGrip = false;
    bool alignmentMoved = false;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    /// The parameter component of the grip's node.
    std::int32_t component = 0;
    bool hostSetting = false;
    bool moveWholeReference = false;
    KoGeMatrix3d blockTransform;
    bool keep = true;
    double annotationScale = 1.0;
    bool hasScale = false;
    bool isDefaultScale = false;
    /// False when the grip is not to be shown (a lookup grip without values).
    bool shown = true;
    /// The dynamic dimensions of the grip; released by a dimension status.
    std::vector<std::unique_ptr<KoRxObject>> dynamicDimensions;
    /// One further object that the record owns.
    std::unique_ptr<KoRxObject> owned;
};

/// The reactor that gives dynamic block references the grips of their graph: it hands out grip data for the grip
/// nodes, moves them by driving the graph or the reference, and keeps the records it issued for each reference
/// until the host says the grips are gone.
class KoDbImpAppEntityGrips : public KoDbAppEntityGrips
{
    KORX_DECLARE_MEMBERS(KoDbImpAppEntityGrips);

public:
    KoDbImpAppEntityGrips();
    ~KoDbImpAppEntityGrips() override;

    /// eInvalidInput for an entity that is no dynamic block reference. A grip node that fails to report its
    /// component ends the call with that status, nothing of the call kept.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags, KoDbEntity* entity) override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t flags,
                                       KoDbEntity* entity) override;
    /// 1: the records of the reference go; 2: their dynamic dimensions go.
    void gripStatus(std::int32_t status, KoDbEntity* entity) override;

    /// The records issued for the reference.
    std::size_t issuedFor(KoDbObjectId referenceId) const;

private:
    std::map<KoDbObjectId, std::vector<std::unique_ptr<KoDbSBAppData>>> mIssued;
};
