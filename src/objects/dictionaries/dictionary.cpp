#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/platform/text/characters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/objects/reactor_list.h"
#include "database/objects/reactors/reactor_copy.h"
#include "database/undo/object_undo.h"
#include "foundation/strings/text_copy.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "objects/dictionaries/partial_undo.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbDictionaryIterator, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbDictionary, KoDbObject, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"DICTIONARY", .appName = u"Plexibase Classes")

namespace kodb {

std::u16string normalizedKey(const char16_t* name)
{
    // Only a backslash can start an escape: a name without one is its own key, made from the length found once.
    if (const std::u16string_view view = name ? std::u16string_view(name) : std::u16string_view();
        name && view.find(u'\\') == std::u16string_view::npos)
        return std::u16string(view);
    KoStringBuf buffer(name);
    const char16_t* decoded = buffer.kwszPtr();
    return decoded ? std::u16string(decoded) : std::u16string();
}

namespace {

// The units below 0x80 that a name may not hold: the controls, DEL and the separators of names. Names are mostly
// ASCII and every entry's name is checked as it is made, so these are looked up rather than compared one by one.
constexpr std::array<bool, 0x80> kRefusedAscii = [] {
    std::array<bool, 0x80> refused{};
    for (char16_t c = 0; c < 0x20; ++c)
        refused[c] = true;
    refused[0x7F] = true;
    for (const char16_t c : std::u16string_view(u"\"*,/:;<=>?\\`|"))
        refused[c] = true;
    return refused;
}();

} // namespace

bool isValidEntryName(std::u16string_view name)
{
    if (!name.empty() && name.front() == u'*')
        return true;
    if (name.empty() || name.front() == u' ' || name.back() == u' ')
        return false;
    for (const char16_t c : name) {
        if (c < 0x80) {
            if (kRefusedAscii[c])
                return false;
            continue;
        }
        if (c < 0xA0)
            return false;
        if (c >= 0x2001 && c <= 0x2FFF && c != 0x226A && c != 0x226B && text::isAlpha(c))
            return false;
    }
    return true;
}

} // namespace kodb

namespace {

KoDbImpDictionary* impOf(const KoDbDictionary* dictionary)
{
    return static_cast<KoDbImpDictionary*>(dictionary->imp());
}

// While the erase of a dictionary takes its entries with it, the dictionaries among them that are erased in turn
// wait here for their own entries, so that nesting of any depth is erased in a loop and not on the stack.
// Thread rule: each thread's own; only KoDbDictionary::subErase sets it, for the time of the outermost erase.
thread_local std::vector<KoDbObjectId>* gDictionariesToEmpty = nullptr;

// An entry that the outermost erase took out of its dictionary: the dictionary, the entry's node of the index, and
// whether the entry lost the dictionary as its reactor and was erased, so that an erase that runs out of memory
// part-way can give every entry back.
struct TakenEntry
{
    KoDbObjectId dictionary;
    KoDbImpDictionary::Index::node_type node;
    bool unlinked = false;
    bool erased = false;
};

// Thread rule: as gDictionariesToEmpty, beside it; and whether that erase gives its entries back, when a dictionary
// that it unerases leaves its index to the give-back.
thread_local std::vector<TakenEntry>* gTakenEntries = nullptr;
thread_local bool gGivingBack = false;

// Takes the entries out of a dictionary that is erased or unerased, and erases or unerases them with it. Within an
// erase, each entry is noted before it changes, the room for the note taken first.
void eraseEntries(KoDbDictionary& dictionary)
{
    KoDbImpDictionary* imp = impOf(&dictionary);
    std::vector<std::pair<std::u16string, KoDbObjectId>> entries(imp->index().begin(), imp->index().end());
    for (const auto& [key, id] : entries) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForWrite, false) != Tarn::eOk)
            continue;
        struct Closed
        {
            KoDbObject* object;
            ~Closed() { (void)object->close(); }
        } closed{object};
        TakenEntry* taken = nullptr;
        if (gTakenEntries) {
            // Room that doubles as it fills: a room of one more each time would copy every note at every entry.
            if (gTakenEntries->size() == gTakenEntries->capacity())
                gTakenEntries->reserve(std::max<std::size_t>(16, 2 * gTakenEntries->capacity()));
            taken = &gTakenEntries->emplace_back(TakenEntry{dictionary.objectId(), {}});
        }
        if (auto entry = imp->index().find(key); entry != imp->index().end()) {
            imp->entryLeaving(entry);
            auto node = imp->index().extract(entry);
            if (taken)
                taken->node = std::move(node);
        }
        (void)object->removePersistentReactor(dictionary.objectId());
        if (taken)
            taken->unlinked = true;
        const bool wasErased = object->isErased();
        try {
            (void)KoDbImpDictionary::eraseReplacedEntry(&dictionary, object);
        } catch (...) {
            if (taken)
                taken->erased = object->isErased() != wasErased;
            throw;
        }
        if (taken)
            taken->erased = object->isErased() != wasErased;
    }
}

