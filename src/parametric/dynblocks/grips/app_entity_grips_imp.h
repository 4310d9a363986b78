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

class KoDbDimData;

/// What a grip of a dynamic block reference carries through the host's grip machinery: the grip node, its points
/// in block and world space, the reference's transform, and what a move of it needs.
class KoDbSBAppData : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbSBAppData);

public:
    KoDbSBAppData();
    KoDbSBAppData(std::uint32_t gripNodeId, KoDbObjectId definitionId);
    ~KoDbSBAppData() override;
    KoDbSBAppData(const KoDbSBAppData&) = delete;
    KoDbSBAppData& operator=(const KoDbSBAppData&) = delete;
    /// Whether the address is that of a record that lives: grip data of other entities carry plain indices there.
    static bool isLiveRecord(const void* address);

    std::uint32_t gripNode = 0;
    KoDbObjectId definition;
    /// The reference whose grip this is.
    KoDbObjectId reference;
    /// The grip's location in block coordinates: the centre of its glyph in the block's plane.
    KoGePoint3d blockPoint;
    KoGePoint3d alternateBase;
    bool useAlternateBase = false;
    /// The world base point of a polar or rotation grip, when hasBasePoint.
    KoGePoint3d basePoint;
    bool hasBasePoint = false;
    KoGeVector3d translation;
    KoGeVector3d referenceDirection;
    /// The direction of the glyph: that of a linear, flip or alignment grip; (1,0,0) until one is set.
    KoGeVector3d direction{1.0, 0.0, 0.0};
    /// The direction was zero and fell back to (1,0,0).
    bool directionDefaulted = false;
    bool alignmentGrip = false;
    bool alignmentMoved = false;
    /// What the alignment input point last found: whether it aligned, by how much and along which direction.
    bool aligned = false;
    KoGeVector3d alignmentOffset;
    KoGeVector3d alignmentDirection;
    /// The reference's unit normal.
    KoGeVector3d normal{0.0, 0.0, 1.0};
    /// Dynamic dimensions are offered while the grip is hovered or hot.
    bool showDimensions = true;
    /// The parameter component of the grip's node.
    std::int32_t component = 0;
    bool hostSetting = false;
    bool moveWholeReference = false;
    KoGeMatrix3d blockTransform;
    bool keep = true;
    double annotationScale = 1.0;
    bool hasScale = false;
    /// The annotation scale whose representation the grip belongs to, when hasScale; and whether the grip is drawn
    /// where the object shows every scale.
    KoDbObjectId annotationScaleId;
    bool drawInOtherScales = false;
    bool isDefaultScale = false;
    /// False when the grip is not to be shown (a lookup grip without values).
    bool shown = true;
    /// The dynamic dimensions made for the grip, in order. The host owns and deletes them; the record lets go of them
    /// at a dimension status.
    std::vector<KoDbDimData*> dimensionData;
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
