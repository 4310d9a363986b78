// Operations of KoDbObject whose machinery lives in rooms that are still to be built. Each answers
// eNotImplementedYet until then.

#include <kodb/database/objects/object.h>

Tarn::ErrorStatus KoDbObject::getObjectSaveVersion(const KoDbZsfFiler*, KoDb::KoDbZsfVersion& version,
                                                   KoDb::MaintenanceReleaseVersion& maintenance) const
{
    // TODO(database/filers): an object with a save-version override answers its own; the others the filer's.
    version = KoDb::kZsfCurrent;
    maintenance = KoDb::kMReleaseCurrent;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObject::getObjectSaveVersion(const KoDbZtxFiler*, KoDb::KoDbZsfVersion& version,
                                                   KoDb::MaintenanceReleaseVersion& maintenance) const
{
    // TODO(database/filers): an object with a save-version override answers its own; the others the filer's.
    version = KoDb::kZsfCurrent;
    maintenance = KoDb::kMReleaseCurrent;
    return Tarn::eNotImplementedYet;
}

KoDbObject* KoDbObject::decomposeForSave(KoDb::KoDbZsfVersion, KoDbObjectId& replaceId, bool& exchangeXData)
{
    // A plain object is saved as it is in every version.
    exchangeXData = true;
    replaceId.setNull();
    return nullptr;
}

Tarn::ErrorStatus KoDbObject::applyPartialUndo(KoDbZsfFiler*, KoRxClass*)
{
    // TODO(database/undo): replay the object's own steps (reactors, id swap, extended-data transform).
    return Tarn::eNotImplementedYet;
}

resbuf* KoDbObject::xData(const char16_t*) const
{
    // TODO(symbols/tables): name the applications and layers of the object's set through the database's tables.
    return nullptr;
}

Tarn::ErrorStatus KoDbObject::setXData(const resbuf*)
{
    // TODO(symbols/tables): resolve the chain's application and layer names through the database's tables.
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObject::deepClone(KoDbObject*, KoDbObject*& clone, KoDbIdMapping&, bool) const
{
    // TODO(operations/cloning): deep cloning through the deep-clone filer.
    clone = nullptr;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObject::wblockClone(KoRxObject*, KoDbObject*& clone, KoDbIdMapping&, bool) const
{
    // TODO(operations/cloning): wblock cloning through the wblock-clone filer.
    clone = nullptr;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObject::swapReferences(const KoDbIdMapping&)
{
    // A plain object refers to nothing beyond its common data, which the id translation handles.
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObject::audit(KoDbAuditInfo*)
{
    // TODO(operations/audit): audit the owner, reactors and extended data.
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObject::setField(const char16_t*, KoDbField*, KoDbObjectId& fieldId)
{
    // TODO(fields/objects): keep the field in the object's field dictionary.
    fieldId.setNull();
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObject::removeField(KoDbObjectId)
{
    // TODO(fields/objects): remove the field from the object's field dictionary.
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObject::removeField(const char16_t*, KoDbObjectId& fieldId)
{
    // TODO(fields/objects): remove the field from the object's field dictionary.
    fieldId.setNull();
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObject::removeField(const char16_t*)
{
    // TODO(fields/objects): remove the field from the object's field dictionary.
    return Tarn::eNotImplementedYet;
}