// Gives back what an erase that ran out of memory took. The entries are unerased first, a dictionary among them
// leaving its index to what follows (its own unerase would take out and erase the entries it lists). Then, the last
// first, each entry is linked to its dictionary again and put back in its index. Memory that stays short may leave an
// entry erased or unlinked; the index gets its nodes back without memory. The outermost dictionary is open for write
// already.
void giveBackEntries(std::vector<TakenEntry>& taken, KoDbDictionary& outermost)
{
    struct GivingBack
    {
        GivingBack() { gGivingBack = true; }
        ~GivingBack() { gGivingBack = false; }
        GivingBack(const GivingBack&) = delete;
        GivingBack& operator=(const GivingBack&) = delete;
    } givingBack;
    const auto reopened = [](const TakenEntry& entry, auto change) {
        const KoDbObjectId id = entry.node ? entry.node.mapped() : KoDbObjectId();
        if (id.isNull())
            return;
        try {
            KoDbObject* object = nullptr;
            if (kodbOpenKoDbObject(object, id, KoDb::kForWrite, true) == Tarn::eOk) {
                // Closed again whatever the change finds: an object left open for write is lost to its callers.
                try {
                    change(*object);
                } catch (const std::bad_alloc&) {
                }
                (void)object->close();
            }
        } catch (const std::bad_alloc&) {
        }
    };
    for (const TakenEntry& entry : taken)
        if (entry.erased)
            reopened(entry, [](KoDbObject& object) { (void)object.erase(false); });
    for (auto entry = taken.rbegin(); entry != taken.rend(); ++entry) {
        if (entry->unlinked)
            reopened(*entry, [&entry](KoDbObject& object) {
                if (!object.hasPersistentReactor(entry->dictionary))
                    object.addPersistentReactor(entry->dictionary);
            });
        if (!entry->node)
            continue;
        if (entry->dictionary == outermost.objectId()) {
            impOf(&outermost)->index().insert(std::move(entry->node));
            continue;
        }
        // An owner that cannot be opened for want of memory loses only its own entry: the rest are still given
        // back.
        try {
            KoDbDictionary* owner = nullptr;
            if (kodbOpenKoDbObject(owner, entry->dictionary, KoDb::kForWrite, true) == Tarn::eOk) {
                impOf(owner)->index().insert(std::move(entry->node));
                (void)owner->close();
            }
        } catch (const std::bad_alloc&) {
        }
    }
}

} // namespace

// The implementation

KoDbImpDictionary::~KoDbImpDictionary()
{
    clearEntries();
}

KoDbImpDictionary::Index::iterator KoDbImpDictionary::findId(KoDbObjectId id)
{
    for (auto entry = mIndex.begin(); entry != mIndex.end(); ++entry)
        if (entry->second == id)
            return entry;
    return mIndex.end();
}

namespace {

// Dictionaries of up to this many entries are walked for a name's own spelling before the ordered look-up.
constexpr std::size_t kWalkedEntries = 8;

template <class Index>
auto findNameIn(Index& index, const char16_t* name)
{
    if (!name)
        return index.end();
    // Only a backslash can start an escape: a name without one is its own key.
    std::size_t length = 0;
    bool escaped = false;
    for (; name[length] != 0; ++length)
        escaped |= name[length] == u'\\';
    if (escaped)
        return index.find(kodb::normalizedKey(name));
    // A name is mostly asked in the spelling it was entered with, and the same units are the same key: the few
    // entries of a small dictionary are walked for them at less than the order's comparisons down the tree cost.
    if (index.size() <= kWalkedEntries) {
        for (auto entry = index.begin(); entry != index.end(); ++entry)
            if (entry->first.size() == length && std::memcmp(entry->first.data(), name, length * sizeof(char16_t)) == 0)
                return entry;
    }
    const KoDbImpDictionary::KeyOrder::Name key{name, length};
    const auto entry = index.lower_bound(key);
    if (entry == index.end())
        return entry;
    // Only another spelling needs the order's comparison to tell whether the entry found is the one it names.
    const std::u16string& found = entry->first;
    const bool same = found.size() == length && std::memcmp(found.data(), name, length * sizeof(char16_t)) == 0;
    return same || !index.key_comp()(key, found) ? entry : index.end();
}

} // namespace

KoDbImpDictionary::Index::iterator KoDbImpDictionary::findName(const char16_t* name)
{
    return findNameIn(mIndex, name);
}

KoDbImpDictionary::Index::const_iterator KoDbImpDictionary::findName(const char16_t* name) const
{
    return findNameIn(mIndex, name);
}

KoDbImpDictionary::Index::const_iterator KoDbImpDictionary::findId(KoDbObjectId id) const
{
    for (auto entry = mIndex.begin(); entry != mIndex.end(); ++entry)
        if (entry->second == id)
            return entry;
    return mIndex.end();
}

KoDbZsfFiler* KoDbImpDictionary::startUndoRecord(UndoStep step) const
{
    return kodb::startPartialUndo(*this, KoDbDictionary::desc(), step);
}

std::u16string KoDbImpDictionary::nextAnonymousKey()
{
    ++anonymousCounter;
    std::u16string key = u"*A";
    for (const char c : std::to_string(anonymousCounter))
        key.push_back(static_cast<char16_t>(c));
    return key;
}

