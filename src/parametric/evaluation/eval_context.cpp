// Evaluation contexts, their iterators and the renumbering of node ids.

#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/evaluation/eval_context_imp.h"

#include <map>
#include <string>
#include <string_view>

// Evaluation contexts keep untyped pointers under text keys, and the look-ups, removals and mode
// functions here find their entry through findEntry. A pair owns a copy of its key but not what
// its value points to, so pairs can be copied freely while the value's lifetime stays the caller's
// concern. An iterator walks the map of the context that made it and holds a bare pointer to that
// context's state, so it must not be used after the context is gone. The id map stands apart from
// contexts: it records which new node id replaced which old one.
KORX_CONS_DEFINE_MEMBERS(KoDbEvalContext, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbEvalContextIterator, KoRxObject)

class KoDbImpEvalContextIterator
{
public:
    // The position stays unset until start() has run with a context; done() tests the context
    // first, so an iterator without one never reads it.
    explicit KoDbImpEvalContextIterator(KoDbEvalContextIterator* owner) : publicObject(owner) {}

    KoDbEvalContextIterator* publicObject;
    const KoDbImpEvalContext* context = nullptr;
    KoDbImpEvalContext::Entries::const_iterator position;
};

class KoDbImpEvalIdMap
{
public:
    std::map<std::uint32_t, std::uint32_t> ids;
};

namespace {

// Up to this many entries a look-up walks them all rather than down the tree.
constexpr std::size_t kScannedEntries = 8;

// The entry of the key. An evaluation's context holds a handful of keys, which share long heads: they are told
// apart by length first.
template <class Entries>
auto findEntry(Entries& entries, std::u16string_view key)
{
    // std::map::find takes the view directly because the map's std::less<> compares unlike types,
    // so neither branch builds a string. Keys are unique, so both give the same entry, or end()
    // when there is none: 8 entries are walked, 9 go down the tree.
    if (entries.size() > kScannedEntries)
        return entries.find(key);
    auto entry = entries.begin();
    for (; entry != entries.end(); ++entry)
        if (entry->first.size() == key.size() && std::u16string_view(entry->first) == key)
            break;
    return entry;
}

char16_t* copyKey(const char16_t* key)
{
    // A null key stays null rather than becoming an empty text; insertAt and getAt tell the two
    // apart.
    if (!key)
        return nullptr;
    const std::u16string_view text(key);
    // One unit more than the text for the closing zero, which string_view::copy does not write: a
    // key of 2 units takes 3.
    auto* copy = new char16_t[text.size() + 1];
    text.copy(copy, text.size());
    copy[text.size()] = u'\0';
    return copy;
}

} // namespace

// Pairs

KoDbEvalContextPair::KoDbEvalContextPair(const char16_t* key, void* value) : mKey(copyKey(key)), mValue(value) {}

// Each pair needs a key of its own, since each destructor deletes the one it holds; the value
// pointer is shared.
KoDbEvalContextPair::KoDbEvalContextPair(const KoDbEvalContextPair& other)
    : mKey(copyKey(other.mKey)), mValue(other.mValue)
{}

KoDbEvalContextPair& KoDbEvalContextPair::operator=(const KoDbEvalContextPair& other)
{
    if (this != &other) {
        setKey(other.mKey);
        mValue = other.mValue;
    }
    return *this;
}

KoDbEvalContextPair::~KoDbEvalContextPair()
{
    delete[] mKey;
}

void KoDbEvalContextPair::setKey(const char16_t* key)
{
    // The copy is made before the old key goes, so a key that points into the pair's own text is
    // still readable, and an allocation that throws leaves the pair as it was.
    char16_t* copy = copyKey(key);
    delete[] mKey;
    mKey = copy;
}

// Contexts

KoDbEvalContext::KoDbEvalContext() : mImp(new KoDbImpEvalContext(this)) {}

KoDbEvalContext::~KoDbEvalContext()
{
    delete mImp;
}

void KoDbEvalContext::insertAt(const KoDbEvalContextPair& pair)
{
    // A pair without a key is passed over silently, and a key already present keeps its old value;
    // kodbSetEvalMode, by contrast, overwrites.
    if (pair.key())
        kodb::evaluation::insertContextEntry(*this, pair.key(), pair.value());
}

