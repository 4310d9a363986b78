#include "runtime/classes/imp_dictionary.h"

#include "runtime/host/fatal.h"

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <algorithm>
#include <new>
#include <string>

KORX_NO_CONS_DEFINE_MEMBERS(KoRxIterator, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxDictionaryIterator, KoRxIterator)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxDictionary, KoRxObject)
KORX_DEFINE_MEMBERS_WITH(KoRxImpDictionary, KoRxDictionary,
                         []() -> KoRxObject* { return new KoRxImpDictionary(0, false, false, false); })
KORX_DEFINE_MEMBERS_WITH(KoRxGenTypedDictionary, KoRxImpDictionary,
                         []() -> KoRxObject* { return new KoRxGenTypedDictionary(KoRxObject::desc()); })
KORX_NO_CONS_DEFINE_MEMBERS(KoRxImpDictionaryIterator, KoRxDictionaryIterator)

KoRxImpDictionary::KoRxImpDictionary(std::uint32_t capacity, bool ownsObjects, bool keyOrdered, bool ignoreCase)
    : mEntries(capacity), mOwnsValues(ownsObjects), mIgnoreCase(ignoreCase)
{
    if (keyOrdered)
        mKeyIndex = std::make_unique<KeyIndex>();
}

KoRxImpDictionary::~KoRxImpDictionary()
{
    clearAll();
}

void KoRxImpDictionary::clearAll()
{
    {
        const std::lock_guard hold(mIteratorsLock);
        while (!mIterators.empty())
            mIterators.back()->detach();
    }
    if (mKeyIndex) {
        for (auto& [key, id] : *mKeyIndex)
            delete key;
        mKeyIndex->clear();
    }
    for (Entry& entry : mEntries) {
        if (mOwnsValues)
            delete entry.value;
        if (ownsKeys() && entry.value)
            delete entry.key;
        entry = Entry{};
    }
    mHighestId = 0;
}

bool KoRxImpDictionary::checkId(std::uint32_t id) const
{
    if (id != 0 && id <= mHighestId)
        return true;
    kodb::hostFatalError({u"Invalid Dictionary Array Index: ", kodb::decimalText(id)});
    return false;
}

// The array grows by a tenth beyond the id asked for, and by at least five entries. An array that cannot grow
// is fatal; when the host returns from that, nothing is stored.
bool KoRxImpDictionary::growTo(std::uint32_t id)
{
    const std::uint64_t old = capacity();
    if (id <= old)
        return true;
    const std::uint64_t wanted = std::max<std::uint64_t>(id + id / 10, old + 5);
    try {
        mEntries.resize(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, UINT32_MAX)));
    } catch (const std::bad_alloc&) {
        kodb::hostFatalError({u"Out of Memory in DictArray 1\n"});
        return false;
    }
    return true;
}

void KoRxImpDictionary::recomputeHighestId()
{
    while (mHighestId > 0 && !mEntries[mHighestId - 1].value)
        --mHighestId;
}

KoRxObject* KoRxImpDictionary::dropValue(KoRxObject* value)
{
    if (!mOwnsValues)
        return value;
    delete value;
    return nullptr;
}

KoRxObject* KoRxImpDictionary::getAt(std::uint32_t id) const
{
    return id >= 1 && id <= mHighestId ? mEntries[id - 1].value : nullptr;
}

// A look-up by text makes no key of it: it takes no memory, so that it may run where nothing may fail, such as
// while a drawing goes.
KoRxObject* KoRxImpDictionary::getAt(const char16_t* key) const
{
    return getAt(idOfText(key));
}

KoRxObject* KoRxImpDictionary::getAt(const KoRxTextString* key) const
{
    return getAt(idOf(key));
}

KoRxObject* KoRxImpDictionary::setAt(std::uint32_t id, KoRxObject* object)
{
    if (!checkId(id))
        return nullptr;
    Entry& entry = mEntries[id - 1];
    KoRxObject* old = entry.value;
    entry.value = object;
    if (old == object)
        return mOwnsValues ? nullptr : old;
    if (!object && id == mHighestId)
        recomputeHighestId();
    return dropValue(old);
}

KoRxObject* KoRxImpDictionary::setAt(const char16_t* key, KoRxObject* object, std::uint32_t* id)
{
    const KoRxTextString probe(key, mIgnoreCase);
    return setAt(&probe, object, id);
}

