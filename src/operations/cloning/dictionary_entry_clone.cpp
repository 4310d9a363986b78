// The styles kept in dictionaries, merged into the destination's dictionaries when a clone merges named objects.

#include <kodb/database/ids/id_mapping.h>

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "entities/multilines/mline_style_imp.h"
#include "operations/cloning/clone_session.h"
#include "parametric/dynblocks/drc_replace_reactor.h"

#include <new>
#include <string>

bool kodbMergesDictionaryEntries(const KoDbIdMapping& idMap)
{
    switch (idMap.deepCloneContext()) {
    case KoDb::kCloneXrefBind:
    case KoDb::kCloneXrefInsert:
    case KoDb::kCloneWblockObjects: return true;
    case KoDb::kCloneWblock: return idMap.duplicateRecordCloning() != KoDb::kDupNotApplicable;
    default: return false;
    }
}

void addIdPairIfAbsent(KoDbObjectId source, KoDbObjectId counterpart, KoDbIdMapping& idMap)
{
    KoDbIdPair pair(source, counterpart, false, false, true);
    if (!idMap.compute(pair))
        (void)idMap.assign(KoDbIdPair(source, counterpart, false, false, true));
}

namespace {

// The destination's dictionary opened for write, or taken as it stands when the caller holds it open for write
// already (openedHere then stays false). eWrongObjectType for an object of another class.
Tarn::ErrorStatus openTargetDictionary(KoDbObjectId id, KoDbDictionary*& target, bool& openedHere)
{
    Tarn::ErrorStatus status = kodbOpenKoDbObject(target, id, KoDb::kForWrite);
    openedHere = status == Tarn::eOk;
    KoDbObject* held = nullptr;
    if (status == Tarn::eWasOpenForWrite && id.stub()->getObject(held) == Tarn::eOk && held && held->isWriteEnabled()) {
        target = KoDbDictionary::cast(held);
        status = target ? Tarn::eOk : Tarn::eWrongObjectType;
    }
    return status == Tarn::eNotThatKindOfClass ? Tarn::eWrongObjectType : status;
}

// The first key free in the destination for an entry whose name it holds already: numbered after the name, or
// mangled with the number (and, when binding, the reference's prefix) before it.
std::u16string freeKey(const std::u16string& name, const KoDbDictionaryEntryMerge& rules, bool binding,
                       const KoDbDictionary& target)
{
    using kodb::cloning::toU16;
    for (std::int32_t number = rules.numberedName ? 1 : 0;; ++number) {
        std::u16string key = rules.numberedName ? name + u"_" + toU16(number)
                                                : (binding ? std::u16string(rules.bindPrefix) : u"") + u"$" +
                                                      toU16(number) + u"$" + name;
        if (!target.has(key.c_str()))
            return key;
    }
}

} // namespace

