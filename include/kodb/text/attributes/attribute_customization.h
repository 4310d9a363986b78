#pragma once

#include <kodb/database/entities/ecs_pe.h>

/// How the host shows the properties of attributes: filtered as any entity's, and on a sample attribute that
/// hangs on a reference to a new anonymous block in model space.
class KODB_API KoDbAttributePropCustomizationPE : public KoDbPropertyFilterCustomizationPE
{
    KORX_DECLARE_MEMBERS(KoDbAttributePropCustomizationPE);

public:
    ~KoDbAttributePropCustomizationPE() override;
    /// False: the properties of attributes are filtered.
    bool filteringSwitchedOff() override;
    /// createSampleObjects, the id of the sample attribute in sampleId.
    bool makeSampleObject(KoDbDatabase* database, const KoRxClass* objectClass, KoDbObjectId& sampleId,
                          const char16_t* classIdText) override;
    /// Adds an anonymous block "*U", a reference to it at the origin in model space and one new attribute on
    /// the reference. False when the block table cannot be opened for write or model space cannot be opened.
    bool createSampleObjects(KoDbDatabase* database, KoDbObjectId* attributeId = nullptr);
};