bool KoRxImpDictionary::storeNewEntry(std::uint32_t id, KoRxTextString* key, KoRxObject* object)
{
    if (!growTo(id)) {
        delete key;
        return false;
    }
    Entry& entry = mEntries[id - 1];
    if (ownsKeys())
        delete entry.key;
    if (mOwnsValues)
        delete entry.value;
    entry.key = key;
    entry.value = object;
    mHighestId = std::max(mHighestId, id);
    if (mKeyIndex)
        mKeyIndex->emplace(key, id);
    return true;
}

KoRxObject* KoRxImpDictionary::setAt(const KoRxTextString* key, KoRxObject* object, std::uint32_t* id)
{
    if (const std::uint32_t found = idOf(key)) {
        if (id)
            *id = found;
        return setAt(found, object);
    }
    const std::uint32_t next = mHighestId + 1;
    if (storeNewEntry(next, new KoRxTextString(*key, mIgnoreCase), object) && id)
        *id = next;
    return nullptr;
}

bool KoRxImpDictionary::replaceKey(std::uint32_t id, KoRxTextString* newKey)
{
    Entry& entry = mEntries[id - 1];
    KoRxTextString* oldKey = entry.key;
    if (mKeyIndex) {
        mKeyIndex->erase(oldKey);
        mKeyIndex->emplace(newKey, id);
    }
    entry.key = newKey;
    // The index or, without one, the array owned the old key.
    delete oldKey;
    return true;
}

bool KoRxImpDictionary::setName(std::uint32_t id, const char16_t* newKey)
{
    if (id == 0 || id > capacity() || !mEntries[id - 1].key)
        return false;
    return setName(id, new KoRxTextString(newKey, mIgnoreCase));
}

bool KoRxImpDictionary::setName(const char16_t* oldKey, const char16_t* newKey)
{
    const KoRxTextString probe(oldKey, mIgnoreCase);
    if (!idOf(&probe))
        return false;
    return setName(oldKey, new KoRxTextString(newKey, mIgnoreCase));
}

bool KoRxImpDictionary::setName(std::uint32_t id, KoRxTextString* newKey)
{
    if (id == 0 || id > capacity() || !mEntries[id - 1].key || !checkId(id)) {
        delete newKey;
        return false;
    }
    return replaceKey(id, newKey);
}

bool KoRxImpDictionary::setName(const char16_t* oldKey, KoRxTextString* newKey)
{
    const KoRxTextString probe(oldKey, mIgnoreCase);
    const std::uint32_t id = idOf(&probe);
    if (!id) {
        delete newKey;
        return false;
    }
    return replaceKey(id, newKey);
}

bool KoRxImpDictionary::setAtKeyAndId(const char16_t* key, std::uint32_t id, KoRxObject* object)
{
    const KoRxTextString probe(key, mIgnoreCase);
    return setAtKeyAndId(&probe, id, object);
}

bool KoRxImpDictionary::setAtKeyAndId(const KoRxTextString* key, std::uint32_t id, KoRxObject* object)
{
    if (id == 0 || getAt(id))
        return false;
    if (id <= capacity() && mEntries[id - 1].key && mKeyIndex)
        mKeyIndex->erase(mEntries[id - 1].key);
    return storeNewEntry(id, new KoRxTextString(*key, mIgnoreCase), object);
}

void KoRxImpDictionary::tellIteratorsOfRemoval(std::uint32_t id)
{
    // A copy: an iterator that runs past the end leaves the registry.
    const std::lock_guard hold(mIteratorsLock);
    const std::vector<KoRxImpDictionaryIterator*> iterators = mIterators;
    for (KoRxImpDictionaryIterator* iterator : iterators)
        iterator->entryRemoved(id);
}

KoRxObject* KoRxImpDictionary::remove(const KoRxTextString* key)
{
    std::uint32_t id = idOf(key);
    if (id == 0)
        return nullptr;
    tellIteratorsOfRemoval(id);
    Entry& entry = mEntries[id - 1];
    KoRxObject* value = entry.value;
    KoRxTextString* storedKey = entry.key;
    entry = Entry{};
    if (mKeyIndex)
        mKeyIndex->erase(storedKey);
    delete storedKey;
    if (id == mHighestId)
        recomputeHighestId();
    return dropValue(value);
}

KoRxObject* KoRxImpDictionary::remove(std::uint32_t id)
{
    if (id == 0 || id > mHighestId || !mEntries[id - 1].key)
        return nullptr;
    return remove(mEntries[id - 1].key);
}

KoRxObject* KoRxImpDictionary::remove(const char16_t* key)
{
    const KoRxTextString probe(key, mIgnoreCase);
    return remove(&probe);
}

bool KoRxImpDictionary::has(std::uint32_t id) const
{
    return id >= 1 && id <= capacity() && mEntries[id - 1].value;
}