Tarn::ErrorStatus kodbWblockCloneDictionaryEntry(const KoDbObject& source, KoRxObject* owner, KoDbObject*& clone,
                                                 KoDbIdMapping& idMap, bool isPrimary,
                                                 const KoDbDictionaryEntryMerge& rules)
{
    using kodb::cloning::toU16;
    clone = nullptr;
    KoDbIdPair done(source.objectId(), KoDbObjectId(), false, false, false);
    if (idMap.compute(done) && !done.value().isNull())
        return Tarn::eOk;
    // The destination's counterpart of the source's dictionary, paired by the clone's fixed objects, or the
    // dictionary that the caller names as the clone's owner.
    if (const auto* named = KoDbDictionary::cast(owner); named && named->database() && !source.ownerId().isNull())
        addIdPairIfAbsent(source.ownerId(), named->objectId(), idMap);
    KoDbIdPair holder(source.ownerId(), KoDbObjectId(), false, false, false);
    if (source.ownerId().isNull() || !idMap.compute(holder) || holder.value().isNull() ||
        holder.value() == source.ownerId())
        return source.KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    KoString sourceName;
    {
        KoDbDictionary* dictionary = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(dictionary, source.ownerId(), KoDb::kForRead);
        if (status == Tarn::eOk) {
            status = dictionary->nameAt(source.objectId(), sourceName);
            (void)dictionary->close();
        } else if (status != Tarn::eNotThatKindOfClass) {
            return status;
        }
        if (status != Tarn::eOk)
            return source.KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    }
    KoDb::DuplicateRecordCloning requested = idMap.duplicateRecordCloning();
    if (requested == KoDb::kDupReplace && rules.replaceKeepsEntry)
        requested = KoDb::kDupIgnore;
    std::u16string name = sourceName.kwszPtr() ? sourceName.kwszPtr() : u"";
    // Unmangling takes the name back from a "$n$" prefix that an earlier mangling gave it.
    if (requested == KoDb::kDupUnmangleName && !rules.numberedName)
        name = kodb::stripDollarNumberPrefix(name);
    // The dictionary may be the owner the caller holds open for write already.
    KoDbDictionary* target = nullptr;
    bool openedHere = false;
    Tarn::ErrorStatus status = openTargetDictionary(holder.value(), target, openedHere);
    if (status != Tarn::eOk)
        return status;
    struct Close
    {
        KoDbObject* target;
        bool openedHere;
        ~Close()
        {
            if (openedHere)
                (void)target->close();
        }
    } closer{target, openedHere};
    KoDbObjectId existing;
    (void)target->getAt(name.c_str(), existing);
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    const bool binding = context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert;
    const KoDb::DuplicateRecordCloning rule = binding ? KoDb::kDupXrefMangle : requested;
    bool same = !existing.isNull();
    if (same && rules.sameEntry) {
        KoDbObject* other = nullptr;
        same = kodbOpenKoDbObject(other, existing, KoDb::kForRead) == Tarn::eOk && rules.sameEntry(source, *other);
        if (other)
            (void)other->close();
    }
    // An entry of the name that stands for the source takes its place in the clone, by the rule.
    if (same && (rule == KoDb::kDupIgnore || rule == KoDb::kDupUnmangleName || rules.sameEntry)) {
        status = idMap.assign(KoDbIdPair(source.objectId(), existing, false, false, true));
        return status == Tarn::eHandleExists ? Tarn::eOk : status;
    }
    // The mangling rules always give the clone a prefixed name; the others only when the name is taken.
    const bool mangles = !rules.numberedName && (rule == KoDb::kDupXrefMangle || rule == KoDb::kDupMangleName);
    const std::u16string key = mangles || (!existing.isNull() && rule != KoDb::kDupReplace)
                                   ? freeKey(name, rules, binding || rule == KoDb::kDupXrefMangle, *target)
                                   : name;
    status = source.KoDbObject::wblockClone(target, clone, idMap, false);
    if (status == Tarn::eOk && clone) {
        if (!existing.isNull() && rule == KoDb::kDupReplace) {
            // The copy takes the place of the destination's entry: its id, and so every reference to it. The
            // record of the replacement has its room first: once the copy has the entry's place, the replacement
            // must reach the end or the abort of the clone, which gives the entry back.
            const KoDbObjectId copyId = clone->objectId();
            status = DrcReplaceReactor::instance().makeRoomForOne() ? clone->swapIdWith(existing) : Tarn::eOutOfMemory;
            if (status == Tarn::eOk) {
                KoDbObject* opened = nullptr;
                if (kodbOpenKoDbObject(opened, copyId, KoDb::kForWrite) == Tarn::eOk) {
                    // Closed on every way out; an erase that runs out of memory leaves the entry for the abort.
                    KoDbObjectPointer<KoDbObject> replaced;
                    (void)replaced.acquire(opened);
                    // The graphics system's node of the entry goes on with the copy that now stands for it.
                    clone->setGsNode(replaced->gsNode());
                    replaced->setGsNode(nullptr);
                    try {
                        (void)replaced->erase(true);
                    } catch (const std::bad_alloc&) {
                        status = Tarn::eOutOfMemory;
                    }
                }
                (void)idMap.change(KoDbIdPair(source.objectId(), existing, true, false, true));
                // The copy takes the entry's extended data and extension dictionary when the clone ends; an abort
                // gives the entry its id back.
                kodb::cloning::queueDrcReplace(&idMap, copyId, existing);
            }
        } else {
            KoDbObjectId added;
            status = target->setAt(key.c_str(), clone, added);
            if (status == Tarn::eOk)
                (void)idMap.change(KoDbIdPair(source.objectId(), clone->objectId(), true, false, true));
        }
    }
    return status;
}
