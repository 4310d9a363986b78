// Copying underlay references into other drawings: the definition goes along into the kind's dictionary of the
// destination, unless that dictionary holds a definition of the same entry name, which the copy then uses.

#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "attachments/underlays/underlay_imp.h"

namespace {

/// The destination's dictionary of the kind, made when missing; open for write.
Tarn::ErrorStatus kindDictionary(KoDbDatabase& destination, const KoString& key, KoDbDictionary*& dictionary)
{
    dictionary = nullptr;
    KoDbDictionary* named = nullptr;
    if (const Tarn::ErrorStatus status = destination.getNamedObjectsDictionary(named, KoDb::kForWrite);
        status != Tarn::eOk)
        return status;
    KoDbObjectId id;
    Tarn::ErrorStatus status = named->getAt(key.kwszPtr(), id);
    if (status == Tarn::eKeyNotFound) {
        auto* made = new KoDbDictionary;
        status = named->setAt(key.kwszPtr(), made, id);
        if (status == Tarn::eOk)
            (void)made->close();
        else
            delete made;
    }
    (void)named->close();
    if (status != Tarn::eOk)
        return status;
    return kodbOpenKoDbObject(dictionary, id, KoDb::kForWrite);
}

/// Brings the definition into the destination for an insert, or maps it onto the one of its entry name there.
Tarn::ErrorStatus bringDefinition(const KoDbObjectId& definitionId, KoDbIdMapping& idMap)
{
    KoDbDatabase* destination = nullptr;
    if (idMap.destDb(destination) != Tarn::eOk || !destination)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(definitionId, KoDb::kForRead);
    if (definition.status() != Tarn::eOk)
        return definition.status();
    if (definition->database() == destination)
        return Tarn::eOk;
    KoDbIdPair known(definitionId, KoDbObjectId(), false, false, false);
    if (idMap.compute(known) && !known.value().isNull())
        return Tarn::eOk;
    KoString name;
    {
        KoDbObjectPointer<KoDbDictionary> source(definition->ownerId(), KoDb::kForRead);
        if (source.status() != Tarn::eOk)
            return source.status();
        if (const Tarn::ErrorStatus status = source->nameAt(definitionId, name); status != Tarn::eOk)
            return status;
    }
    KoDbDictionary* target = nullptr;
    if (const Tarn::ErrorStatus status =
            kindDictionary(*destination, KoDbUnderlayDefinition::dictionaryKey(definition->isA()), target);
        status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbObjectId existing;
    if (target->getAt(name.kwszPtr(), existing) == Tarn::eOk) {
        status = idMap.assign(KoDbIdPair(definitionId, existing, true, true, true));
    } else {
        KoDbObject* clone = nullptr;
        status = definition->deepClone(target, clone, idMap, true);
        if (status == Tarn::eOk && clone) {
            KoDbObjectId added;
            status = target->setAt(name.kwszPtr(), clone, added);
            (void)clone->close();
        }
    }
    if (status == Tarn::eOk)
        (void)idMap.assign(KoDbIdPair(definition->ownerId(), target->objectId(), true, true, true));
    (void)target->close();
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbUnderlayReference::deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                                   bool isPrimary) const
{
    clone = nullptr;
    const KoDbObjectId definitionId = KoDbImpUnderlayReference::of(this)->definitionId;
    // An insert that keeps its source intact is an insert no less.
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    if ((context == KoDb::kCloneInsert || context == KoDb::kCloneInsertCopy) && !definitionId.isNull())
        if (const Tarn::ErrorStatus status = bringDefinition(definitionId, idMap); status != Tarn::eOk)
            return status;
    const Tarn::ErrorStatus status = KoDbEntity::deepClone(owner, clone, idMap, isPrimary);
    // The copy becomes a reactor of its definition when it is first closed, once its ids are translated.
    if (status == Tarn::eOk && clone)
        if (const KoDbUnderlayReference* copy = KoDbUnderlayReference::cast(clone))
            KoDbImpUnderlayReference::of(copy)->reactorPending = true;
    return status;
}