bool KoRxImpDictionary::has(const char16_t* key) const
{
    return idOfText(key) > 0;
}

bool KoRxImpDictionary::has(const KoRxTextString* key) const
{
    return idOf(key) > 0;
}

std::uint32_t KoRxImpDictionary::idOf(const char16_t* key) const
{
    return idOfText(key);
}

std::uint32_t KoRxImpDictionary::idOfText(const char16_t* key) const
{
    if (mKeyIndex) {
        const auto found = mKeyIndex->find(key);
        return found == mKeyIndex->end() ? 0 : found->second;
    }
    // As a key's isEqualTo: an empty text equals only an empty key.
    const bool empty = !key || !*key;
    for (std::uint32_t id = 1; id <= mHighestId; ++id) {
        const Entry& entry = mEntries[id - 1];
        if (!entry.value || !entry.key)
            continue;
        if (entry.key->len() == 0 ? empty : !empty && kodb::compareKeys(key, entry.key->getAsciiPtr()) == 0)
            return id;
    }
    return 0;
}

std::uint32_t KoRxImpDictionary::idOf(const KoRxTextString* key) const
{
    if (!key)
        return 0;
    if (mKeyIndex) {
        auto found = mKeyIndex->find(const_cast<KoRxTextString*>(key));
        return found == mKeyIndex->end() ? 0 : found->second;
    }
    for (std::uint32_t id = 1; id <= mHighestId; ++id) {
        const Entry& entry = mEntries[id - 1];
        if (entry.value && entry.key && key->isEqualTo(entry.key))
            return id;
    }
    return 0;
}

const char16_t* KoRxImpDictionary::nameAt(std::uint32_t id) const
{
    if (id == 0 || id > capacity() || !mEntries[id - 1].key)
        return nullptr;
    return mEntries[id - 1].key->getAsciiPtr();
}

std::uint32_t KoRxImpDictionary::numEntries() const
{
    if (mKeyIndex)
        return static_cast<std::uint32_t>(mKeyIndex->size());
    return static_cast<std::uint32_t>(
        std::count_if(mEntries.begin(), mEntries.begin() + mHighestId, [](const Entry& e) { return e.value; }));
}

KoRxDictionaryIterator* KoRxImpDictionary::newIterator(KoRx::DictIterType type)
{
    return new KoRxImpDictionaryIterator(this, type, true);
}

KoRxImpDictionaryIterator* KoRxImpDictionary::newIteratorIn(void* storage, KoRx::DictIterType type)
{
    return storage ? new (storage) KoRxImpDictionaryIterator(this, type, false) : nullptr;
}

void KoRxImpDictionary::copyEntriesOf(const KoRxImpDictionary& source)
{
    for (std::uint32_t id = 1; id <= source.mHighestId; ++id) {
        const Entry& entry = source.mEntries[id - 1];
        if (!entry.value)
            continue;
        KoRxObject* value = source.mOwnsValues ? entry.value->clone() : entry.value;
        auto* key = new KoRxTextString(entry.key ? entry.key->getAsciiPtr() : nullptr, mIgnoreCase);
        if (!storeNewEntry(id, key, value) && source.mOwnsValues)
            delete value;
    }
}

KoRxObject* KoRxImpDictionary::clone() const
{
    auto* copied = new KoRxImpDictionary(numEntries(), mOwnsValues, isKeyOrdered(), false);
    copied->copyEntriesOf(*this);
    return copied;
}

Tarn::ErrorStatus KoRxImpDictionary::copyFrom(const KoRxObject* other)
{
    const KoRxImpDictionary* source = KoRxImpDictionary::cast(other);
    if (!source || source->mOwnsValues != mOwnsValues)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    KoRxDictionaryIterator* walk = newIterator(KoRx::kDictSorted);
    while (!walk->done())
        (void)remove(walk->id());
    delete walk;
    copyEntriesOf(*source);
    return Tarn::eOk;
}

bool KoRxImpDictionary::isEqualTo(const KoRxObject* other) const
{
    const KoRxImpDictionary* that = KoRxImpDictionary::cast(other);
    if (!that || that->mOwnsValues != mOwnsValues || that->numEntries() != numEntries() ||
        that->isKeyOrdered() != isKeyOrdered())
        return false;
    std::uint32_t mine = 1;
    std::uint32_t theirs = 1;
    for (;;) {
        while (mine <= mHighestId && !mEntries[mine - 1].value)
            ++mine;
        while (theirs <= that->mHighestId && !that->mEntries[theirs - 1].value)
            ++theirs;
        const bool myEnd = mine > mHighestId;
        const bool theirEnd = theirs > that->mHighestId;
        if (myEnd || theirEnd)
            return myEnd && theirEnd;
        const Entry& a = mEntries[mine - 1];
        const Entry& b = that->mEntries[theirs - 1];
        if (mine != theirs || kodb::compareKeys(a.key->getAsciiPtr(), b.key->getAsciiPtr()) != 0 ||
            !a.value->isEqualTo(b.value))
            return false;
        ++mine;
        ++theirs;
    }
}

