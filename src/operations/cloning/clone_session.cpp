// The begin, end and abort of a clone operation, and the translation of each clone's references at its end.

#include <kodb/attachments/sections/section.h>
#include <kodb/attachments/sections/section_manager.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/classes/rx_class.h>

#include "attachments/sections/section_imp.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/objects/xdata.h"
#include "foundation/basics/held_exception.h"
#include "operations/cloning/clone_filers.h"
#include "operations/cloning/clone_session.h"
#include "operations/cloning/id_mapping_imp.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kodb::cloning {
namespace {

/// Adds a cloned section to the destination's manager, which makes its name unique; a live flag stays only on the
/// manager's live section.
void registerClonedSection(KoDbDatabase& destination, const KoDbObjectId& id)
{
    KoDbSection* section = nullptr;
    if (kodbOpenKoDbObject(section, id, KoDb::kForWrite) != Tarn::eOk)
        return;
    KoDbSectionManager* manager = nullptr;
    if (kodbGetSectionManager(&destination, manager, KoDb::kForWrite, true) == Tarn::eOk) {
        KoDbImpSectionManager* list = KoDbImpSectionManager::of(manager);
        (void)list->addSection(section, section->getName(), true, true);
        KoDbObjectId live;
        if (section->isLiveSectionEnabled() && (list->findLiveSection(live) != Tarn::eOk || live != id))
            KoDbImpSection::of(section)->setLiveFlag(false);
        (void)manager->close();
    }
    (void)section->close();
}

// The rule a context imposes; -1 keeps the rule the caller set.
std::int32_t defaultRuleOf(KoDb::DeepCloneType context)
{
    switch (context) {
    case KoDb::kCloneCopy:
    case KoDb::kCloneHostDefined1:
    case KoDb::kCloneHostDefined2: return KoDb::kDupNotApplicable;
    case KoDb::kCloneXrefBind:
    case KoDb::kCloneXrefResolve: return KoDb::kDupXrefMangle;
    case KoDb::kCloneInsert:
    case KoDb::kCloneXrefInsert:
    case KoDb::kCloneInsertCopy: return KoDb::kDupIgnore;
    default: return -1;
    }
}

void holdNotifications(KoDbImpIdMapping& map, KoDbImpDatabase& database)
{
    map.markedDatabase = database.publicDatabase();
    map.markedLife = database.lifetime();
    map.notificationsWereOff = database.notificationsDisabled();
    map.wasInDeepClone = database.inDeepClone();
    database.suppressNotification();
    // While the mark stands, objects of this database tell their own reactors nothing of their changes and
    // closes, and a resurrection of proxies is not announced.
    database.setInDeepClone(true);
}

void releaseNotifications(KoDbImpIdMapping& map)
{
    if (KoDbImpDatabase* database = map.markedLife.expired() ? nullptr : KoDbImpDatabase::of(map.markedDatabase)) {
        database->setNotificationsDisabled(map.notificationsWereOff);
        database->setInDeepClone(map.wasInDeepClone);
    }
    map.markedDatabase = nullptr;
}

} // namespace

void releaseArrival(KoDbImpIdMapping& map)
{
    if (KoDbImpDatabase* database = map.arrivingLife.expired() ? nullptr : KoDbImpDatabase::of(map.arrivingAt))
        database->noteArrivingClone(false);
    map.arrivingAt = nullptr;
}

void endAbandonedClone(KoDbIdMapping& idMap) noexcept
{
    KoDbImpIdMapping& map = *idMap.imp();
    if (map.arrivingAt && !map.arrivingLife.expired()) {
        try {
            KoDbImpDatabase::of(map.arrivingAt)->abortDeepClone(idMap);
        } catch (...) {
            // A map that goes passes nothing on: a listener's exception ends here, once the clone is taken back.
        }
    }
    // The replacements of a clone whose destination went first are heard of by no end and no abort: they go with
    // the map, so that none passes to a later map at its address.
    forgetDrcReplace(idMap);
    if (!map.arrivingAt && !map.markedDatabase)
        return;
    releaseNotifications(map);
    releaseArrival(map);
}