void KoDbEvalContext::removeAt(const char16_t* key)
{
    if (!key)
        return;
    const auto found = findEntry(mImp->entries, key);
    if (found != mImp->entries.end())
        mImp->entries.erase(found);
}

Tarn::ErrorStatus KoDbEvalContext::getAt(KoDbEvalContextPair& pair) const
{
    if (!pair.key())
        return Tarn::eInvalidKey;
    // The value goes through a local, so a failed look-up leaves the caller's pair untouched.
    void* value = nullptr;
    if (!kodb::evaluation::findContextEntry(*this, pair.key(), value))
        return Tarn::eInvalidKey;
    pair.setValue(value);
    return Tarn::eOk;
}

namespace kodb::evaluation {

bool findContextEntry(const KoDbEvalContext& context, std::u16string_view key, void*& value)
{
    const KoDbImpEvalContext::Entries& entries = context.imp()->entries;
    const auto found = findEntry(entries, key);
    if (found == entries.end())
        return false;
    value = found->second;
    return true;
}

void insertContextEntry(KoDbEvalContext& context, std::u16string_view key, void* value)
{
    KoDbImpEvalContext::Entries& entries = context.imp()->entries;
    if (findEntry(entries, key) == entries.end())
        entries.emplace(key, value);
}

} // namespace kodb::evaluation

// The caller owns the iterator. start() comes after the context is set, because without one it
// does nothing.
KoDbEvalContextIterator* KoDbEvalContext::newIterator() const
{
    auto* iterator = new KoDbEvalContextIterator;
    iterator->imp()->context = mImp;
    iterator->start();
    return iterator;
}

// Iterators

KoDbEvalContextIterator::KoDbEvalContextIterator() : mImp(new KoDbImpEvalContextIterator(this)) {}

KoDbEvalContextIterator::~KoDbEvalContextIterator()
{
    delete mImp;
}

void KoDbEvalContextIterator::start()
{
    if (mImp->context)
        mImp->position = mImp->context->entries.begin();
}

bool KoDbEvalContextIterator::done() const
{
    return !mImp->context || mImp->position == mImp->context->entries.end();
}

// True while there is an entry at the new position: over two entries the first call gives true,
// the second false. At the end it stays put, since advancing past end() is undefined.
bool KoDbEvalContextIterator::next()
{
    if (done())
        return false;
    ++mImp->position;
    return !done();
}

KoDbEvalContextPair KoDbEvalContextIterator::contextPair() const
{
    if (done())
        return {};
    // The returned pair holds its own copy of the key and so outlives the entry.
    return {mImp->position->first.c_str(), mImp->position->second};
}

// Id maps

KoDbEvalIdMap::KoDbEvalIdMap() : mImp(new KoDbImpEvalIdMap) {}

KoDbEvalIdMap::~KoDbEvalIdMap()
{
    delete mImp;
}

// A source added twice keeps the later target.
void KoDbEvalIdMap::add(std::uint32_t source, std::uint32_t target)
{
    mImp->ids[source] = target;
}

std::uint32_t KoDbEvalIdMap::find(std::uint32_t source) const
{
    const auto found = mImp->ids.find(source);
    // 0 stands for an unmapped id, the same number that an expression outside any graph has as its
    // node id.
    return found == mImp->ids.end() ? 0 : found->second;
}

std::uint32_t KoDbEvalIdMap::count() const
{
    return static_cast<std::uint32_t>(mImp->ids.size());
}

// The mode of a dynamic-block evaluation

void kodbSetEvalMode(KoDbEvalContext& context, std::uintptr_t mode)
{
    KoDbImpEvalContext::Entries& entries = context.imp()->entries;
    const auto found = findEntry(entries, kodbEvalModeKey);
    if (found != entries.end())
        found->second = reinterpret_cast<void*>(mode);
    else
        entries.emplace(kodbEvalModeKey, reinterpret_cast<void*>(mode));
}

bool kodbHasEvalMode(const KoDbEvalContext& context, std::uintptr_t mode)
{
    void* value = nullptr;
    // A context without the entry has no mode at all, so the answer is false even for mode 0.
    return kodb::evaluation::findContextEntry(context, kodbEvalModeKey, value) &&
           reinterpret_cast<std::uintptr_t>(value) == mode;
}
