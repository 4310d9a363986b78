#pragma once

#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/export.h>
#include <kodb/text/entities/text_modes.h>

class KoDbAuditInfo;
class KoDbImpTextObjectContextData;
class KoDbText;
class KoGePoint2d;

/// Where a single-line text (and an attribute or attribute definition) sits at one annotation scale: its
/// insertion point and alignment point in the plane of its normal, its rotation in radians and its horizontal
/// mode. Every text has at least its default data, made with it; the object-context protocol of text makes the
/// data of further scales by cloning it.
///
/// The setters check that the data is open for write and mark it modified; none of them checks a range (the
/// audit reports what is out of it).
class KODB_API KoDbTextObjectContextData : public KoDbAnnotScaleObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbTextObjectContextData);

public:
    KoDbTextObjectContextData();
    ~KoDbTextObjectContextData() override;

    /// The text's values at this scale: insertion and alignment points in the entity's coordinate system, the
    /// rotation in radians and the horizontal mode. The setters need the data open for write, mark them modified
    /// and answer eOk.
    KoGePoint2d positionInEcs() const;
    Tarn::ErrorStatus setPositionInEcs(const KoGePoint2d& position);
    KoGePoint2d alignmentPointInEcs() const;
    Tarn::ErrorStatus setAlignmentPointInEcs(const KoGePoint2d& point);
    double rotation() const;
    Tarn::ErrorStatus setRotation(double rotation);
    KoDb::TextHorzMode horizontalMode() const;
    /// Keeps the low 16 bits of the mode.
    Tarn::ErrorStatus setHorizontalMode(KoDb::TextHorzMode mode);

    /// Checks the mode (bits above the low three), the rotation as an angle and the two points as reals; each
    /// finding is reported on the text and counted in errors, and fixed when the audit fixes. rotationReported
    /// tells whether the rotation was reported.
    using KoDbObject::audit;
    Tarn::ErrorStatus audit(KoDbAuditInfo* info, KoDbText* text, int& errors, bool& rotationReported);
    using KoDbAnnotScaleObjectContextData::audit;

    /// eIllegalEntityType, copying nothing, unless other is text data (of this class or derived).
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Groups 10, 11, 50 and 70 are all required: eMissingZtxField names the bit of the first one missing (1 for
    /// 10, 2 for 50, 4 for 70, 8 for 11). eInvalidResBuf when the filer fails before the end of the object.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    /// For subclasses whose state derives from the text data's.
    explicit KoDbTextObjectContextData(KoDbImpTextObjectContextData* imp);

private:
    KoDbImpTextObjectContextData* textImp() const;
};

/// The object-context protocol of text, attributes and attribute definitions: the manager lives in the text's
/// implementation, a new scale's data is a clone of the template (text data) or of the default data, and
/// synchronising copies the placement of one scale to every other.
class KODB_API KoDbObjectContextTextPE : public KoDbObjectContextPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextTextPE);

public:
    KoDbObjectContextData* createContextData(const KoDbObject* object, const KoString& collectionName,
                                             const KoDbObjectContext* context, KoDbObjectContextData* templateData,
                                             const KoDbContextDataSubManager* subManager) const override;
    KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const override;
    /// Position, alignment point, rotation and horizontal mode of the data of the context go to every other data
    /// of the annotation scales. eNullObjectPointer, or eInvalidInput without data for the context.
    Tarn::ErrorStatus synchronizeContextData(const KoDbObject* object, const KoDbObjectContext& context) const override;
    using KoDbObjectContextPE::addContext;
    /// An attribute or a definition added without template stands at the new scale as it stands at its default
    /// one, about the insertion point of its annotative block reference; other texts add as any object does.
    /// eNullObjectPointer for null.
    Tarn::ErrorStatus addContext(KoDbObject* object, const KoDbObjectContext& context,
                                 KoDbObjectContextData* templateData) const override;
    // The MText of a multi-line attribute or definition keeps the same scales as its owner: what is added to,
    // removed from or made the default of the owner is done to the MText too. An MText without the protocol gives
    // eInvalidInput.
    using KoDbObjectContextPE::removeContext;
    Tarn::ErrorStatus removeContext(KoDbObject* object, const KoDbObjectContext& context) const override;
    Tarn::ErrorStatus setDefaultContext(KoDbObject* object, const KoDbObjectContext& context) const override;
    /// For a multi-line object the MText loses the scales too and is annotative afterwards as the object is.
    Tarn::ErrorStatus removeAllContexts(KoDbObject* object, const KoString& collectionName) const override;

protected:
    Tarn::ErrorStatus saveContextDataManager(KoDbObject* object, KoDbObjectContextDataManager* manager) const override;
};

/// The text's default data of the annotation scales; null for null, for an object without the protocol, or when
/// the default is of another class.
KODB_API KoDbTextObjectContextData* getTextAnnoScaleDefaultContextData(const KoDbText* text);
/// The data that applies at the current annotation scale: the default unless the text has data of that scale.
KODB_API KoDbTextObjectContextData* getTextAnnoScaleCurrentContextData(const KoDbText* text);