namespace {

// Opens a clone for write, also on a locked layer. The multiline style that the drawing code keeps open may be the
// one refused: it is let go before the second try.
Tarn::ErrorStatus openCloneForWrite(KoDbObject*& clone, KoDbObjectId id)
{
    if (kodbOpenKoDbObject(clone, id, KoDb::kForWrite) == Tarn::eOk)
        return Tarn::eOk;
    kodb::closeCachedMLStyle();
    return kodbForceOpenObjectOnLockedLayer(clone, id, KoDb::kForWrite);
}

// Tells the reactors of a source that it was copied.
void tellCopied(const KoDbObject& source, const KoDbObject& clone)
{
    KoDbReactorList* list = source.imp()->reactorList();
    if (!list)
        return;
    // The list may change while reactors hear the news: walk a copy.
    const KoArray<void*> entries = list->entries();
    for (void* entry : entries) {
        if (!KoDbReactorList::isPersistent(entry)) {
            static_cast<KoDbObjectReactor*>(entry)->copied(&source, &clone);
            continue;
        }
        KoDbObject* reactor = nullptr;
        if (kodbOpenKoDbObject(reactor, KoDbReactorList::persistentId(entry), KoDb::kForNotify, true) == Tarn::eOk) {
            reactor->copied(&source, &clone);
            (void)reactor->close();
        }
    }
}

// Makes a cloned entry of the source's named-objects dictionary an entry of the destination's, by the rule.
Tarn::ErrorStatus mergeIntoNamedObjects(KoDbIdMapping& map, const KoDbIdPair& pair, KoDbObject& clone,
                                        KoDbDatabase& destination, bool& ownerXlated)
{
    KoDbObject* source = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(source, pair.key(), KoDb::kForRead, true);
    if (status != Tarn::eOk)
        return status;
    const KoDbObjectId sourceOwner = source->ownerId();
    KoDbDatabase* sourceDatabase = source->database();
    (void)source->close();
    KoDbImpDatabase* sourceImp = KoDbImpDatabase::of(sourceDatabase);
    if (!sourceImp || sourceOwner.isNull() || sourceOwner != sourceImp->namedObjectsDictionaryId())
        return Tarn::eOk;

    KoDbDictionary* opened = nullptr;
    status = kodbOpenKoDbObject(opened, sourceOwner, KoDb::kForRead, true);
    if (status != Tarn::eOk)
        return status;
    KoString sourceName;
    status = opened->nameAt(pair.key(), sourceName);
    (void)opened->close();
    // Owned by the dictionary but not one of its entries, the object has no name to merge under.
    if (status == Tarn::eKeyNotFound)
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    const std::u16string name(sourceName.kwszPtr());

    KoDbDictionary* dictionary = nullptr;
    status =
        kodbOpenKoDbObject(dictionary, KoDbImpDatabase::of(&destination)->namedObjectsDictionaryId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // A clone the caller placed in the dictionary already is not entered a second time.
    if (dictionary->has(clone.objectId())) {
        (void)dictionary->close();
        return Tarn::eOk;
    }
    std::u16string entry;
    bool add = false;
    const KoDb::DuplicateRecordCloning rule = map.duplicateRecordCloning();
    if (rule == KoDb::kDupReplace || !dictionary->has(name.c_str())) {
        entry = name;
        add = true;
    } else if (rule == KoDb::kDupIgnore) {
        add = false;
    } else if (rule == KoDb::kDupMangleName) {
        for (std::int32_t counter = 0;; ++counter) {
            entry = u"$" + toU16(counter) + u"$" + name;
            if (!dictionary->has(entry.c_str()))
                break;
        }
        // Placed already (owner translated and an owner given) it stays where it is.
        add = !ownerXlated || clone.ownerId().isNull();
    } else {
        std::u16string rest;
        entry = withoutMangling(name, rest) ? rest : name;
        add = !dictionary->has(entry.c_str());
    }
    if (add) {
        KoDbObjectId added;
        status = dictionary->setAt(entry.c_str(), &clone, added);
        if (status == Tarn::eOk)
            ownerXlated = true;
    }
    (void)dictionary->close();
    return status;
}

} // namespace

bool withoutMangling(const std::u16string& name, std::u16string& rest)
{
    if (name.size() < 4 || name[0] != u'$')
        return false;
    std::size_t at = 1;
    while (at < name.size() && name[at] >= u'0' && name[at] <= u'9')
        ++at;
    if (at == 1 || at + 1 >= name.size() || name[at] != u'$')
        return false;
    rest = name.substr(at + 1);
    return true;
}

std::u16string toU16(std::int32_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

bool translateXDataHandles(XDataChain& block, KoDbDatabase& sourceDatabase, const KoDbIdMapping& map, bool write)
{
    KoDbHandleTable& table = KoDbImpDatabase::of(&sourceDatabase)->handleTable();
    bool changed = false;
    std::uint32_t offset = 0;
    while (offset < block.length) {
        std::uint8_t* at = block.data + offset;
        const std::int32_t size = packedValueSize(block.data, block.length, static_cast<std::int32_t>(offset), false);
        if (size < 0)
            break;
        if (at[0] == 3 || at[0] == 5) {
            std::uint64_t handle = 0;
            for (int i = 0; i < 8; ++i)
                handle = (handle << 8) | at[1 + i];
            std::uint64_t translated = 0;
            if (handle != 0)
                if (KoDbStub* stub = table.find(KoDbHandle(handle))) {
                    KoDbIdPair pair(KoDbObjectId(stub), KoDbObjectId(), false, false, false);
                    (void)map.compute(pair);
                    if (!pair.value().isNull())
                        translated = pair.value().handle().value();
                }
            changed = changed || translated != handle;
            if (write)
                for (int i = 0; i < 8; ++i)
                    at[1 + i] = static_cast<std::uint8_t>(translated >> ((7 - i) * 8));
        }
        offset += 1 + static_cast<std::uint32_t>(size);
    }
    return changed;
}

Tarn::ErrorStatus translateReferences(KoDbObject& clone, const KoDbIdMapping& map, bool primary, bool ownerXlated,
                                      KoDbIdXlateFiler& filer, KoDbDatabase* sourceDatabase)
{
    KoDbImpObject& imp = *clone.imp();
    const KoDbObjectId owner = clone.ownerId();
    if (!primary && !ownerXlated && !owner.isNull()) {
        KoDbIdPair pair(owner, KoDbObjectId(), false, false, false);
        if (!map.compute(pair))
            return Tarn::eOwnerNotSet;
        (void)imp.setOwnerId(pair.value());
    }
    // The applications of the extended data point at the clones of the source's records, and the handles among
    // the data at the clones of what they name (an object not mapped leaves the handle 0).
    if (KoZoVData* data = imp.getKoZoVData())
        for (XDataChain* block = data->first(); block; block = block->next) {
            KoDbIdPair pair(block->application, KoDbObjectId(), false, false, false);
            if (!block->application.isNull() && map.compute(pair) && !pair.value().isNull())
                block->application = pair.value();
            if (sourceDatabase)
                (void)translateXDataHandles(*block, *sourceDatabase, map, true);
        }
    // An xrecord keeps its references as handles inside its packed data, out of the filer's reach.
    if (auto* xrecord = KoDbXrecord::cast(&clone))
        if (const Tarn::ErrorStatus status = xrecord->xlateReferences(map); status != Tarn::eOk)
            return status;
    filer.reset();
    filer.clearChanged();
    Tarn::ErrorStatus status = clone.zsfOut(&filer);
    if (status != Tarn::eOk)
        return status;
    if (filer.changed()) {
        // The object reads its fields back with every id translated.
        (void)filer.seek(0, 0);
        const KoDbObjectId keptOwner = clone.ownerId();
        status = clone.zsfIn(&filer);
        if (clone.ownerId() != keptOwner)
            (void)imp.setOwnerId(keptOwner);
        if (status != Tarn::eOk)
            return status;
    }
    return imp.xlateReferences(map);
}

namespace {

// What the translation of one clone needs of the walk over the map.
struct TranslationWalk
{
    KoDbIdMapping& idMap;
    KoDbImpIdMapping& map;
    KoDbDatabase& destination;
    KoDbIdXlateFiler& filer;
    bool mergeDictionaries;
    bool insideOne;
};

// The clone whose references the end of a clone is translating, with what its pair says: its swapReferences
// translates by them. One translation pass runs at a time.
struct PassCloneState
{
    const KoDbObject* clone = nullptr;
    const TranslationWalk* walk = nullptr;
    bool primary = false;
    bool ownerXlated = false;
    KoDbDatabase* sourceDatabase = nullptr;
};

// Thread rule: each thread's own clone in translation, set for as long as the translation runs on it.
PassCloneState*& passClone()
{
    thread_local PassCloneState* current = nullptr;
    return current;
}

// Sets the clone being translated for as long as it lives.
class PassClone
{
public:
    PassClone(const KoDbObject* clone, const TranslationWalk& walk, const KoDbImpIdMapping::Entry& entry)
        : mState{clone, &walk, (entry.flags & KoDbIdPair::kPrimary) != 0, (entry.flags & KoDbIdPair::kOwnerXlated) != 0,
                 entry.key.database()},
          mOuter(passClone())
    {
        passClone() = &mState;
    }
    ~PassClone() { passClone() = mOuter; }
    PassClone(const PassClone&) = delete;
    PassClone& operator=(const PassClone&) = delete;

private:
    PassCloneState mState;
    PassCloneState* mOuter;
};

// A resolved external reference forwards its symbols to existing objects: the database hears of them now.
void noteResolvedSymbol(const KoDbImpIdMapping& map, const KoDbImpIdMapping::Entry& entry, KoDbDatabase& destination)
{
    if (map.context != KoDb::kCloneXrefResolve || !entry.key.stub()->isForwarding() ||
        entry.key.stub()->forwarded() != entry.value.stub())
        return;
    kodb::closeCachedMLStyle();
    KoDbObject* value = nullptr;
    if (kodbOpenKoDbObject(value, entry.value, KoDb::kForRead) == Tarn::eOk) {
        KoDbImpDatabase::of(&destination)->notifyReactors(KoDbImpDatabase::DatabaseEvent::kAppended, value);
        (void)value->close();
    }
}

// A clone's translation once it is open for write: the merge into the destination's named objects, its
// references through the map, and the word to the source's transient reactors that it was copied.
Tarn::ErrorStatus translateOpenClone(const TranslationWalk& walk, const KoDbImpIdMapping::Entry& entry,
                                     KoDbObject& clone)
{
    const bool primary = (entry.flags & KoDbIdPair::kPrimary) != 0;
    bool ownerXlated = (entry.flags & KoDbIdPair::kOwnerXlated) != 0;
    if (walk.mergeDictionaries && !clone.imp()->isEntity() && entry.key != entry.value) {
        KoDbIdPair pair(entry.key, entry.value, true, primary, ownerXlated);
        if (const Tarn::ErrorStatus status =
                mergeIntoNamedObjects(walk.idMap, pair, clone, walk.destination, ownerXlated);
            status != Tarn::eOk)
            return status;
    }
    const bool borrowedSource = !walk.insideOne && !walk.map.source;
    if (borrowedSource)
        walk.map.source = entry.key.database();
    // Through the object's own swapReferences, so that a class that keeps links of its own (an association's
    // reactors on its geometry) takes them down and puts them up again around the translation.
    passClone()->ownerXlated = ownerXlated;
    const Tarn::ErrorStatus status = clone.swapReferences(walk.idMap);
    if (borrowedSource)
        walk.map.source = nullptr;
    if (status != Tarn::eOk)
        return status;
    if (entry.key == entry.value || entry.key.stub()->forwarded() == entry.value.stub())
        return Tarn::eOk;
    // A source with persistent reactors only must be opened to be seen: a dependency, leader or viewport that
    // reacts to it takes itself off the copy's reactors when it hears of the copy.
    const bool transientReactors = entry.key.stub()->forwarded()->hasFlag(KoDbStub::kHasTransientReactors);
    if (!transientReactors && !clone.reactors())
        return Tarn::eOk;
    KoDbObject* source = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(source, entry.key, KoDb::kForRead, true);
        opened != Tarn::eOk)
        return opened;
    kodb::HeldException told;
    told.run([&] { tellCopied(*source, clone); });
    told.passOn();
    if (transientReactors && source->isErased())
        if (KoDbImpDatabase* here = KoDbImpDatabase::of(source->database()))
            here->sendObjectErased(source, true);
    (void)source->close();
    return Tarn::eOk;
}

// Translates one clone of the map, which is closed again whatever the translation gave.
Tarn::ErrorStatus translateClone(const TranslationWalk& walk, const KoDbImpIdMapping::Entry& entry)
{
    KoDbObject* opened = nullptr;
    if (const Tarn::ErrorStatus status = openCloneForWrite(opened, entry.value); status != Tarn::eOk)
        return status;
    // Closed again however the translation ends, also when an exception passes.
    KoDbObjectPointer<KoDbObject> clone;
    (void)clone.acquire(opened);
    // Its own translation begins: what it files from now on is its own, and its close hook runs again.
    clone->imp()->setFlag(KoDbImpObject::kIdsInFlux, false);
    const PassClone current{clone, walk, entry};
    const Tarn::ErrorStatus status = translateOpenClone(walk, entry, *clone);
    // A cloned viewport whose view-extension record has no pair keeps the record's id: no host is asked.
    (void)clone.close();
    return status;
}

} // namespace

} // namespace kodb::cloning

