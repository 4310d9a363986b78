// The attribute list of a block reference: its entries are attributes, which this folder brings.

#include <kodb/database/ids/object_iterator.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/references/block_reference_imp.h"

namespace {

// Tables and other classes derived from the reference keep no attributes of their own.
bool takesAttributes(const KoDbBlockReference& reference)
{
    return reference.isA() == KoDbBlockReference::desc() || reference.isA() == KoDbMInsertBlock::desc();
}

} // namespace

Tarn::ErrorStatus KoDbBlockReference::appendAttribute(KoDbObjectId& id, KoDbAttribute* attribute)
{
    id.setNull();
    if (!takesAttributes(*this))
        return Tarn::eIllegalEntityType;
    if (!attribute)
        return Tarn::eNullEntityPointer;
    if (!objectId())
        return Tarn::eNoDatabase;
    assertWriteEnabled();
    KoDbImpBlockReference* imp = referenceImp();
    const Tarn::ErrorStatus status = imp->appendSubEntity(id, attribute);
    if (status == Tarn::eOk)
        imp->setHasAttributes(true);
    return status;
}

Tarn::ErrorStatus KoDbBlockReference::appendAttribute(KoDbAttribute* attribute)
{
    if (objectId()) {
        KoDbObjectId id;
        return appendAttribute(id, attribute);
    }
    if (!takesAttributes(*this))
        return Tarn::eIllegalEntityType;
    if (!attribute)
        return Tarn::eNullEntityPointer;
    assertWriteEnabled();
    KoDbImpBlockReference* imp = referenceImp();
    KoDbObjectId id;
    const Tarn::ErrorStatus status = imp->appendSubEntity(id, attribute);
    if (status == Tarn::eOk)
        imp->setHasAttributes(true);
    return status;
}

KoDbObjectIterator* KoDbBlockReference::attributeIterator() const
{
    return new KoDbObjectIterator(this);
}
