// The property-filter customization of block references: a sample reference for the host's property filter.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

// Makes a throwaway block reference that a property filter can query, and places it in model
// space. The sample needs a block to point at, so an empty record goes into the block table first;
// the reference is then pointed at it and appended. Until the append succeeds this code owns the
// reference and deletes it on failure; afterwards the database owns it and it is only closed.
KORX_CONS_DEFINE_MEMBERS(KoDbBlockRefPropCustomizationPE, KoDbPropertyFilterCustomizationPE,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kTransformAllowed |
                                       KoDbProxyFlags::kLayerChangeAllowed | KoDbProxyFlags::kLinetypeChangeAllowed)

KoDbBlockRefPropCustomizationPE::~KoDbBlockRefPropCustomizationPE() = default;

bool KoDbBlockRefPropCustomizationPE::filteringSwitchedOff()
{
    return false;
}

bool KoDbBlockRefPropCustomizationPE::makeSampleObject(KoDbDatabase* database, const KoRxClass* objectClass,
                                                       KoDbObjectId& sampleId, const char16_t*)
{
    // Cleared before the first check, so the early failures below hand back a null id.
    sampleId.setNull();
    if (!database || !objectClass)
        return false;
    // The class passed in decides what is built; for one that is not a block reference the cast
    // gives null, and the object is deleted through the original pointer.
    KoRxObject* made = const_cast<KoRxClass*>(objectClass)->create();
    auto* reference = KoDbBlockReference::cast(made);
    if (!reference) {
        delete made;
        return false;
    }
    KoDbBlockTable* table = nullptr;
    if (database->getSymbolTable(table, KoDb::kForWrite) != Tarn::eOk) {
        delete reference;
        return false;
    }
    auto* block = new KoDbBlockTableRecord;
    KoDbObjectId blockId;
    // The name is set first: a record that refuses it never reaches the table.
    const bool added = block->setName(u"*U") == Tarn::eOk && table->add(blockId, block) == Tarn::eOk;
    KoDbObjectId modelSpace;
    const bool found = table->getAt(kodbModelSpaceName, modelSpace) == Tarn::eOk;
    // A record that the table took belongs to the database and is closed; one that it did not take
    // is still owned here.
    if (added)
        (void)block->close();
    else
        delete block;
    (void)table->close();
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpace, KoDb::kForWrite);
    // The tests run in order: the open status is checked before space is used, and the reference
    // has its block before it is appended.
    if (!added || !found || space.status() != Tarn::eOk || reference->setBlockTableRecord(blockId) != Tarn::eOk ||
        space->appendKoDbEntity(sampleId, reference) != Tarn::eOk) {
        sampleId.setNull();
        delete reference;
        return false;
    }
    (void)reference->close();
    return true;
}