using namespace kodb::cloning;

Tarn::ErrorStatus KoDbObject::swapReferences(const KoDbIdMapping& idMap)
{
    if (const PassCloneState* pass = passClone(); pass && pass->clone == this && &pass->walk->idMap == &idMap)
        return translateReferences(*this, idMap, pass->primary, pass->ownerXlated, pass->walk->filer,
                                   pass->sourceDatabase);
    // Asked outside the end of a clone: a change of this object like any other, with every reference (the owner
    // left as it is) through the map.
    assertWriteEnabled();
    KoDbIdXlateFiler filer(idMap);
    return translateReferences(*this, idMap, true, true, filer, database());
}

Tarn::ErrorStatus KoDbImpDatabase::beginDeepClone(KoDbIdMapping& idMap, KoDb::DeepCloneType context,
                                                  KoDbDatabase* sourceDb, KoDbDatabase* destinationDb)
{
    KoDbImpIdMapping& map = *idMap.imp();
    if (map.inUse)
        return Tarn::eInvalidIdMap;
    KoDbDatabase* destination = destinationDb ? destinationDb : mPublic;
    // A refused begin changes nothing: the destination is tested before the map is taken.
    if (map.destination && map.destination != destination)
        return Tarn::eWrongDatabase;
    const KoDb::DeepCloneType keptContext = map.context;
    const KoDb::DuplicateRecordCloning keptRule = map.rule;
    KoDbDatabase* const keptDestination = map.destination;
    KoDbDatabase* const keptSource = map.source;
    map.inUse = true;
    map.translating = false;
    holdNotifications(map, *this);
    map.context = context;
    if (const std::int32_t rule = defaultRuleOf(context); rule >= 0)
        map.rule = static_cast<KoDb::DuplicateRecordCloning>(rule);
    (void)idMap.setDestDb(destination);
    map.source = sourceDb;
    kodb::HeldForOperation held;
    try {
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
            events->sendBeginDeepClone(destination, idMap);
    } catch (...) {
        // The notice itself failed (out of memory): as for a listener's exception.
        held.keep(std::current_exception());
    }
    if (!held.holds()) {
        map.arrivingAt = destination;
        map.arrivingLife = KoDbImpDatabase::of(destination)->lifetime();
        KoDbImpDatabase::of(destination)->noteArrivingClone(true);
        return Tarn::eOk;
    }
    // A listener that throws at the begin, or a notice that fails, leaves the map as it was before, free for the
    // next clone.
    releaseNotifications(map);
    map.inUse = false;
    map.context = keptContext;
    map.rule = keptRule;
    map.destination = keptDestination;
    map.source = keptSource;
    held.rethrow();
    return Tarn::eVetoed;
}

