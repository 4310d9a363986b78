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

namespace {

/// A rename prefix "$n$" stripped from a name that has one and something after it; other names as they are.
KoString withoutRenamePrefix(const KoString& name)
{
    const std::u16string text = name.kwszPtr();
    if (text.size() < 4 || text[0] != u'$')
        return name;
    std::size_t at = 1;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
        ++at;
    if (at == 1 || at >= text.size() - 1 || text[at] != u'$')
        return name;
    return KoString(text.substr(at + 1).c_str());
}

/// The first "$n$name" (after the prefix) that the dictionary does not hold.
KoString freeMangledName(const KoDbDictionary& dictionary, const KoString& prefix, const KoString& name)
{
    for (int n = 0;; ++n) {
        KoString candidate;
        (void)candidate.format(u"%s$%d$%s", prefix.kwszPtr(), n, name.kwszPtr());
        if (!dictionary.has(candidate.kwszPtr()))
            return candidate;
    }
}

} // namespace

Tarn::ErrorStatus KoDbUnderlayDefinition::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                                      bool isPrimary) const
{
    clone = nullptr;
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    KoDb::DuplicateRecordCloning rule = idMap.duplicateRecordCloning();
    const bool named = context == KoDb::kCloneXrefBind || context == KoDb::kCloneWblock ||
                       context == KoDb::kCloneXrefInsert || context == KoDb::kCloneWblockObjects;
    if (!named || (context == KoDb::kCloneWblock && rule == KoDb::kDupNotApplicable))
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    KoDbIdPair known(objectId(), KoDbObjectId(), false, false, false);
    if (idMap.compute(known) && !known.value().isNull())
        return Tarn::eOk;
    // The kind's dictionary of the destination: the owner itself, or the one of the named-objects dictionary of
    // the destination drawing, made when missing.
    KoDbDictionary* target = nullptr;
    if (KoDbDatabase* destination = KoDbDatabase::cast(owner)) {
        if (const Tarn::ErrorStatus status = kindDictionary(*destination, dictionaryKey(isA()), target);
            status != Tarn::eOk)
            return status;
    } else if (KoDbDictionary* dictionary = KoDbDictionary::cast(owner)) {
        if (const Tarn::ErrorStatus status = dictionary->upgradeOpen();
            status != Tarn::eOk && status != Tarn::eWasOpenForWrite)
            return status;
        target = dictionary;
    } else {
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    }
    const bool ownTarget = target != KoDbDictionary::cast(owner);
    auto finish = [&](Tarn::ErrorStatus status) {
        if (ownTarget)
            (void)target->close();
        return status;
    };
    KoDbIdPair ownerPair(ownerId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(ownerPair))
        (void)idMap.assign(KoDbIdPair(ownerId(), target->objectId(), false, false, true));
    if (rule == KoDb::kDupReplace)
        rule = KoDb::kDupIgnore;
    KoString name;
    {
        KoDbObjectPointer<KoDbDictionary> source(ownerId(), KoDb::kForRead);
        if (source.status() != Tarn::eOk)
            return finish(source.status());
        if (const Tarn::ErrorStatus status = source->nameAt(objectId(), name); status != Tarn::eOk)
            return finish(status);
    }
    switch (rule) {
    case KoDb::kDupXrefMangle:
        // The prefix of a bind would be the reference's name in the drawing's reference graph; a definition
        // outside such a graph has none.
        name = freeMangledName(*target, KoString(), name);
        break;
    case KoDb::kDupMangleName: name = freeMangledName(*target, KoString(), name); break;
    case KoDb::kDupUnmangleName: name = withoutRenamePrefix(name); break;
    default: break;
    }
    if (rule == KoDb::kDupIgnore || rule == KoDb::kDupUnmangleName) {
        KoDbObjectId existing;
        if (target->getAt(name.kwszPtr(), existing) == Tarn::eOk)
            return finish(idMap.assign(KoDbIdPair(objectId(), existing, false, false, false)));
    }
    Tarn::ErrorStatus status = KoDbObject::wblockClone(target, clone, idMap, isPrimary);
    if (status == Tarn::eOk && clone) {
        KoDbObjectId added;
        status = target->setAt(name.kwszPtr(), clone, added);
        if (status != Tarn::eOk) {
            (void)clone->close();
            clone = nullptr;
        }
    }
    return finish(status);
}
