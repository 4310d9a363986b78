#pragma once

#include <kodb/database/entities/ecs_pe.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockReference;
class KoDbImpDynBlockReference;
class KoDbImpDynBlockReferenceProperty;
class KoDbImpDynBlockTableRecord;

/// One named property of one parameter of one reference: its description, its current value and the road that
/// sets a value (make the node active, set, evaluate, rewrite the representation).
class KODB_API KoDbDynBlockReferenceProperty
{
public:
    using UnitsType = KoDbBlkParamPropertyDescriptor::UnitsType;

    KoDbDynBlockReferenceProperty();
    KoDbDynBlockReferenceProperty(const KoDbDynBlockReferenceProperty& other);
    KoDbDynBlockReferenceProperty& operator=(const KoDbDynBlockReferenceProperty& other);
    ~KoDbDynBlockReferenceProperty();

    KoDbObjectId blockId() const;
    KoString propertyName() const;
    KoString description() const;
    KoDbEvalVariant::Type propertyType() const;
    bool readOnly() const;
    bool show() const;
    UnitsType unitsType() const;
    /// Appends the allowed values behind what the array holds; eOk.
    Tarn::ErrorStatus getAllowedValues(KoArray<KoDbEvalVariant>& values) const;
    /// The current value; type kNone when it cannot be read.
    KoDbEvalVariant value() const;
    /// Sets the value and evaluates the reference, which must be open for write.
    Tarn::ErrorStatus setValue(const KoDbEvalVariant& value);

    KoDbImpDynBlockReferenceProperty* imp() const;

private:
    KoDbImpDynBlockReferenceProperty* mImp;
};

/// A transient view of a block reference as a dynamic one: its dynamic definition and anonymous representation,
/// its properties, the reset to the definition and the conversion into a static block. A view made from an id
/// opens the reference for read and closes it when it ends.
class KODB_API KoDbDynBlockReference
{
public:
    explicit KoDbDynBlockReference(KoDbBlockReference* reference);
    explicit KoDbDynBlockReference(KoDbObjectId referenceId);
    virtual ~KoDbDynBlockReference();
    KoDbDynBlockReference(const KoDbDynBlockReference&) = delete;
    KoDbDynBlockReference& operator=(const KoDbDynBlockReference&) = delete;

    /// Whether the block table record carries an evaluation graph with nodes.
    static bool isDynamicBlock(KoDbObjectId blockTableRecordId);
    bool isDynamicBlock() const;
    KoDbObjectId blockId() const;
    KoDbObjectId dynamicBlockTableRecord() const;
    KoDbObjectId anonymousBlockTableRecord() const;
    /// Appends the reference's properties; the array is not emptied first.
    void getBlockProperties(KoArray<KoDbDynBlockReferenceProperty>& properties) const;
    Tarn::ErrorStatus resetBlock();
    Tarn::ErrorStatus convertToStaticBlock();
    Tarn::ErrorStatus convertToStaticBlock(const KoString& name);

private:
    KoDbImpDynBlockReference* mImp;
};

/// A block table record seen as a dynamic block definition.
class KODB_API KoDbDynBlockTableRecord
{
public:
    explicit KoDbDynBlockTableRecord(KoDbObjectId blockTableRecordId);
    virtual ~KoDbDynBlockTableRecord();
    KoDbDynBlockTableRecord(const KoDbDynBlockTableRecord&) = delete;
    KoDbDynBlockTableRecord& operator=(const KoDbDynBlockTableRecord&) = delete;

    /// The record; null when the id given named no block table record.
    KoDbObjectId blockTableRecordId() const;
    bool isDynamicBlock() const;
    /// The anonymous records that represent this block.
    Tarn::ErrorStatus getAnonymousBlockIds(KoDbObjectIdArray& ids) const;
    /// Builds every anonymous record of this block again: eNullObjectId without a record, eInvalidInput when block
    /// references carry no representation protocol.
    Tarn::ErrorStatus updateAnonymousBlocks() const;

private:
    KoDbImpDynBlockTableRecord* mImp;
};

class KoDbGripData;
class KoGiViewportDraw;

/// Whether a grip of a dynamic block reference is seen edge-on in the viewport: always in a perspective view,
/// else when the normal of the grip's application data (a KoDbSBAppData) lies more than 80 degrees from the view
/// direction. False without grip data, application data or a viewport.
KODB_API bool isGripViewedEdgeOn(const KoDbGripData* gripData, const KoGiViewportDraw* viewportDraw);

/// How the host shows the properties of block references: filtered as any entity's, on a sample reference of a
/// new anonymous block in model space.
class KODB_API KoDbBlockRefPropCustomizationPE : public KoDbPropertyFilterCustomizationPE
{
    KORX_DECLARE_MEMBERS(KoDbBlockRefPropCustomizationPE);

public:
    ~KoDbBlockRefPropCustomizationPE() override;
    /// False: the properties of block references are filtered.
    bool filteringSwitchedOff() override;
    /// Makes an object of the class, gives it a new anonymous block "*U" and appends it to model space, its id
    /// in sampleId. False when the class makes no block reference or the block table or model space does not
    /// open for write.
    bool makeSampleObject(KoDbDatabase* database, const KoRxClass* objectClass, KoDbObjectId& sampleId,
                          const char16_t* classIdText) override;
};