void KoDbImpDatabase::abortDeepClone(KoDbIdMapping& idMap)
{
    // A listener's exception goes on once every clone is erased and the map is free.
    kodb::HeldForOperation held;
    KoDbImpIdMapping& map = *idMap.imp();
    if (map.destination && (!map.arrivingAt || !map.arrivingLife.expired()))
        kodb::forgetPendingLinkedTables(*map.destination);
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        held.run([&] { events->sendAbortDeepClone(idMap); });
    emptyCloneFilerCaches();
    // The clones of a destination that is gone went with it.
    const bool destinationLives = !map.arrivingAt || !map.arrivingLife.expired();
    if (map.inUse && destinationLives) {
        for (const auto& [order, entry] : map.table()) {
            if (entry.deleted || !(entry.flags & KoDbIdPair::kCloned) || entry.value.isNull() ||
                entry.value == entry.key)
                continue;
            KoDbObject* clone = nullptr;
            Tarn::ErrorStatus opened = kodbForceOpenObjectOnLockedLayer(clone, entry.value, KoDb::kForWrite);
            if (opened == Tarn::eWasErased)
                continue;
            if (opened != Tarn::eOk) {
                kodb::closeCachedMLStyle();
                opened = kodbForceOpenObjectOnLockedLayer(clone, entry.value, KoDb::kForWrite);
            }
            if (opened != Tarn::eOk)
                break;
            // Closed again whatever happens; an exception (a failed allocation) stops the erasure of this clone
            // only, and goes on once the others are erased too.
            KoDbObjectPointer<KoDbObject> taken;
            (void)taken.acquire(clone);
            held.run([&] {
                // A clone taken back before the translation began still names its source's objects: marked as
                // in flux, its erasure leaves them alone (an erased dictionary does not open its entries for
                // write).
                if (!map.translating)
                    taken->imp()->setFlag(KoDbImpObject::kIdsInFlux, true);
                // Its persistent reactors are its source's objects too, which hear nothing of the erasure of a
                // copy and may have gone with their drawing; they leave its list below.
                std::optional<kodb::UnheardByPersistentReactors> unheard;
                if (taken->isKoDbObjectIdsInFlux())
                    unheard.emplace(*taken);
                if (taken->erase(true) != Tarn::eOk)
                    entry.value.stub()->setErased(true);
                if (taken->isKoDbObjectIdsInFlux())
                    if (const KoDbReactorList* list = taken->imp()->reactorList()) {
                        const KoArray<void*> entries = list->entries();
                        for (void* reactor : entries)
                            if (KoDbReactorList::isPersistent(reactor))
                                (void)taken->removePersistentReactor(KoDbReactorList::persistentId(reactor));
                    }
            });
            if (taken.object() && !taken->isErased())
                entry.value.stub()->setErased(true);
        }
        // What the clone made for itself outside its pairs goes too; one that refuses its erase stays.
        for (const KoDbObjectId& made : map.madeOnTheWay) {
            KoDbObjectPointer<KoDbObject> taken(made, KoDb::kForWrite);
            if (taken.status() == Tarn::eOk)
                held.run([&] { (void)taken->erase(true); });
        }
    }
    map.madeOnTheWay.clear();
    releaseNotifications(map);
    releaseArrival(map);
    held.rethrow();
}

