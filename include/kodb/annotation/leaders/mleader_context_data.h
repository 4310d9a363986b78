#pragma once

#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockReference;
class KoDbImpMLeaderObjectContextData;
class KoDbMLeader;
class KoDbMText;

/// What a multileader keeps apart at each annotation scale: its leaders with their lines, the content base point,
/// the MText or block reference of the content (neither in a drawing, both owned by the data), the sizes already
/// multiplied by the content scale, and the plane, whose normal is the multileader's normal and whose X axis tells
/// the two sides of the content apart.
class KODB_API KoDbMLeaderObjectContextData : public KoDbAnnotScaleObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbMLeaderObjectContextData);

public:
    KoDbMLeaderObjectContextData();
    ~KoDbMLeaderObjectContextData() override;

    /// Drawing units per unit of the multileader's own sizes.
    double scale() const;
    KoGePoint3d contentBasePoint() const;
    double textHeight() const;
    double arrowSize() const;
    double landingGap() const;
    std::int32_t textLeftAttachmentType() const;
    std::int32_t textRightAttachmentType() const;
    std::int32_t textAlignmentType() const;
    std::int32_t blockConnectionType() const;
    KoGePlane plane() const;
    /// The content, kept by the data; null when it has none.
    const KoDbMText* mtext() const;
    const KoDbBlockReference* blockReference() const;
    int numLeaders() const;

    /// eIllegalEntityType, copying nothing, unless other is multileader data.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoDbImpMLeaderObjectContextData* dataImp() const;
};

/// The object-context protocol of multileaders: the manager lives in the multileader's implementation and a new
/// scale's data is a copy of the template or of the default data, brought to its own content scale.
class KODB_API KoDbObjectContextMLeaderPE : public KoDbObjectContextPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextMLeaderPE);

public:
    KoDbObjectContextData* createContextData(const KoDbObject* object, const KoString& collectionName,
                                             const KoDbObjectContext* context, KoDbObjectContextData* templateData,
                                             const KoDbContextDataSubManager* subManager) const override;
    KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const override;

protected:
    Tarn::ErrorStatus saveContextDataManager(KoDbObject* object, KoDbObjectContextDataManager* manager) const override;
};

/// Whether a multileader is annotative, asked and changed by the annotation-scale machinery.
class KODB_API KoDbAnnotativeObjectMLeaderPE : public KoDbAnnotativeObjectPE
{
    KORX_DECLARE_MEMBERS(KoDbAnnotativeObjectMLeaderPE);

public:
    /// The multileader's flag; false for another object.
    bool annotative(KoDbObject* object) const override;
    /// eInvalidInput for an object that is neither a multileader nor has the object-context protocol.
    Tarn::ErrorStatus setAnnotative(KoDbObject* object, bool annotative) const override;
    /// eNullPtr for another object; eOk with `changed` false when the style does not open.
    Tarn::ErrorStatus setFromStyle(KoDbObject* object, bool& changed) const override;
    /// Always false.
    bool forceAnnoAllVisible(KoDbObject* object) const override;
    /// eNotImplementedYet.
    Tarn::ErrorStatus setForceAnnoAllVisible(KoDbObject* object, bool force) const override;
    /// Every other scale becomes a copy of the current one at its own scale. eNullObjectPointer without data.
    Tarn::ErrorStatus resetScaleDependentProperties(KoDbObject* object) const override;
};

/// The multileader's default data of the annotation scales, made when it has none; null for null.
KODB_API KoDbMLeaderObjectContextData* getMLeaderAnnoScaleDefaultContextData(const KoDbMLeader* mleader);
/// The data of the current annotation scale: the default unless the multileader has data of that scale.
KODB_API KoDbMLeaderObjectContextData* getMLeaderAnnoScaleCurrentContextData(const KoDbMLeader* mleader);