namespace {

// The number of a key made by nextAnonymousKey ("*A" and decimal digits), or 0 for any other key.
std::uint32_t anonymousNumber(const std::u16string& key)
{
    if (key.size() < 3 || key.size() > 12 || key[0] != u'*' || key[1] != u'A')
        return 0;
    std::uint64_t number = 0;
    for (std::size_t at = 2; at < key.size(); ++at) {
        if (key[at] < u'0' || key[at] > u'9')
            return 0;
        number = number * 10 + static_cast<std::uint64_t>(key[at] - u'0');
    }
    return number > UINT32_MAX ? 0 : static_cast<std::uint32_t>(number);
}

} // namespace

void KoDbImpDictionary::anonymousKeyUndone(const std::u16string& key)
{
    if (anonymousCounter != 0 && anonymousNumber(key) == anonymousCounter)
        --anonymousCounter;
}

void KoDbImpDictionary::anonymousKeyRedone(const std::u16string& key)
{
    anonymousCounter = std::max(anonymousCounter, anonymousNumber(key));
}

void KoDbImpDictionary::entryRemoved(KoDbObjectId id)
{
    // An iterator that steps past the end leaves the set, so the walk goes over a copy.
    const std::vector<KoDbImpDictionaryIterator*> iterators(mIterators.begin(), mIterators.end());
    for (KoDbImpDictionaryIterator* iterator : iterators)
        if (!iterator->done() && iterator->objectId() == id)
            iterator->stepOff();
}

void KoDbImpDictionary::entryLeaving(Index::iterator entry)
{
    const std::vector<KoDbImpDictionaryIterator*> iterators(mIterators.begin(), mIterators.end());
    for (KoDbImpDictionaryIterator* iterator : iterators)
        if (!iterator->done() && iterator->position() == entry)
            iterator->stepOff();
}

void KoDbImpDictionary::clearEntries()
{
    for (KoDbImpDictionaryIterator* iterator : mIterators)
        iterator->detach();
    mIterators.clear();
    mIndex.clear();
    anonymousCounter = 0;
}

Tarn::ErrorStatus KoDbImpDictionary::linkEntry(KoDbObject* object, KoDbObjectId dictionaryId)
{
    // The dictionary's room in the object's reactor list first: an object that has none is refused as it was.
    if (!kodb::makeRoomForOneReactor(*object->imp()))
        return Tarn::eOutOfMemory;
    std::vector<KoDbObjectId> dictionaries;
    const Tarn::ErrorStatus scanned = findOtherDictionaries(object, dictionaryId, dictionaries);
    return attachEntry(object, dictionaryId, dictionaries, scanned);
}