Tarn::ErrorStatus KoDbImpDatabase::endDeepClone(KoDbIdMapping& idMap, bool)
{
    // An exception of the host's before every clone is translated takes the clone back, as a failure would; one
    // from the last notice, once the work is done, leaves the clones in place. Either goes on afterwards.
    kodb::HeldForOperation held;
    const Tarn::ErrorStatus status = [&] { return translateDeepClone(idMap, held); }();
    held.rethrow();
    return status;
}

Tarn::ErrorStatus KoDbImpDatabase::translateDeepClone(KoDbIdMapping& idMap, const kodb::HeldForOperation& held)
{
    // A failure before every clone is translated, a status or an exception (a failed allocation), takes the clone
    // back; the exception goes on afterwards.
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        status = translateClones(idMap, held);
    } catch (...) {
        abortDeepClone(idMap);
        throw;
    }
    if (status != Tarn::eOk) {
        abortDeepClone(idMap);
        return status;
    }
    releaseArrival(*idMap.imp());
    idMap.imp()->madeOnTheWay.clear();
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->sendEndDeepClone(idMap);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDatabase::translateClones(KoDbIdMapping& idMap, const kodb::HeldForOperation& held)
{
    KoDbImpIdMapping& map = *idMap.imp();
    emptyCloneFilerCaches();
    Tarn::ErrorStatus status = Tarn::eOk;
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->sendBeginDeepCloneXlation(idMap, &status);
    if (status == Tarn::eOk && held.holds())
        status = Tarn::eVetoed;
    if (status != Tarn::eOk)
        return status;
    releaseNotifications(map);

    KoDbDatabase* destination = nullptr;
    if (idMap.destDb(destination) != Tarn::eOk)
        return Tarn::eNullObjectId;
    KoDbIdXlateFiler filer(idMap);
    const bool mergeDictionaries = map.context == KoDb::kCloneWblockObjects ||
                                   (map.context == KoDb::kCloneWblock && map.rule != KoDb::kDupNotApplicable);
    const bool insideOne = map.context == KoDb::kCloneCopy || map.context == KoDb::kCloneHostDefined1 ||
                           map.context == KoDb::kCloneHostDefined2 || map.context == KoDb::kCloneObjects;

    // The graphics of the destination hear of translated owners while the walk runs.
    struct Running
    {
        KoDbImpDatabase* database;
        ~Running() { database->setRunningTranslation(nullptr); }
    } running{KoDbImpDatabase::of(destination)};
    running.database->setRunningTranslation(&idMap);
    map.translating = true;
    // The drawings are no longer marked as in a clone, so each clone is marked until its own translation: until
    // then its ids name what its source names, and another clone that opens it (a dimension that joins its
    // style) must not have them acted on, nor its close mend them as ids of another drawing.
    for (const auto& [order, entry] : map.table())
        if (!entry.deleted && (entry.flags & KoDbIdPair::kCloned) && !entry.value.isNull() && entry.value != entry.key)
            if (KoDbObject* clone = entry.value.stub()->forwarded()->residentObject())
                clone->imp()->setFlag(KoDbImpObject::kIdsInFlux, true);
    // The walk runs over the table itself: pairs that a clone adds on the way are met in their place.
    const TranslationWalk walk{idMap, map, *destination, filer, mergeDictionaries, insideOne};
    for (auto at = map.table().begin(); at != map.table().end(); ++at) {
        KoDbImpIdMapping::Entry& entry = at->second;
        if (entry.deleted)
            continue;
        if (!(entry.flags & KoDbIdPair::kCloned)) {
            noteResolvedSymbol(map, entry, *destination);
            continue;
        }
        status = translateClone(walk, entry);
        if (status == Tarn::eOk && held.holds())
            status = Tarn::eVetoed;
        if (status != Tarn::eOk)
            return status;
    }
    // The clones get copies of their originals' classification rows; a conflict of the tables' columns fails the
    // clone.
    if (const Tarn::ErrorStatus tagged = KoDbOcImpDefaultStorageUtil::copyAndXlateTags(idMap); tagged != Tarn::eOk)
        return tagged;
    // One walk over the pairs finds the fields and the sections among the clones.
    bool fieldsCloned = false;
    std::vector<KoDbObjectId> sections;
    for (const auto& [key, entry] : map.table()) {
        const KoRxClass* cloned = entry.deleted ? nullptr : entry.value.objectClass();
        if (!cloned)
            continue;
        if (cloned->isDerivedFrom(KoDbField::desc()))
            fieldsCloned = true;
        else if ((entry.flags & KoDbIdPair::kCloned) && cloned->isDerivedFrom(KoDbSection::desc()))
            sections.push_back(entry.value);
    }
    // The destination keeps a list of its fields, made and brought up to date when fields were cloned into it.
    if (fieldsCloned)
        (void)kodbUpdateFieldList(destination, true);
    // The cloned sections join the destination's section manager under unique names; only its live section
    // stays live.
    if (destination)
        for (const KoDbObjectId& section : sections)
            registerClonedSection(*destination, section);
    if (destination)
        kodb::updatePendingLinkedTables(*destination);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDatabase::endDeepClone(KoDbIdMapping& idMap)
{
    if (!idMap.imp()->inUse)
        return Tarn::eInvalidIdMap;
    const Tarn::ErrorStatus status = mImp->endDeepClone(idMap, true);
    return status == Tarn::eOk ? kodb::cloning::takeDrcReplaceFailure(idMap) : status;
}

void KoDbDatabase::abortDeepClone(KoDbIdMapping& idMap)
{
    mImp->abortDeepClone(idMap);
}