KoRxGenTypedDictionary::KoRxGenTypedDictionary(const KoRxClass* valueClass)
    : KoRxImpDictionary(0, false, false, false), mValueClass(valueClass)
{}

bool KoRxGenTypedDictionary::isEqualTo(const KoRxObject* other) const
{
    const KoRxGenTypedDictionary* that = KoRxGenTypedDictionary::cast(other);
    if (!that || !mValueClass || !mValueClass->isEqualTo(that->mValueClass))
        return false;
    return KoRxImpDictionary::isEqualTo(other);
}

KoRxObject* KoRxGenTypedDictionary::setAt(std::uint32_t id, KoRxObject* object)
{
    return object ? KoRxImpDictionary::setAt(id, object) : nullptr;
}

KoRxObject* KoRxGenTypedDictionary::setAt(const char16_t* key, KoRxObject* object, std::uint32_t* id)
{
    const KoRxTextString probe(key, 0);
    return setAt(&probe, object, id);
}

KoRxObject* KoRxGenTypedDictionary::setAt(const KoRxTextString* key, KoRxObject* object, std::uint32_t* id)
{
    return object ? KoRxImpDictionary::setAt(key, object, id) : nullptr;
}

bool KoRxGenTypedDictionary::isOfType(const KoRxObject* object) const
{
    return object && object->isKindOf(mValueClass);
}

KoRxImpDictionaryIterator::KoRxImpDictionaryIterator(KoRxImpDictionary* dictionary, KoRx::DictIterType type,
                                                     bool registered)
    : mDictionary(dictionary), mByKey(type == KoRx::kDictSorted && dictionary && dictionary->isKeyOrdered()),
      mRegistered(registered)
{
    if (!mDictionary)
        return;
    if (mRegistered) {
        const std::lock_guard hold(mDictionary->mIteratorsLock);
        mDictionary->mIterators.push_back(this);
    }
    if (mByKey) {
        mPosition = mDictionary->mKeyIndex->begin();
    } else {
        mId = 1;
        skipToEntryInUse();
    }
}

KoRxImpDictionaryIterator::~KoRxImpDictionaryIterator()
{
    detach();
}

void KoRxImpDictionaryIterator::detach()
{
    if (!mDictionary)
        return;
    if (mRegistered) {
        const std::lock_guard hold(mDictionary->mIteratorsLock);
        std::erase(mDictionary->mIterators, this);
    }
    mDictionary = nullptr;
}

void KoRxImpDictionaryIterator::skipToEntryInUse()
{
    while (mId <= mDictionary->mHighestId && !mDictionary->mEntries[mId - 1].value)
        ++mId;
}

bool KoRxImpDictionaryIterator::innerDone() const
{
    return mByKey ? mPosition == mDictionary->mKeyIndex->end() : mId > mDictionary->mHighestId;
}

void KoRxImpDictionaryIterator::advanceInner()
{
    if (innerDone())
        return;
    if (mByKey) {
        ++mPosition;
    } else {
        ++mId;
        skipToEntryInUse();
    }
}

bool KoRxImpDictionaryIterator::done() const
{
    return !mDictionary || innerDone();
}

bool KoRxImpDictionaryIterator::next()
{
    if (!mDictionary)
        return false;
    if (mAdvanced) {
        mAdvanced = false;
        return true;
    }
    advanceInner();
    if (innerDone()) {
        if (mRegistered)
            detach();
        return false;
    }
    return true;
}

void KoRxImpDictionaryIterator::entryRemoved(std::uint32_t id)
{
    if (done() || this->id() != id)
        return;
    mAdvanced = false;
    advanceInner();
    if (innerDone())
        detach();
    else
        mAdvanced = true;
}

KoRxObject* KoRxImpDictionaryIterator::object() const
{
    return done() ? nullptr : mDictionary->getAt(id());
}

const char16_t* KoRxImpDictionaryIterator::key() const
{
    if (done())
        return nullptr;
    return mByKey ? mPosition->first->getAsciiPtr() : mDictionary->nameAt(mId);
}

std::uint32_t KoRxImpDictionaryIterator::id() const
{
    if (done())
        return 0;
    return mByKey ? mPosition->second : mId;
}