Tarn::ErrorStatus KoDbImpDictionary::findOtherDictionaries(const KoDbObject* object, KoDbObjectId dictionaryId,
                                                           std::vector<KoDbObjectId>& dictionaries)
{
    dictionaries.clear();
    const KoArray<void*>* reactors = object->reactors();
    if (!reactors)
        return Tarn::eOk;
    std::vector<KoDbObjectId> persistent;
    for (int i = 0; i < reactors->length(); ++i)
        if (KoDbReactorList::isPersistent((*reactors)[i]))
            persistent.push_back(KoDbReactorList::persistentId((*reactors)[i]));
    dictionaries.reserve(persistent.size());
    for (const KoDbObjectId reactorId : persistent) {
        if (reactorId.isNull() || reactorId == dictionaryId)
            continue;
        KoDbObject* reactor = nullptr;
        if (kodbOpenKoDbObject(reactor, reactorId, KoDb::kForNotify, true) != Tarn::eOk)
            return Tarn::eOtherObjectsBusy;
        const bool isDictionary = reactor->isKindOf(KoDbDictionary::desc());
        const Tarn::ErrorStatus closed = reactor->close();
        if (closed != Tarn::eOk)
            KODB_FATAL(closed);
        if (isDictionary)
            dictionaries.push_back(reactorId);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDictionary::attachEntry(KoDbObject* object, KoDbObjectId dictionaryId,
                                                 const std::vector<KoDbObjectId>& dictionaries,
                                                 Tarn::ErrorStatus scanned)
{
    // The owner first: a refusal leaves the object's reactors as they were.
    const KoDbObjectId formerOwner = object->ownerId();
    if (const Tarn::ErrorStatus refused = object->setOwnerId(dictionaryId); refused != Tarn::eOk)
        return refused;
    // The dictionary joins the reactors before the others leave: an add whose record runs out of memory leaves the
    // object's reactors and owner as they were, and the exception goes on.
    try {
        object->addPersistentReactor(dictionaryId);
    } catch (...) {
        (void)object->setOwnerId(formerOwner);
        throw;
    }
    // A dictionary that stays among the reactors for want of memory to record its leaving still lists the object
    // and goes on hearing of it; the entry stands whole either way.
    try {
        for (const KoDbObjectId other : dictionaries)
            (void)object->removePersistentReactor(other);
    } catch (const std::bad_alloc&) {
    }
    return scanned;
}

Tarn::ErrorStatus KoDbImpDictionary::eraseReplacedEntry(KoDbDictionary* dictionary, KoDbObject* object)
{
    if (!dictionary || !object)
        return Tarn::eInvalidInput;
    if (dictionary->isKoDbObjectIdsInFlux() || object->isKoDbObjectIdsInFlux())
        return Tarn::eOk;
    const KoDbObjectId owner = object->ownerId();
    if (!owner.isNull() && owner != dictionary->objectId())
        return Tarn::eInvalidOwnerObject;
    return object->erase(true);
}

Tarn::ErrorStatus KoDbImpDictionary::setAt(const char16_t* name, KoDbObject* object)
{
    if (!object)
        return Tarn::eNullEntityPointer;
    if (!object->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    if (!name)
        return Tarn::eInvalidKey;
    std::u16string key = kodb::normalizedKey(name);
    if (!kodb::isValidEntryName(key))
        return Tarn::eInvalidKey;
    // An entry does not take an erased dictionary as its owner: set in one, it would be in its index without knowing
    // it. A dictionary outside a drawing is not erased (its null id would say so).
    if (stub() && stub()->isErased())
        return Tarn::eWasErased;

    // The object needs an id before the index changes. An entry names an object of the dictionary's own database:
    // an id of another would outlive that database in this one's index.
    auto giveId = [&]() -> Tarn::ErrorStatus {
        if (!object->objectId().isNull()) {
            const KoDbDatabase* own = database();
            if (own && object->database() && object->database() != own)
                return Tarn::eWrongDatabase;
            // An entity that a block holds stays the block's: taken here too, it would have two owners, and the
            // exchange file, which files it under both, could not be read back.
            const KoDbObjectId owner = object->ownerId();
            if (object->isKindOf(KoDbEntity::desc()) && !owner.isNull() && owner != objectId())
                return Tarn::eWrongObjectType;
            return Tarn::eOk;
        }
        if (object->isKindOf(KoDbEntity::desc()))
            return Tarn::eWrongObjectType;
        KoDbDatabase* db = database();
        if (!db)
            return Tarn::eNoDatabase;
        return db->addKoDbObject(object);
    };

    // The object's reactor list takes the dictionary's room before anything changes: a set that finds none is
    // refused with the index, the object and an entry it replaces as they were.
    if (!kodb::makeRoomForOneReactor(*object->imp()))
        return Tarn::eOutOfMemory;

    const bool anonymous = key.front() == u'*';
    auto existing = anonymous ? mIndex.end() : mIndex.find(key);
    const bool addedHere = object->objectId().isNull();
    Tarn::ErrorStatus status = giveId();
    if (status != Tarn::eOk)
        return status;
    // Whatever throws from here on leaves the index as it was, and an object that the drawing took for this set
    // leaves it again as a cancelled new object, so that it stays its caller's to delete; before, it stayed in the
    // drawing in no entry while its caller freed it.
    const std::uint32_t counter = anonymousCounter;
    try {
        return enterObject(key, object, anonymous, existing);
    } catch (...) {
        anonymousCounter = counter;
        if (addedHere && !object->objectId().isNull())
            (void)object->cancel();
        throw;
    }
}

Tarn::ErrorStatus KoDbImpDictionary::enterObject(std::u16string& key, KoDbObject* object, bool anonymous,
                                                 Index::iterator existing)
{
    // What the link of the entry needs to know is found before the index changes, so that an allocation that fails
    // on the way leaves the index and an entry it would replace as they were.
    std::vector<KoDbObjectId> dictionaries;
    const Tarn::ErrorStatus scanned = findOtherDictionaries(object, objectId(), dictionaries);
    if (anonymous)
        key = nextAnonymousKey();

    if (existing != mIndex.end()) {
        const KoDbObjectId formerId = existing->second;
        if (KoDbZsfFiler* undo = startUndoRecord(kUndoReplaced)) {
            (void)undo->writeString(existing->first.c_str());
            (void)undo->writeString(key.c_str());
            (void)undo->writeHardOwnershipId(formerId);
        }
        // The object's reactors go aside first, so that the former object's erase, which comes last and can run
        // out of memory too, is taken back with the link: a failed set leaves the old entry standing.
        kodb::KeptReactors reactors(*object);
        const KoDbObjectId formerOwner = object->ownerId();
        // The entry takes the new spelling and id in its own node, and gets its old ones back the same way:
        // nothing is allocated to change the index or to take the change back.
        entryLeaving(existing);
        auto node = mIndex.extract(existing);
        std::swap(node.key(), key);
        node.mapped() = object->objectId();
        const auto placed = mIndex.insert(std::move(node)).position;
        Tarn::ErrorStatus status = Tarn::eOk;
        try {
            status = attachEntry(object, objectId(), dictionaries, scanned);
            // The former object goes once the entry is the new one's: the dictionary, which no longer lists it,
            // records nothing when it hears of the erase.
            if (formerId != object->objectId() && !formerId.isNull()) {
                KoDbObject* former = nullptr;
                if (kodbOpenKoDbObject(former, formerId, KoDb::kForWrite, true) == Tarn::eOk) {
                    try {
                        (void)eraseReplacedEntry(dictionary(), former);
                    } catch (...) {
                        (void)former->close();
                        throw;
                    }
                    (void)former->close();
                }
            }
        } catch (...) {
            (void)reactors.restore();
            (void)object->setOwnerId(formerOwner);
            auto back = mIndex.extract(placed);
            std::swap(back.key(), key);
            back.mapped() = formerId;
            mIndex.insert(std::move(back));
            throw;
        }
        return status;
    }
    if (KoDbZsfFiler* undo = startUndoRecord(kUndoRemoveKey))
        (void)undo->writeString(key.c_str());
    const auto placed = mIndex.insert_or_assign(std::move(key), object->objectId()).first;
    try {
        return attachEntry(object, objectId(), dictionaries, scanned);
    } catch (...) {
        mIndex.erase(placed);
        throw;
    }
}

Tarn::ErrorStatus KoDbImpDictionary::detachEntry(KoDbObjectId id, const std::u16string& key)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForWrite, true);
    if (status == Tarn::eOk) {
        (void)object->removePersistentReactor(objectId());
        (void)object->close();
    }
    if (KoDbZsfFiler* undo = startUndoRecord(kUndoAddBack)) {
        (void)undo->writeString(key.c_str());
        (void)undo->writeHardOwnershipId(id);
    }
    return status;
}

Tarn::ErrorStatus KoDbImpDictionary::removeEntry(Index::iterator entry)
{
    const Tarn::ErrorStatus status = detachEntry(entry->second, entry->first);
    entryLeaving(entry);
    mIndex.erase(entry);
    return status;
}

bool KoDbImpDictionary::setName(const char16_t* oldName, const char16_t* newName, bool generate)
{
    if (!oldName || !newName)
        return false;
    const std::u16string from = kodb::normalizedKey(oldName);
    std::u16string to = kodb::normalizedKey(newName);
    if (!kodb::isValidEntryName(to))
        return false;
    auto entry = mIndex.find(from);
    if (entry == mIndex.end())
        return false;
    const bool anonymous = !to.empty() && to.front() == u'*';
    if (!anonymous || !generate) {
        auto clash = mIndex.find(to);
        if (clash != mIndex.end() && clash != entry)
            return false;
    } else {
        to = nextAnonymousKey();
    }
    if (KoDbZsfFiler* undo = startUndoRecord(kUndoRename)) {
        (void)undo->writeString(entry->first.c_str());
        (void)undo->writeString(to.c_str());
    }
    entryLeaving(entry);
    // The entry moves under its new key as it is, without a new node: a rename that finds no memory fails before
    // it changes anything, never after the old key went.
    auto node = mIndex.extract(entry);
    node.key() = std::move(to);
    mIndex.insert(std::move(node));
    return true;
}

void KoDbImpDictionary::setTreatElementsAsHard(bool flag)
{
    if (flag == treatElementsAsHard)
        return;
    if (KoDbZsfFiler* undo = startUndoRecord(kUndoHardFlag))
        (void)undo->writeBool(treatElementsAsHard);
    treatElementsAsHard = flag;
}

Tarn::ErrorStatus KoDbImpDictionary::addEntryUnchecked(const char16_t* name, KoDbObject* object)
{
    const std::u16string key = kodb::normalizedKey(name);
    const bool valid = kodb::isValidEntryName(key);
    if (KoDbZsfFiler* undo = startUndoRecord(kUndoRemoveKey))
        (void)undo->writeString(key.c_str());
    auto entry = mIndex.find(key);
    if (entry != mIndex.end())
        entry->second = object->objectId();
    else
        mIndex.emplace(key, object->objectId());
    const Tarn::ErrorStatus status = linkEntry(object, objectId());
    if (status != Tarn::eOk)
        return status;
    return valid ? Tarn::eOk : Tarn::eInvalidKey;
}

Tarn::ErrorStatus KoDbImpDictionary::setEntryId(const char16_t* name, KoDbObjectId id)
{
    const std::u16string key = kodb::normalizedKey(name);
    dictionary()->assertWriteEnabled(0);
    mIndex[key] = id;
    return kodb::isValidEntryName(key) ? Tarn::eOk : Tarn::eInvalidKey;
}

// The iterator

KoDbDictionaryIterator::~KoDbDictionaryIterator() = default;

KoDbImpDictionaryIterator::KoDbImpDictionaryIterator(KoDbImpDictionary* dictionary)
    : mDictionary(dictionary), mOwnerForCompare(dictionary), mPosition(dictionary->index().begin())
{
    if (mPosition != dictionary->index().end())
        dictionary->registerIterator(this);
    else
        mDictionary = nullptr;
}

KoDbImpDictionaryIterator::~KoDbImpDictionaryIterator()
{
    if (mDictionary)
        mDictionary->unregisterIterator(this);
}

bool KoDbImpDictionaryIterator::done() const
{
    return !mDictionary || mPosition == mDictionary->index().end();
}

const char16_t* KoDbImpDictionaryIterator::name() const
{
    return done() ? nullptr : mPosition->first.c_str();
}

KoDbObjectId KoDbImpDictionaryIterator::objectId() const
{
    return done() ? KoDbObjectId() : mPosition->second;
}

Tarn::ErrorStatus KoDbImpDictionaryIterator::getObject(KoDbObject*& object, KoDb::OpenMode mode)
{
    object = nullptr;
    if (done() || mPosition->second.isNull())
        return Tarn::eIteratorDone;
    mLastOpenStatus = kodbOpenKoDbObject(object, mPosition->second, mode, false);
    if (mLastOpenStatus != Tarn::eOk)
        object = nullptr;
    return mLastOpenStatus;
}

void KoDbImpDictionaryIterator::stepOff()
{
    mAdvanced = false;
    ++mPosition;
    if (mPosition != mDictionary->index().end())
        mAdvanced = true;
    else {
        mDictionary->unregisterIterator(this);
        mDictionary = nullptr;
    }
}

bool KoDbImpDictionaryIterator::next()
{
    if (mAdvanced) {
        mAdvanced = false;
        return true;
    }
    if (done())
        return false;
    ++mPosition;
    if (mPosition == mDictionary->index().end()) {
        mDictionary->unregisterIterator(this);
        mDictionary = nullptr;
        return false;
    }
    return true;
}

bool KoDbImpDictionaryIterator::setPosition(KoDbObjectId id)
{
    mAdvanced = false;
    KoDbImpDictionary* dictionary = const_cast<KoDbImpDictionary*>(mOwnerForCompare);
    if (!mDictionary) {
        // A finished iterator rejoins its dictionary, unless the dictionary let it go.
        if (!dictionary)
            return false;
        mDictionary = dictionary;
        mDictionary->registerIterator(this);
    }
    mPosition = mDictionary->findId(id);
    if (mPosition == mDictionary->index().end()) {
        mDictionary->unregisterIterator(this);
        mDictionary = nullptr;
        return false;
    }
    return true;
}

bool KoDbImpDictionaryIterator::isEqualTo(const KoRxObject* other) const
{
    const auto* that = dynamic_cast<const KoDbImpDictionaryIterator*>(other);
    return that && that->mOwnerForCompare == mOwnerForCompare && that->done() == done() &&
           that->objectId() == objectId();
}

// The public object

KoDbDictionary::KoDbDictionary() : KoDbObject(new KoDbImpDictionary(this)) {}

KoDbDictionary::KoDbDictionary(KoDbImpObject* imp) : KoDbObject(imp) {}

KoDbDictionary::~KoDbDictionary() = default;

KoDbDictionary* newKoDbDictionary()
{
    return new KoDbDictionary;
}

Tarn::ErrorStatus KoDbDictionary::getAt(const char16_t* name, KoDbObjectId& id) const
{
    if (!name)
        return Tarn::eInvalidKey;
    const auto& index = impOf(this)->index();
    const auto entry = impOf(this)->findName(name);
    if (entry == index.end() || entry->second.isNull())
        return Tarn::eKeyNotFound;
    id = entry->second;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDictionary::getAt(const char16_t* name, KoDbObject*& object, KoDb::OpenMode mode) const
{
    if (!name)
        return Tarn::eInvalidKey;
    const auto& index = impOf(this)->index();
    const auto entry = impOf(this)->findName(name);
    if (entry == index.end())
        return Tarn::eKeyNotFound;
    if (entry->second.isNull()) {
        object = nullptr;
        return Tarn::eKeyNotFound;
    }
    return kodbOpenKoDbObject(object, entry->second, mode, false);
}

Tarn::ErrorStatus KoDbDictionary::nameAt(KoDbObjectId id, char16_t*& name) const
{
    const auto entry = impOf(this)->findId(id);
    if (entry == impOf(this)->index().end())
        return Tarn::eKeyNotFound;
    name = kodb::newTextCopy(entry->first);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDictionary::nameAt(KoDbObjectId id, KoString& name) const
{
    const auto entry = impOf(this)->findId(id);
    if (entry == impOf(this)->index().end())
        return Tarn::eKeyNotFound;
    name = KoString(entry->first.c_str());
    return Tarn::eOk;
}

bool KoDbDictionary::has(const char16_t* name) const
{
    return name && impOf(this)->findName(name) != impOf(this)->index().end();
}

bool KoDbDictionary::has(KoDbObjectId id) const
{
    return impOf(this)->findId(id) != impOf(this)->index().end();
}

std::uint32_t KoDbDictionary::numEntries() const
{
    return static_cast<std::uint32_t>(impOf(this)->index().size());
}

Tarn::ErrorStatus KoDbDictionary::setAt(const char16_t* name, KoDbObject* object, KoDbObjectId& id)
{
    assertWriteEnabled(0);
    const Tarn::ErrorStatus status = impOf(this)->setAt(name, object);
    if (status == Tarn::eOk)
        id = object->objectId();
    return status;
}

Tarn::ErrorStatus KoDbDictionary::remove(const char16_t* name)
{
    assertWriteEnabled(0);
    if (!name)
        return Tarn::eInvalidKey;
    auto& index = impOf(this)->index();
    const auto entry = impOf(this)->findName(name);
    if (entry == index.end())
        return Tarn::eKeyNotFound;
    return impOf(this)->removeEntry(entry);
}

Tarn::ErrorStatus KoDbDictionary::remove(const char16_t* name, KoDbObjectId& id)
{
    assertWriteEnabled(0);
    if (!name)
        return Tarn::eInvalidKey;
    auto& index = impOf(this)->index();
    const auto entry = impOf(this)->findName(name);
    if (entry == index.end())
        return Tarn::eInvalidKey;
    id = entry->second;
    return impOf(this)->removeEntry(entry);
}

Tarn::ErrorStatus KoDbDictionary::remove(KoDbObjectId id)
{
    assertWriteEnabled(0);
    const auto entry = impOf(this)->findId(id);
    if (entry == impOf(this)->index().end())
        return Tarn::eKeyNotFound;
    impOf(this)->entryRemoved(id);
    return impOf(this)->removeEntry(entry);
}

bool KoDbDictionary::setName(const char16_t* oldName, const char16_t* newName)
{
    assertWriteEnabled(0);
    return impOf(this)->setName(oldName, newName, true);
}

KoDbDictionaryIterator* KoDbDictionary::newIterator() const
{
    return new KoDbImpDictionaryIterator(impOf(this));
}

KoDb::DuplicateRecordCloning KoDbDictionary::mergeStyle() const
{
    return impOf(this)->mergeStyle;
}

void KoDbDictionary::setMergeStyle(KoDb::DuplicateRecordCloning style)
{
    impOf(this)->mergeStyle = style;
}

bool KoDbDictionary::isTreatElementsAsHard() const
{
    return impOf(this)->treatElementsAsHard;
}

void KoDbDictionary::setTreatElementsAsHard(bool doIt)
{
    if (doIt == impOf(this)->treatElementsAsHard)
        return;
    assertWriteEnabled(0);
    impOf(this)->setTreatElementsAsHard(doIt);
}

Tarn::ErrorStatus KoDbDictionary::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbDictionary::desc())
        return KoDbObject::applyPartialUndo(filer, recordClass);
    KoDbImpDictionary* imp = impOf(this);
    std::int16_t step = 0;
    Tarn::ErrorStatus status = filer->readInt16(&step);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled(0);
    KoString first;
    KoString second;
    switch (step) {
    case KoDbImpDictionary::kUndoAddBack: {
        KoDbHardOwnershipId id;
        if ((status = filer->readString(first)) != Tarn::eOk || (status = filer->readHardOwnershipId(&id)) != Tarn::eOk)
            return status;
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForWrite, true) == Tarn::eOk) {
            (void)imp->addEntryUnchecked(first.kwszPtr(), object);
            (void)object->close();
        }
        imp->anonymousKeyRedone(kodb::normalizedKey(first.kwszPtr()));
        return Tarn::eOk;
    }
    case KoDbImpDictionary::kUndoRemoveKey: {
        if ((status = filer->readString(first)) != Tarn::eOk)
            return status;
        const std::u16string key = kodb::normalizedKey(first.kwszPtr());
        if (auto entry = imp->index().find(key); entry != imp->index().end())
            (void)imp->removeEntry(entry);
        // Played by an undo or an abort, the record takes back an entry made; played by a redo, it removes again
        // an entry whose removal was undone, and the count stays as that removal left it.
        if (!kodb::undo::isPlayingRedo(imp->databaseImp()))
            imp->anonymousKeyUndone(key);
        return Tarn::eOk;
    }
    case KoDbImpDictionary::kUndoRename:
        if ((status = filer->readString(first)) != Tarn::eOk || (status = filer->readString(second)) != Tarn::eOk)
            return status;
        (void)imp->setName(second.kwszPtr(), first.kwszPtr(), false);
        return Tarn::eOk;
    case KoDbImpDictionary::kUndoHardFlag: {
        bool flag = false;
        if ((status = filer->readBool(&flag)) != Tarn::eOk)
            return status;
        imp->setTreatElementsAsHard(flag);
        return Tarn::eOk;
    }
    case KoDbImpDictionary::kUndoReplaced: {
        // The entry goes back to the key and the object that it held before the replacement. The playback
        // records the inverse replacement itself, so that a redo puts the replacing object back.
        KoDbHardOwnershipId id;
        if ((status = filer->readString(first)) != Tarn::eOk || (status = filer->readString(second)) != Tarn::eOk ||
            (status = filer->readHardOwnershipId(&id)) != Tarn::eOk)
            return status;
        KoDbObjectId replacement;
        if (auto entry = imp->index().find(kodb::normalizedKey(second.kwszPtr())); entry != imp->index().end()) {
            replacement = entry->second;
            KoDbObject* object = nullptr;
            if (kodbOpenKoDbObject(object, replacement, KoDb::kForWrite, true) == Tarn::eOk) {
                (void)object->removePersistentReactor(objectId());
                (void)object->close();
            }
            imp->entryLeaving(entry);
            imp->index().erase(entry);
        }
        const std::u16string key = kodb::normalizedKey(first.kwszPtr());
        if (KoDbZsfFiler* inverse = imp->startUndoRecord(replacement.isNull() ? KoDbImpDictionary::kUndoRemoveKey
                                                                              : KoDbImpDictionary::kUndoReplaced)) {
            if (replacement.isNull()) {
                (void)inverse->writeString(key.c_str());
            } else {
                (void)inverse->writeString(second.kwszPtr());
                (void)inverse->writeString(key.c_str());
                (void)inverse->writeHardOwnershipId(replacement);
            }
        }
        imp->index()[key] = id;
        KoDbObject* former = nullptr;
        if (kodbOpenKoDbObject(former, id, KoDb::kForWrite, true) == Tarn::eOk) {
            (void)KoDbImpDictionary::linkEntry(former, objectId());
            (void)former->close();
        }
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus KoDbDictionary::getClassID(kodb::platform::Guid* classId) const
{
    struct Role
    {
        const char16_t* key;
        kodb::platform::Guid id;
    };
    static constexpr kodb::platform::Guid kNamedObjects{
        0x89F0FC31, 0x3B1D, 0x494B, {0xA7, 0x5B, 0x6B, 0xD4, 0xFA, 0x52, 0x7B, 0x8A}};
    static constexpr Role kRoles[] = {
        {u"TARN_GROUP", {0x162EF0A1, 0x5A33, 0x46F2, {0xAC, 0xCF, 0xCA, 0x38, 0x8B, 0x08, 0x4A, 0x09}}},
        {u"TARN_LAYOUT", {0x6BCE6F6E, 0xC050, 0x4F39, {0xBD, 0x98, 0xE2, 0x74, 0x39, 0x49, 0xF7, 0x24}}},
        {u"TARN_PLOTSETTINGS", {0x12545889, 0x6D32, 0x4424, {0x99, 0x67, 0x1E, 0x1D, 0x7B, 0xD1, 0xF8, 0x09}}},
        {u"TARN_MATERIAL", {0x1CFD327B, 0x45B3, 0x4FD5, {0x90, 0xB2, 0xF8, 0x9A, 0x57, 0x05, 0x27, 0x83}}},
    };
    static constexpr kodb::platform::Guid kOther{
        0xE70DE962, 0x842A, 0x4488, {0x94, 0x81, 0x1D, 0x0F, 0xD7, 0x2A, 0x02, 0x0F}};
    if (!classId)
        return Tarn::eOk;
    *classId = kOther;
    // A dictionary in no database has no role: it answers as any other dictionary.
    KoDbDatabase* db = database();
    if (!db)
        return Tarn::eOk;
    const KoDbObjectId named = db->namedObjectsDictionaryId();
    if (named == objectId()) {
        *classId = kNamedObjects;
        return Tarn::eOk;
    }
    KoDbObject* object = nullptr;
    bool opened = false;
    if (accessKoDbObjectForRead(object, named, KoDbDictionary::desc(), opened) != Tarn::eOk)
        return Tarn::eOk;
    const auto* root = KoDbDictionary::cast(object);
    for (const Role& role : kRoles) {
        KoDbObjectId id;
        if (root->getAt(role.key, id) == Tarn::eOk && id == objectId()) {
            *classId = role.id;
            break;
        }
    }
    if (opened)
        (void)object->close();
    return Tarn::eOk;
}

void KoDbDictionary::erased(const KoDbObject* object, bool erasing)
{
    assertNotifyEnabled();
    if (!erasing || !object)
        return;
    bool wasWritable = false;
    if (upgradeFromNotify(wasWritable) != Tarn::eOk)
        return;
    KoDbImpDictionary* imp = impOf(this);
    const KoDbObjectId id = object->objectId();
    const auto entry = imp->findId(id);
    if (entry != imp->index().end()) {
        assertWriteEnabled(0);
        if (KoDbZsfFiler* undo = imp->startUndoRecord(KoDbImpDictionary::kUndoAddBack)) {
            (void)undo->writeString(entry->first.c_str());
            (void)undo->writeHardOwnershipId(id);
        }
        imp->entryRemoved(id);
        imp->entryLeaving(entry);
        imp->index().erase(entry);
        (void)const_cast<KoDbObject*>(object)->removePersistentReactor(objectId());
    }
    (void)downgradeToNotify(wasWritable);
}

void KoDbDictionary::goodbye(const KoDbObject*) {}

Tarn::ErrorStatus KoDbDictionary::subErase(bool erasing)
{
    Tarn::ErrorStatus status = KoDbObject::subErase(erasing);
    if (status != Tarn::eOk || isKoDbObjectIdsInFlux())
        return status;
    assertWriteEnabled();
    if (!erasing) {
        if (!gGivingBack)
            eraseEntries(*this);
        return Tarn::eOk;
    }
    if (gDictionariesToEmpty) {
        gDictionariesToEmpty->push_back(objectId());
        return Tarn::eOk;
    }
    std::vector<KoDbObjectId> waiting;
    std::vector<TakenEntry> taken;
    struct Outermost
    {
        Outermost(std::vector<KoDbObjectId>& list, std::vector<TakenEntry>& entries)
        {
            gDictionariesToEmpty = &list;
            gTakenEntries = &entries;
        }
        ~Outermost()
        {
            gDictionariesToEmpty = nullptr;
            gTakenEntries = nullptr;
        }
        Outermost(const Outermost&) = delete;
        Outermost& operator=(const Outermost&) = delete;
    } outermost(waiting, taken);
    // The erase is whole or nothing: memory that runs out part-way gives back every entry taken, in this dictionary
    // and in those nested in it, and the shortage goes on with the dictionary not erased.
    try {
        eraseEntries(*this);
        while (!waiting.empty()) {
            const KoDbObjectId id = waiting.back();
            waiting.pop_back();
            KoDbDictionary* nested = nullptr;
            if (kodbOpenKoDbObject(nested, id, KoDb::kForWrite, true) == Tarn::eOk) {
                struct Closed
                {
                    KoDbDictionary* nested;
                    ~Closed() { (void)nested->close(); }
                } closed{nested};
                eraseEntries(*nested);
            }
        }
    } catch (...) {
        gDictionariesToEmpty = nullptr;
        gTakenEntries = nullptr;
        giveBackEntries(taken, *this);
        throw;
    }
    return Tarn::eOk;
}
