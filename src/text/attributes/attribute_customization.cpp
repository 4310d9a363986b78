/*
 * Defines the property customization of attributes and builds a sample attribute for it. The work
 * happens in createSampleObjects, which adds a new block, a reference to it in model space and an
 * attribute on that reference; makeSampleObject clears the caller's id and hands over to it. An
 * object is deleted here only when its container refuses it, and closed once it has been accepted.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/attributes/attribute_customization.h>

KORX_CONS_DEFINE_MEMBERS(KoDbAttributePropCustomizationPE, KoDbPropertyFilterCustomizationPE,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kTransformAllowed |
                                       KoDbProxyFlags::kLayerChangeAllowed | KoDbProxyFlags::kLinetypeChangeAllowed)

KoDbAttributePropCustomizationPE::~KoDbAttributePropCustomizationPE() = default;

bool KoDbAttributePropCustomizationPE::filteringSwitchedOff()
{
    return false;
}

bool KoDbAttributePropCustomizationPE::makeSampleObject(KoDbDatabase* database, const KoRxClass*,
                                                        KoDbObjectId& sampleId, const char16_t*)
{
    // Cleared first, so the id is null whenever no attribute was appended, whatever the function
    // returns.
    sampleId.setNull();
    return createSampleObjects(database, &sampleId);
}

bool KoDbAttributePropCustomizationPE::createSampleObjects(KoDbDatabase* database, KoDbObjectId* attributeId)
{
    if (!database)
        return false;
    KoDbBlockTable* table = nullptr;
    if (database->getSymbolTable(table, KoDb::kForWrite) != Tarn::eOk)
        return false;
    auto* block = new KoDbBlockTableRecord;
    KoDbObjectId blockId;
    const bool added = block->setName(u"*U") == Tarn::eOk && table->add(blockId, block) == Tarn::eOk;
    KoDbObjectId modelSpace;
    // Looked up while the table is still open, so that one close serves every path below.
    const bool found = table->getAt(u"*Model_Space", modelSpace) == Tarn::eOk;
    (void)table->close();
    // A block the table did not take still belongs to this function; setName runs first, so a
    // refused name means add was never called.
    if (!added) {
        delete block;
        return false;
    }
    (void)block->close();
    if (!found)
        return false;
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpace, KoDb::kForWrite);
    if (space.status() != Tarn::eOk)
        return false;
    auto* reference = new KoDbBlockReference(KoGePoint3d::kOrigin, blockId);
    KoDbObjectId referenceId;
    if (space->appendKoDbEntity(referenceId, reference) != Tarn::eOk) {
        delete reference;
        return true;
    }
    auto* attribute = new KoDbAttribute;
    KoDbObjectId id;
    if (reference->appendAttribute(id, attribute) == Tarn::eOk) {
        (void)attribute->close();
        if (attributeId)
            *attributeId = id;
    } else {
        delete attribute;
    }
    (void)reference->close();
    return true;
}
