#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/export.h>

class KoDbAuditInfo;
class KoDbBlockReference;
class KoGiViewportDraw;

/// Where a reference places its block at one scale: the position in the plane of the normal, the scale factors
/// and the rotation (radians, 0 to 2π).
struct KoDbBlockPlacement
{
    KoGePoint3d positionInEcs;
    KoGeScale3d scale;
    double rotation = 0.0;
};

/// The placement of an annotative block reference at one annotation scale.
class KODB_API KoDbBlkRefObjectContextData : public KoDbAnnotScaleObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbBlkRefObjectContextData);

public:
    KoDbBlkRefObjectContextData();
    ~KoDbBlkRefObjectContextData() override;

    KoGePoint3d positionInEcs() const { return mPlacement.positionInEcs; }
    Tarn::ErrorStatus setPositionInEcs(const KoGePoint3d& position);
    double rotation() const { return mPlacement.rotation; }
    /// Stored reduced to 0 up to 2π.
    Tarn::ErrorStatus setRotation(double rotation);
    KoGeScale3d scaleFactors() const { return mPlacement.scale; }
    Tarn::ErrorStatus setScaleFactors(const KoGeScale3d& scale);

    /// Audits the placement for the reference's audit: the rotation as an angle and each scale factor as a scale
    /// that is not zero (either sets `changed`), and the position's coordinates as reals (a bad one adds 1 to
    /// `errors`). The checks count what they find in the audit; when fixing, the placement takes the repaired
    /// values. eInvalidInput without audit info.
    using KoDbAnnotScaleObjectContextData::audit;
    virtual Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo, KoDbBlockReference* reference, int& errors,
                                    bool& changed);

    const KoDbBlockPlacement& placement() const { return mPlacement; }
    /// The placement for changing in place; the data count as changed.
    KoDbBlockPlacement& changePlacement();

    /// Only data of exactly this class: eIllegalEntityType otherwise.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Every one of the groups 10, 50, 41, 42 and 43 is required: eMissingZtxField names the first one missing.
    /// An unknown group ends the read with eInvalidZtxCode.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbBlockPlacement mPlacement;
};

/// The object-context protocol of block references: each annotation scale gets its own placement, made so that
/// the block keeps its size on paper.
class KODB_API KoDbObjectContextBlkRefPE : public KoDbObjectContextPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextBlkRefPE);

public:
    KoDbObjectContextData* createContextData(const KoDbObject* object, const KoString& collectionName,
                                             const KoDbObjectContext* context, KoDbObjectContextData* templateData,
                                             const KoDbContextDataSubManager* subManager) const override;
    KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const override;
    /// Every other placement takes the position and rotation of the context's, and its size on paper.
    Tarn::ErrorStatus synchronizeContextData(const KoDbObject* object, const KoDbObjectContext& context) const override;

    using KoDbObjectContextPE::addContext;
    using KoDbObjectContextPE::removeContext;
    /// The reference's attributes follow it: each is given the scale too (the reference is open for read
    /// meanwhile), and the status of opening the reference for write again is answered.
    Tarn::ErrorStatus addContext(KoDbObject* object, const KoDbObjectContext& context) const override;
    /// The attributes lose the scale too; the reference's own status is answered.
    Tarn::ErrorStatus removeContext(KoDbObject* object, const KoDbObjectContext& context) const override;
    Tarn::ErrorStatus removeAllContexts(KoDbObject* object, const KoString& collectionName) const override;
    Tarn::ErrorStatus addCurrentContext(KoDbObject* object, const KoString& collectionName,
                                        KoDbObjectContextData* templateData) const override;

protected:
    Tarn::ErrorStatus saveContextDataManager(KoDbObject* object, KoDbObjectContextDataManager* manager) const override;
};

/// The default placement data of a reference's annotation scales; null when it has none of this class.
KODB_API KoDbBlkRefObjectContextData* getBlkAnnoScaleDefaultContextData(const KoDbBlockReference* reference);
/// The placement data that apply at the current scale when the reference keeps placements per scale: the one data
/// of a reference that has one, else the data of the current scale, else the default data. Null for a reference
/// without placements per scale, whose own placement applies.
KODB_API KoDbBlkRefObjectContextData* getBlkAnnoCurrentScaleContextData(const KoDbBlockReference* reference);
KODB_API KoGePoint3d getBlkAnnoPositionInEcs(const KoDbBlockReference* reference);
KODB_API double getBlkAnnoRotation(const KoDbBlockReference* reference);
/// With annotationScaled false, the factors without the scale of the data (1:50 and factors 50 give 1).
KODB_API KoGeScale3d getBlkAnnoScaleFactors(const KoDbBlockReference* reference, bool annotationScaled);
/// Draws an annotative reference in a viewport: at the viewport's scale, and while every scale shows there, the
/// other scales first in the ghost colour.
KODB_API void drawBlkRefAnnotative(KoDbBlockReference* reference, KoGiViewportDraw* draw, bool forceDraw);
