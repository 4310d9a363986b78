#include "blocks/records/entity_lists/space.h"

#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub_records.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/platform/memory/virtual_memory.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "blocks/records/entity_lists/space_append.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/ids/stub_livening.h"
#include "database/objects/object_imp.h"
#include "foundation/basics/prefetch.h"
#include "runtime/classes/class_table.h"
#include "runtime/classes/runtime_state.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Blocks of slots

KoDbSpaceChunk* KoDbSpaceChunk::of(void** slot, bool small)
{
    const std::uintptr_t mask = small ? ~std::uintptr_t{kSmallBytes - 1} : ~std::uintptr_t{kLargeBytes - 1};
    return reinterpret_cast<KoDbSpaceChunk*>(reinterpret_cast<std::uintptr_t>(slot) & mask);
}

namespace {

#ifndef KODB_SANITIZED
// The blocks of one size for the process. A block must lie on a boundary of its own size, which the C++ heap gives
// only by leaving about as much again unused beside it; here they are cut one after the other from runs of memory
// that start on a page. The runs grow twice as large each time up to 2 MiB, which the system maps beside the pool's
// users, and a block given back is handed out again before a new one is cut. Made once and never destroyed, as the
// object heaps are. Thread rule: any thread takes and gives back blocks under the pool's lock.
class ChunkPool
{
public:
    explicit ChunkPool(std::size_t bytes) : mBytes(bytes) {}

    /// A block, not initialised; null when memory runs out.
    void* take()
    {
        std::lock_guard guard(mLock);
        if (mFree) {
            void* block = mFree;
            mFree = *static_cast<void**>(block);
            return block;
        }
        if (mUncut == mStop && mUncut != mEnd)
            mStop = mAhead.nextStop(mUncut, mEnd, mBytes); // a check of how far the newest run is mapped
        else if (mUncut == mStop && !cutNewRun())
            return nullptr;
        void* block = mUncut;
        mUncut += mBytes;
        return block;
    }

    void giveBack(void* block)
    {
        std::lock_guard guard(mLock);
        *static_cast<void**>(block) = mFree;
        mFree = block;
    }

private:
    static constexpr std::size_t kLargestRun = std::size_t{2} << 20;

    bool cutNewRun()
    {
        std::size_t bytes = mRunBytes;
        void* run = nullptr;
        const bool large = bytes >= kLargestRun;
        if (large) {
            if ((run = kodb::platform::mapLargeBlockInBackground(bytes)) != nullptr)
                mAhead.start(run, bytes);
        } else if ((run = kodb::platform::reserveMemory(bytes)) != nullptr) {
            if (!kodb::platform::commitMemory(run, bytes)) {
                kodb::platform::releaseMemory(run, bytes);
                return false;
            }
            mRunBytes = 2 * bytes;
        }
        if (!run)
            return false;
        mUncut = static_cast<unsigned char*>(run);
        mEnd = mUncut + bytes / mBytes * mBytes;
        mStop = large ? mAhead.nextStop(mUncut, mEnd, mBytes) : mEnd;
        return true;
    }

    std::mutex mLock;
    const std::size_t mBytes;
    std::size_t mRunBytes = 64 * 1024;
    void* mFree = nullptr;
    unsigned char* mUncut = nullptr;
    unsigned char* mEnd = nullptr;
    unsigned char* mStop = nullptr;    // where cutting stops next: the end or a check of the mapping
    kodb::platform::PagesAhead mAhead; // how far the newest run is mapped; the smaller runs are mapped whole
};

ChunkPool& chunkPool(bool small)
{
    static ChunkPool* smallBlocks = new ChunkPool(KoDbSpaceChunk::kSmallBytes);
    static ChunkPool* largeBlocks = new ChunkPool(KoDbSpaceChunk::kLargeBytes);
    return small ? *smallBlocks : *largeBlocks;
}
#endif

} // namespace

KoDbSpaceChunk* KoDbSpaceChunk::allocate(bool small)
{
    const std::size_t bytes = small ? kSmallBytes : kLargeBytes;
#ifdef KODB_SANITIZED
    // The sanitizers see each block as an allocation of its own.
    void* memory = ::operator new (bytes, std::align_val_t{bytes});
#else
    void* memory = chunkPool(small).take();
    if (!memory)
        throw std::bad_alloc();
#endif
    // Finding a slot's block by its address relies on the alignment.
    if ((reinterpret_cast<std::uintptr_t>(memory) & (bytes - 1)) != 0)
        KODB_FATAL(u"an entity list block is not aligned to its size");
    auto* chunk = static_cast<KoDbSpaceChunk*>(memory);
    chunk->space = nullptr;
    chunk->previous = nullptr;
    chunk->next = nullptr;
    chunk->capacity = small ? kSmallCapacity : kLargeCapacity;
    chunk->lastUsed = -1;
    chunk->erasedMark = 0;
    std::fill(chunk->slots(), chunk->slots() + chunk->capacity, nullptr);
    return chunk;
}

void KoDbSpaceChunk::release(KoDbSpaceChunk* chunk)
{
    if (!chunk)
        return;
#ifdef KODB_SANITIZED
    const std::size_t bytes = chunk->isSmall() ? kSmallBytes : kLargeBytes;
    ::operator delete (chunk, std::align_val_t{bytes});
#else
    chunkPool(chunk->isSmall()).giveBack(chunk);
#endif
}

// Stub links

namespace kodb::space {
namespace {

KoDbStubVecInfo* indexRecordOf(const KoDbStub* stub)
{
    return stub->hasFlag(KoDbStub::kHasVecInfo) ? reinterpret_cast<KoDbStubVecInfo*>(stub->rawTarget()) : nullptr;
}

} // namespace

void** slotOf(const KoDbStub* stub)
{
    if (!stub || !stub->hasFlag(KoDbStub::kSpaceStub))
        return nullptr;
    if (const KoDbStubVecInfo* record = indexRecordOf(stub))
        return reinterpret_cast<void**>(record->reserved);
    return reinterpret_cast<const SpaceLink*>(stub->rawTarget())->slot;
}

void linkStub(KoDbStub* stub, void** slot, bool small)
{
    if (KoDbStubVecInfo* record = indexRecordOf(stub)) {
        record->reserved = reinterpret_cast<std::uint64_t>(slot);
    } else if (stub->hasFlag(KoDbStub::kSpaceStub)) {
        reinterpret_cast<SpaceLink*>(stub->rawTarget())->slot = slot;
    } else {
        void* memory = stub->table()->newStubRecord();
        if (!memory)
            throw std::bad_alloc();
        auto* link = new (memory) SpaceLink{stub->rawTarget(), slot};
        stub->setRawTarget(reinterpret_cast<std::uint64_t>(link));
    }
    stub->setFlag(KoDbStub::kSpaceStub, true);
    stub->setFlag(KoDbStub::kSmallListPage, small);
}

void unlinkStub(KoDbStub* stub)
{
    if (!stub || !stub->hasFlag(KoDbStub::kSpaceStub))
        return;
    if (KoDbStubVecInfo* record = indexRecordOf(stub)) {
        // The graphics record lives as long as the stub's place in a list, like the plain link.
        stub->setFlag(KoDbStub::kHasVecInfo, false);
        stub->setRawTarget(record->target);
        delete record;
    } else {
        auto* link = reinterpret_cast<SpaceLink*>(stub->rawTarget());
        stub->setFlag(KoDbStub::kSpaceStub, false);
        stub->setRawTarget(link->target);
        stub->table()->freeStubRecord(link);
    }
    stub->setFlag(KoDbStub::kSpaceStub, false);
    stub->setFlag(KoDbStub::kSmallListPage, false);
}

bool giveGraphicsRecord(KoDbStub* stub)
{
    if (indexRecordOf(stub))
        return true;
    void** slot = slotOf(stub);
    if (!slot)
        return false;
    // Thread rule: atomic, as two threads may give records to the entities of two drawings.
    static std::atomic<std::uint32_t> serial{0};
    auto* link = reinterpret_cast<SpaceLink*>(stub->rawTarget());
    auto* record = new KoDbStubVecInfo;
    record->target = link->target;
    record->reserved = reinterpret_cast<std::uint64_t>(slot);
    record->flags = (serial.fetch_add(1, std::memory_order_relaxed) + 1) & 0x0FFFFFFFu;
    if (kodbExtentsPrecisionMode() == 1) {
        // An empty box: every minimum above every maximum until the indexes store one.
        record->flags |= KoDbStubVecInfo::kExtentsUnset;
        for (int i = 0; i < 3; ++i)
            record->extents.narrow[i] = 0xFFFF;
    }
    stub->table()->freeStubRecord(link);
    stub->setRawTarget(reinterpret_cast<std::uint64_t>(record));
    stub->setFlag(KoDbStub::kHasVecInfo, true);
    return true;
}

std::uint32_t effectiveFlags(const KoDbStub* stub)
{
    const KoDbStub* end = stub;
    // A forwarding stub answers for its target; a chain is followed a few links at most.
    for (int depth = 0; end && end->isForwarding() && depth < 16; ++depth)
        end = reinterpret_cast<const KoDbStub*>(end->rawTarget());
    return end ? end->flags() : stub->flags();
}

std::size_t prefetchEntries(KoDbSpace& space)
{
    // Each pass reads only what the pass before asked for, so that the loads of one pass go out together. The first
    // entries are enough for a dimension's block, the list this serves; a longer list is taken in part.
    constexpr std::size_t kMostEntries = 32;
    // The head of an entry's state that opening, erasing and closing it read and write.
    constexpr std::size_t kStateBytes = 128;
    // Outside a database the slots hold the entities themselves.
    if (!space.isInDatabase())
        KODB_FATAL(Tarn::eNoDatabase);
    KoDbStub* stubs[kMostEntries];
    std::size_t count = 0;
    // Blocks marked as holding erased entries only have nothing for the walk to open.
    for (KoDbSpaceChunk* chunk = firstUnmarkedChunk(space); chunk && count < kMostEntries; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed && count < kMostEntries; ++index)
            if (void* entry = chunk->slot(index)) {
                __builtin_prefetch(entry);
                stubs[count++] = static_cast<KoDbStub*>(entry);
            }
    std::size_t live = 0;
    for (std::size_t at = 0; at < count; ++at) {
        KoDbStub* stub = stubs[at]->forwarded();
        if (!stub || (stub->flags() & (KoDbStub::kErased | KoDbStub::kResident)) != KoDbStub::kResident)
            continue;
        if (stub->isIndirect())
            __builtin_prefetch(reinterpret_cast<const void*>(stub->rawTarget()));
        stubs[live++] = stub;
    }
    KoDbObject* objects[kMostEntries];
    for (std::size_t at = 0; at < live; ++at) {
        objects[at] = stubs[at]->residentObject();
        __builtin_prefetch(objects[at]);
    }
    std::size_t asked = 0;
    for (std::size_t at = 0; at < live; ++at) {
        if (!objects[at])
            continue;
        (void)kodb::prefetchBytes(objects[at]->imp(), kStateBytes);
        ++asked;
    }
    return asked;
}

KoDbSpaceChunk* firstUnmarkedChunk(const KoDbSpace& space)
{
    return space.firstUnmarkedChunk();
}

namespace {

bool sameName(const char16_t* a, const char16_t* b)
{
    while (*a != u'\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// A kind that is known by its name, since the folder that defines its class lies above this one.
struct NamedKind
{
    KoRxClass*& slot;
    const char16_t* name;
};

// Whether a class is of one of the kinds: one walk up its classes. Until a kind's class is kept, the class's own
// ancestors are asked for the name: a class is of a kind only when that kind is registered, and a search of the
// registry for a class that no module has given would be paid on every entity appended.
bool isOfNamedKind(const KoRxClass* start, std::initializer_list<NamedKind> kinds)
{
    for (const KoRxClass* cls = start; cls; cls = cls->parentClass()) {
        const char16_t* name = nullptr;
        for (const NamedKind& kind : kinds) {
            if (kind.slot) {
                if (cls == kind.slot)
                    return true;
                continue;
            }
            if (!name && !(name = cls->name()))
                break;
            if (sameName(name, kind.name))
                return kodb::keptClass(kind.slot, kind.name) == cls;
        }
    }
    return false;
}

// The last classes a question was answered for. Entities come in runs of one class or of a few (a dimension's block
// mixes lines, solids, text and points), and the answer for a class does not change while no class is deleted (a
// deletion can unlink a class from its parent, and a new class can be made where the old one lay): the answers are
// kept with the count of deletions when they were given.
struct KindMemo
{
    static constexpr std::size_t kSize = 8;
    std::array<const KoRxClass*, kSize> classes{};
    std::array<bool, kSize> answers{};
    std::size_t next = 0;
    std::size_t last = 0; ///< the entry of the last answer, asked first: an append asks twice of one entity
    std::uint64_t removals = 0;
};

// The memo's answer for the entity's class, or the answer of `ask` for that class, kept in the memo.
template <class Ask>
bool memoAnswer(const KoDbEntity* entity, KindMemo& memo, Ask ask)
{
    if (!entity)
        return false;
    const KoRxClass* cls = entity->isA();
    const std::uint64_t removals = kodb::runtimeState().classRemovals;
    if (removals != memo.removals) {
        memo = KindMemo{};
        memo.removals = removals;
    }
    if (cls) {
        if (memo.classes[memo.last] == cls)
            return memo.answers[memo.last];
        for (std::size_t i = 0; i < KindMemo::kSize; ++i)
            if (memo.classes[i] == cls) {
                memo.last = i;
                return memo.answers[i];
            }
    }
    const bool answer = ask(cls);
    if (cls) {
        memo.classes[memo.next] = cls;
        memo.answers[memo.next] = answer;
        memo.last = memo.next;
        memo.next = (memo.next + 1) % KindMemo::kSize;
    }
    return answer;
}

bool isOfNamedKind(const KoDbEntity* entity, std::initializer_list<NamedKind> kinds, KindMemo& memo)
{
    return memoAnswer(entity, memo, [&](const KoRxClass* cls) { return isOfNamedKind(cls, kinds); });
}

bool isKindByName(const KoDbEntity* entity, KoRxClass*& slot, const char16_t* name, KindMemo& memo)
{
    return isOfNamedKind(entity, {{slot, name}}, memo);
}

// Thread rule: class slots (rx_registration.h), and each thread's own memo of the last class it asked about.
KoRxClass* gVertexClass = nullptr;
KoRxClass* gFaceRecordClass = nullptr;
KoRxClass* gAttributeClass = nullptr;
KoRxClass* gAttributeDefinitionClass = nullptr;
KoRxClass* gViewportClass = nullptr;

} // namespace

bool isVertexEntity(const KoDbEntity* entity)
{
    thread_local KindMemo memo;
    return isKindByName(entity, gVertexClass, u"KoDbVertex", memo);
}

bool isFaceRecordEntity(const KoDbEntity* entity)
{
    thread_local KindMemo memo;
    return isKindByName(entity, gFaceRecordClass, u"KoDbFaceRecord", memo);
}

bool isAttributeEntity(const KoDbEntity* entity)
{
    thread_local KindMemo memo;
    return isKindByName(entity, gAttributeClass, u"KoDbAttribute", memo);
}

bool isAttributeDefinitionEntity(const KoDbEntity* entity)
{
    thread_local KindMemo memo;
    return isKindByName(entity, gAttributeDefinitionClass, u"KoDbAttributeDefinition", memo);
}

bool isViewportEntity(const KoDbEntity* entity)
{
    thread_local KindMemo memo;
    return isKindByName(entity, gViewportClass, u"KoDbViewport", memo);
}

bool isRefusedInBlockSpace(const KoDbEntity* entity)
{
    // Asked for every entity appended: the answer for a run of one class comes from the memo.
    thread_local KindMemo memo;
    return memoAnswer(entity, memo, [](const KoRxClass* cls) {
        if (cls && (cls->isDerivedFrom(KoDbBlockBegin::desc()) || cls->isDerivedFrom(KoDbBlockEnd::desc()) ||
                    cls->isDerivedFrom(KoDbSequenceEnd::desc())))
            return true;
        return isOfNamedKind(cls, {{gAttributeClass, u"KoDbAttribute"},
                                   {gVertexClass, u"KoDbVertex"},
                                   {gFaceRecordClass, u"KoDbFaceRecord"}});
    });
}

} // namespace kodb::space

// The registry of live iterators

namespace {

// Thread rule: iterators are made and deleted on any thread, each on the drawing its thread works on; the registry
// is changed and walked under its lock (a walk tells an iterator of a change to its own space, which can make no
// iterator), and a walk reads each iterator's position as the iterator stores it, atomically.
std::recursive_mutex& iteratorsLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::vector<KoDbSpaceIterator*>& liveIterators()
{
    static std::vector<KoDbSpaceIterator*> iterators;
    return iterators;
}

} // namespace

std::atomic<std::uint32_t> KoDbSpace::sEntryMoves{0};

void KoDbSpace::registerIterator(KoDbSpaceIterator* iterator)
{
    const std::lock_guard<std::recursive_mutex> hold(iteratorsLock());
    liveIterators().push_back(iterator);
}

void KoDbSpace::unregisterIterator(KoDbSpaceIterator* iterator)
{
    const std::lock_guard<std::recursive_mutex> hold(iteratorsLock());
    std::vector<KoDbSpaceIterator*>& all = liveIterators();
    // Iterators die in the reverse order of their making, as a rule: the search starts at the end.
    for (auto at = all.rbegin(); at != all.rend(); ++at) {
        if (*at == iterator) {
            all.erase(std::next(at).base());
            return;
        }
    }
}

// The space

void KoDbSpace::checkPageAllocator()
{
    // Checked once for the process, by the first space made on any thread: C++ runs the initialiser once.
    static const bool checked = [] {
        KoDbSpaceChunk* small = KoDbSpaceChunk::allocate(true);
        KoDbSpaceChunk* large = KoDbSpaceChunk::allocate(false);
        if ((reinterpret_cast<std::uintptr_t>(small) & (KoDbSpaceChunk::kSmallBytes - 1)) != 0)
            KODB_FATAL(u"dbspace block memory 5");
        if ((reinterpret_cast<std::uintptr_t>(large) & (KoDbSpaceChunk::kLargeBytes - 1)) != 0)
            KODB_FATAL(u"dbspace block memory 6");
        if (small->capacity != KoDbSpaceChunk::kSmallCapacity)
            KODB_FATAL(u"dbspace block memory 7");
        if (large->capacity != KoDbSpaceChunk::kLargeCapacity)
            KODB_FATAL(u"dbspace block memory 8");
        KoDbSpaceChunk::release(small);
        KoDbSpaceChunk::release(large);
        return true;
    }();
    (void)checked;
}

KoDbSpace::KoDbSpace(KoDbObject* owner, bool smallChunks) : mOwnerObject(owner), mSmallChunks(smallChunks)
{
    if (!owner)
        KODB_FATAL(u"an entity list needs an owner");
    checkPageAllocator();
}

KoDbSpace::~KoDbSpace()
{
    if (mInDatabase && mLoanStatus != kNotLent && !isTearingDown()) {
        if (KoDbSpace* partner = loanPartner()) {
            if (mLoanStatus == kBorrows) {
                partner->mLoanStatus = kNotLent;
                partner->mLoanPartnerId.setNull();
                partner->mLoanPartnerSpace = nullptr;
                partner->mKeepStubLinks = false;
            } else if (partner->mLoanStatus == kBorrows) {
                // The borrower must not go on showing blocks that die with this space.
                partner->mLoanStatus = kNotLent;
                partner->mLoanPartnerId.setNull();
                partner->mLoanPartnerSpace = nullptr;
            }
        }
    }
    if (mLoanStatus != kBorrows)
        releaseAllChunks(true);
}

bool KoDbSpace::isTearingDown() const
{
    const KoDbDatabase* database = mHeaderStub ? mHeaderStub->ownDatabase() : nullptr;
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return imp && imp->isTearingDown();
}

KoDbSpace* KoDbSpace::lender()
{
    KoDbSpace* space = this;
    // A loan chain is short; the bound keeps a damaged one from hanging the walk.
    for (int depth = 0; space->mLoanStatus == kBorrows && depth < 64; ++depth) {
        KoDbSpace* next = space->loanPartner();
        if (!next || next == space)
            break;
        space = next;
    }
    return space;
}

KoDbSpace* KoDbSpace::loanPartner() const
{
    switch (mLoanStatus) {
    case kNotLent: return nullptr;
    case kLendsToSpace: return mLoanPartnerSpace;
    default: break;
    }
    if (mLoanPartnerSpace)
        return mLoanPartnerSpace;
    KoDbObject* object = nullptr;
    if (mLoanPartnerId.isNull() || mLoanPartnerId.stub()->getObject(object) != Tarn::eOk || !object)
        return nullptr;
    return kodb::space::ownedSpaceOf(object);
}

void KoDbSpace::setConversionState(ConversionState state)
{
    KoDbSpace* h = holder();
    h->mState = static_cast<std::uint8_t>((h->mState & 0xF0) | (state & 0x0F));
}

void KoDbSpace::setPartialOpenPending(bool pending)
{
    KoDbSpace* h = holder();
    h->mState = static_cast<std::uint8_t>((h->mState & 0x0F) | (pending ? 0x10 : 0));
}

void KoDbSpace::makeReady()
{
    if (conversionState() == kAwaitingConversion)
        (void)finishConversionGuts();
    if (partialOpenPending())
        processPartialOpenGuts();
}

KoDbSpaceChunk* KoDbSpace::addSpaceBlock(bool small)
{
    KoDbSpace* h = holder();
    KoDbSpaceChunk* chunk = KoDbSpaceChunk::allocate(small);
    chunk->space = h;
    chunk->previous = h->mLast;
    if (h->mLast)
        h->mLast->next = chunk;
    h->mLast = chunk;
    if (!h->mFirst)
        h->mFirst = chunk;
    return chunk;
}

KoDbSpaceChunk* KoDbSpace::firstUnmarkedChunk() const
{
    const KoDbSpace* h = holder();
    const std::uint32_t livenings = kodb::stubs::liveningCount();
    KoDbSpaceChunk* chunk = h->mPassedUpTo && h->mPassedCount == livenings ? h->mPassedUpTo : h->mFirst;
    while (chunk && chunk->markedErased(livenings))
        chunk = chunk->next;
    return chunk;
}

void KoDbSpace::notePassedUpTo(KoDbSpaceChunk* chunk)
{
    KoDbSpace* h = holder();
    h->mPassedUpTo = chunk;
    h->mPassedCount = kodb::stubs::liveningCount();
}

void KoDbSpace::releaseSpaceBlock(KoDbSpaceChunk* chunk, bool destroying)
{
    KoDbSpace* h = chunk->space;
    // Where the marked blocks ended is not known once one of them goes.
    if (h)
        h->mPassedUpTo = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> hold(iteratorsLock());
        sEntryMoves.store(sEntryMoves.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        for (KoDbSpaceIterator* iterator : liveIterators())
            if (iterator->standsOn(chunk))
                iterator->chunkReleased(destroying);
    }
    if (chunk->previous)
        chunk->previous->next = chunk->next;
    else if (h && h->mFirst == chunk)
        h->mFirst = chunk->next;
    if (chunk->next)
        chunk->next->previous = chunk->previous;
    else if (h && h->mLast == chunk)
        h->mLast = chunk->previous;
    if (h && h->mInDatabase && !h->mKeepStubLinks && !h->mCloneRead) {
        for (int index = 0; index <= chunk->lastUsed; ++index) {
            auto* stub = static_cast<KoDbStub*>(chunk->slot(index));
            if (stub && kodb::space::slotOf(stub) == &chunk->slot(index))
                kodb::space::unlinkStub(stub);
        }
    }
    KoDbSpaceChunk::release(chunk);
}

void KoDbSpace::releaseAllChunks(bool destroying)
{
    KoDbSpace* h = holder();
    while (h->mFirst)
        releaseSpaceBlock(h->mFirst, destroying);
    h->mLast = nullptr;
}

void KoDbSpace::wipe()
{
    releaseAllChunks();
}

void KoDbSpace::deleteHeldEntities() noexcept
{
    KoDbSpaceChunk* chain = mFirst;
    mFirst = nullptr;
    mLast = nullptr;
    mPassedUpTo = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> hold(iteratorsLock());
        sEntryMoves.store(sEntryMoves.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        for (KoDbSpaceIterator* iterator : liveIterators())
            for (KoDbSpaceChunk* chunk = chain; chunk; chunk = chunk->next)
                if (iterator->standsOn(chunk))
                    iterator->chunkReleased(false);
    }
    // The list is empty now; each block's entities go after the block, so that no entity is deleted while a
    // block still names it.
    std::array<KoDbEntity*, KoDbSpaceChunk::kLargeCapacity> held;
    while (chain) {
        KoDbSpaceChunk* next = chain->next;
        std::size_t count = 0;
        for (int index = 0; index <= chain->lastUsed; ++index)
            if (void* entry = chain->slot(index))
                held[count++] = static_cast<KoDbEntity*>(entry);
        KoDbSpaceChunk::release(chain);
        for (std::size_t at = 0; at < count; ++at)
            delete held[at];
        chain = next;
    }
}

void** KoDbSpace::reserveSlotAtEnd()
{
    KoDbSpace* h = holder();
    KoDbSpaceChunk* chunk = h->mLast;
    if (!chunk || chunk->isFull())
        chunk = addSpaceBlock(h->mSmallChunks);
    return &chunk->slot(chunk->lastUsed + 1);
}

KoDbSpace::SlotPosition KoDbSpace::locate(void** slot) const
{
    if (!slot)
        return {};
    const KoDbSpace* h = holder();
    if (h->mInDatabase) {
        const auto* stub = static_cast<const KoDbStub*>(*slot);
        KoDbSpaceChunk* chunk = KoDbSpaceChunk::of(slot, stub && stub->hasFlag(KoDbStub::kSmallListPage));
        return {chunk, chunk->indexOf(slot)};
    }
    KoDbSpaceChunk* chunk = findChunkOf(slot);
    return chunk ? SlotPosition{chunk, chunk->indexOf(slot)} : SlotPosition{};
}

KoDbSpace::SlotPosition KoDbSpace::openGapAfter(SlotPosition after)
{
    KoDbSpace* h = holder();
    if (!h->mFirst)
        addSpaceBlock(h->mSmallChunks);
    KoDbSpaceChunk* chunk = after.chunk ? after.chunk : h->mFirst;
    const int index = after.chunk ? after.index : -1;
    const int gap = index + 1;
    // The gap takes an entry that may be live.
    chunk->setErasedMark(0);
    h->mPassedUpTo = nullptr;
    // A hole right after the position, or room at the end of its block, takes the entry without moving anything.
    if (gap <= chunk->lastUsed && !chunk->slot(gap))
        return {chunk, gap};
    if (gap > chunk->lastUsed && gap < chunk->capacity) {
        chunk->lastUsed = static_cast<std::int16_t>(gap);
        return {chunk, gap};
    }
    if (!chunk->isFull()) {
        for (int at = chunk->lastUsed; at >= gap; --at)
            moveSlot(chunk, at, chunk, at + 1);
        ++chunk->lastUsed;
        return {chunk, gap};
    }
    // A full block: what follows the position moves into a new block linked after it.
    const int moving = chunk->lastUsed - index;
    const int needed = gap < chunk->capacity ? moving : 1;
    KoDbSpaceChunk* spill = KoDbSpaceChunk::allocate(needed < 5 && h->mSmallChunks);
    spill->space = h;
    spill->previous = chunk;
    spill->next = chunk->next;
    if (chunk->next)
        chunk->next->previous = spill;
    else
        h->mLast = spill;
    chunk->next = spill;
    if (gap >= chunk->capacity) {
        spill->lastUsed = 0;
        return {spill, 0};
    }
    for (int at = gap; at <= chunk->lastUsed; ++at)
        moveSlot(chunk, at, spill, at - gap);
    spill->lastUsed = static_cast<std::int16_t>(moving - 1);
    chunk->lastUsed = static_cast<std::int16_t>(gap);
    return {chunk, gap};
}

void** KoDbSpace::openGapAfter(void** after)
{
    const SlotPosition gap = openGapAfter(locate(after));
    return &gap.chunk->slot(gap.index);
}

KoDbSpaceChunk* KoDbSpace::findChunkOf(void** slot) const
{
    for (KoDbSpaceChunk* chunk = holder()->mFirst; chunk; chunk = chunk->next) {
        void** begin = chunk->slots();
        if (slot >= begin && slot < begin + chunk->capacity)
            return chunk;
    }
    return nullptr;
}

void KoDbSpace::moveSlot(KoDbSpaceChunk* from, int fromIndex, KoDbSpaceChunk* to, int toIndex)
{
    void* value = from->slot(fromIndex);
    from->slot(fromIndex) = nullptr;
    to->slot(toIndex) = value;
    if (!value)
        return;
    KoDbSpace* h = holder();
    if (h->mInDatabase) {
        auto* stub = static_cast<KoDbStub*>(value);
        kodb::space::linkStub(stub, &to->slot(toIndex), to->isSmall());
    }
    // Iterators that stand on the moved entry follow it.
    const std::lock_guard<std::recursive_mutex> hold(iteratorsLock());
    sEntryMoves.store(sEntryMoves.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    for (KoDbSpaceIterator* iterator : liveIterators())
        if (iterator->standsOn(from, fromIndex))
            iterator->standAt(to, toIndex);
}

// Appending

Tarn::ErrorStatus KoDbSpace::appendKoDbEntity(KoDbEntity* entity)
{
    return appendEntityUnchecked(entity);
}

Tarn::ErrorStatus KoDbSpace::appendEntityUnchecked(KoDbEntity* entity)
{
    return appendAtEnd<true>(entity);
}

Tarn::ErrorStatus KoDbSpace::appendEntityNotMarker(KoDbEntity* entity)
{
    return appendAtEnd<true, false>(entity);
}

Tarn::ErrorStatus KoDbSpace::appendStubs(KoDbStub* const* stubs, int count)
{
    if (!mInDatabase)
        KODB_FATAL(Tarn::eNoDatabase);
    makeReady();
    if (count < 1)
        return Tarn::eOk;
    const KoDbStub* previousLast = conversionState() == kAwaitingConversion ? getOldLast().stub() : lastLiveStub();
    (void)kodb::space::recordForUndoOfSpaceModification(mHeaderStub, kodb::space::kUndoRemoveEntity,
                                                        const_cast<KoDbStub*>(previousLast), stubs[count - 1]);
    for (int at = 0; at < count; ++at) {
        void** slot = reserveSlotAtEnd();
        KoDbSpaceChunk* chunk = holder()->mLast;
        *slot = stubs[at];
        chunk->lastUsed = static_cast<std::int16_t>(chunk->indexOf(slot));
        kodb::space::linkStub(stubs[at], slot, chunk->isSmall());
        KoDbObject* object = stubs[at]->forwarded()->residentObject();
        if (object)
            takeHeaderAsOwner(object, mHeaderStub);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpace::appendKoDbEntityWithKoDbHandle(KoDbStub*& stub, KoDbEntity* entity, KoDbHandle handle)
{
    return appendAtHandle<true>(stub, entity, handle);
}

Tarn::ErrorStatus KoDbSpace::appendCheckedWithHandle(KoDbStub*& stub, KoDbEntity* entity, KoDbHandle handle)
{
    return appendAtHandle<true, true>(stub, entity, handle);
}

// Inserting and removing

Tarn::ErrorStatus KoDbSpace::insertNewEntityAfter(const KoDbEntity* after, KoDbEntity* entity)
{
    KoDbSpace* h = holder();
    if (h->mInDatabase)
        KODB_FATAL(Tarn::eWrongDatabase);
    if (!entity || !entity->objectId().isNull())
        KODB_FATAL(Tarn::eAlreadyInDb);
    void** position = nullptr;
    if (after) {
        for (KoDbSpaceChunk* chunk = h->mFirst; chunk && !position; chunk = chunk->next)
            for (int index = 0; index <= chunk->lastUsed; ++index)
                if (chunk->slot(index) == after) {
                    position = &chunk->slot(index);
                    break;
                }
        if (!position)
            KODB_FATAL(Tarn::eKeyNotFound);
    }
    void** gap = openGapAfter(position);
    *gap = entity;
    static_cast<KoDbImpEntity*>(entity->imp())->setDetachedOwner(mOwnerObject);
    entityAdded(entity);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpace::insertEntityAfter(KoDbStub* after, KoDbEntity* entity, bool recordUndo)
{
    KoDbSpace* h = holder();
    if (!h->mInDatabase)
        return Tarn::eNoDatabase;
    if (!entity || entity->objectId().isNull())
        return Tarn::eNullObjectId;
    makeReady();
    void** position = nullptr;
    if (after) {
        position = kodb::space::slotOf(after);
        if (!position || !holds(after))
            return Tarn::eNotInBlock;
    }
    const SlotPosition gap = openGapAfter(locate(position));
    const Tarn::ErrorStatus placed = placeStub(&gap.chunk->slot(gap.index), entity, gap.chunk->isSmall());
    if (placed != Tarn::eOk)
        return placed;
    takeHeaderAsOwner(entity, mHeaderStub);
    if (recordUndo)
        (void)kodb::space::recordForUndoOfSpaceModification(mHeaderStub, kodb::space::kUndoRemoveEntity, after,
                                                            entity->objectId());
    if (entity->isWriteEnabled())
        entity->setDatabaseDefaults(mHeaderStub->database());
    entityAdded(entity);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpace::removeNewEntity(KoDbEntity* entity)
{
    KoDbSpace* h = holder();
    if (h->mInDatabase)
        KODB_FATAL(Tarn::eWrongDatabase);
    for (KoDbSpaceChunk* chunk = h->mFirst; chunk; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed; ++index)
            if (entity && chunk->slot(index) == entity) {
                chunk->slot(index) = nullptr;
                static_cast<KoDbImpEntity*>(entity->imp())->setDetachedOwner(nullptr);
                entityRemoved(entity);
                return Tarn::eOk;
            }
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbSpace::remove(KoDbStub* stub, bool recordUndo)
{
    KoDbSpace* h = holder();
    if (!h->mInDatabase)
        KODB_FATAL(Tarn::eNoDatabase);
    void** slot = kodb::space::slotOf(stub);
    if (!slot || !holds(stub))
        return Tarn::eNotInBlock;
    const KoDbStub* before = stubBefore(slot);
    if (recordUndo)
        (void)kodb::space::recordForUndoOfSpaceModification(mHeaderStub, kodb::space::kUndoReinsertAfter,
                                                            const_cast<KoDbStub*>(before), stub);
    kodb::space::unlinkStub(stub);
    *slot = nullptr;
    if (KoDbObject* object = stub->forwarded()->residentObject(); object && object->isKindOf(KoDbEntity::desc()))
        entityRemoved(static_cast<KoDbEntity*>(object));
    return Tarn::eOk;
}

// Queries

bool KoDbSpace::holds(const KoDbStub* stub) const
{
    void** slot = kodb::space::slotOf(stub);
    if (!slot || *slot != stub)
        return false;
    const KoDbSpaceChunk* chunk = KoDbSpaceChunk::of(slot, stub->hasFlag(KoDbStub::kSmallListPage));
    return chunk->space == holder();
}

KoDbStub* KoDbSpace::stubBefore(void** slot, std::uint32_t mask) const
{
    const KoDbSpace* h = holder();
    const auto* stub = static_cast<const KoDbStub*>(*slot);
    KoDbSpaceChunk* chunk = KoDbSpaceChunk::of(slot, stub && stub->hasFlag(KoDbStub::kSmallListPage));
    int index = chunk->indexOf(slot) - 1;
    while (chunk) {
        for (; index >= 0; --index) {
            auto* candidate = static_cast<KoDbStub*>(chunk->slot(index));
            if (candidate && (!h->mInDatabase || (kodb::space::effectiveFlags(candidate) & mask) == 0))
                return candidate;
        }
        chunk = chunk->previous;
        if (chunk)
            index = chunk->lastUsed;
    }
    return nullptr;
}

KoDbStub* KoDbSpace::stubAfter(void** slot, std::uint32_t mask) const
{
    const KoDbSpace* h = holder();
    const auto* stub = static_cast<const KoDbStub*>(*slot);
    KoDbSpaceChunk* chunk = KoDbSpaceChunk::of(slot, stub && stub->hasFlag(KoDbStub::kSmallListPage));
    int index = chunk->indexOf(slot) + 1;
    while (chunk) {
        for (; index <= chunk->lastUsed; ++index) {
            auto* candidate = static_cast<KoDbStub*>(chunk->slot(index));
            if (candidate && (!h->mInDatabase || (kodb::space::effectiveFlags(candidate) & mask) == 0))
                return candidate;
        }
        chunk = chunk->next;
        index = 0;
    }
    return nullptr;
}

KoDbStub* KoDbSpace::lastLiveStub()
{
    KoDbSpace* h = holder();
    for (KoDbSpaceChunk* chunk = h->mLast; chunk; chunk = chunk->previous)
        for (int index = chunk->lastUsed; index >= 0; --index) {
            auto* stub = static_cast<KoDbStub*>(chunk->slot(index));
            if (stub && (kodb::space::effectiveFlags(stub) & kodb::space::kDefaultSkipMask) == 0)
                return stub;
        }
    return nullptr;
}

std::int32_t KoDbSpace::liveCount(std::uint32_t mask) const
{
    const KoDbSpace* h = holder();
    std::int32_t count = 0;
    for (KoDbSpaceChunk* chunk = h->mFirst; chunk; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed; ++index) {
            void* value = chunk->slot(index);
            if (!value)
                continue;
            if (h->mInDatabase && (kodb::space::effectiveFlags(static_cast<KoDbStub*>(value)) & mask) != 0)
                continue;
            ++count;
        }
    return count;
}

// Joining a database

Tarn::ErrorStatus KoDbSpace::setHeaderStub(KoDbStub* stub)
{
    if (!stub)
        return Tarn::eNullObjectId;
    if (mInDatabase) {
        if (stub == mHeaderStub)
            return Tarn::eOk;
        if (stub->database() == mHeaderStub->database())
            return Tarn::eWrongDatabase;
        mHeaderStub = stub;
        return Tarn::eOk;
    }
    mHeaderStub = stub;
    KoDbSpace* h = holder();
    if (h != this) {
        mInDatabase = true;
        return Tarn::eOk;
    }
    KoDbImpDatabase* database = KoDbImpDatabase::of(stub->database());
    if (!database)
        KODB_FATAL(Tarn::eNoDatabase);
    mInDatabase = true;
    for (KoDbSpaceChunk* chunk = mFirst; chunk; chunk = chunk->next) {
        for (int index = 0; index <= chunk->lastUsed; ++index) {
            auto* entity = static_cast<KoDbEntity*>(chunk->slot(index));
            if (!entity)
                continue;
            KoDbObjectId id;
            const Tarn::ErrorStatus added = database->addKoDbObject(id, entity);
            if (added != Tarn::eOk)
                KODB_FATAL(added);
            static_cast<KoDbImpEntity*>(entity->imp())->setDetachedOwner(nullptr);
            (void)entity->setOwnerId(stub);
            entity->setDatabaseDefaults(stub->database());
            const Tarn::ErrorStatus closed = entity->close();
            if (closed != Tarn::eOk)
                KODB_FATAL(closed);
            chunk->slot(index) = id.stub();
            kodb::space::linkStub(id.stub(), &chunk->slot(index), chunk->isSmall());
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpace::reown(KoDbStub* newOwner)
{
    makeReady();
    if (!mInDatabase)
        return Tarn::eNoDatabase;
    mHeaderStub = newOwner;
    Tarn::ErrorStatus first = Tarn::eOk;
    for (KoDbSpaceChunk* chunk = holder()->mFirst; chunk; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed; ++index) {
            auto* stub = static_cast<KoDbStub*>(chunk->slot(index));
            if (!stub)
                continue;
            // A list that a copy brought from another drawing names that drawing's entities until the copy's
            // references are translated: they are not this container's to re-own.
            if (KoDbHandleTable::ofStub(stub)->database() != KoDbHandleTable::ofStub(newOwner)->database())
                continue;
            // The owner is the container's to set: the entity is reached (loaded when needed), not opened, so
            // that entities on locked layers and entities open elsewhere follow too.
            KoDbObject* object = nullptr;
            const Tarn::ErrorStatus reached = stub->getObject(object);
            if (reached == Tarn::eOk && object)
                (void)object->imp()->setOwnerId(newOwner);
            else if (reached != Tarn::ePermanentlyErased && first == Tarn::eOk)
                first = reached;
        }
    return first;
}

void KoDbSpace::swapChains(KoDbSpace& a, KoDbSpace& b)
{
    KoDbSpace* ha = a.holder();
    KoDbSpace* hb = b.holder();
    std::swap(ha->mFirst, hb->mFirst);
    std::swap(ha->mLast, hb->mLast);
    ha->mPassedUpTo = nullptr;
    hb->mPassedUpTo = nullptr;
    for (KoDbSpaceChunk* chunk = ha->mFirst; chunk; chunk = chunk->next)
        chunk->space = ha;
    for (KoDbSpaceChunk* chunk = hb->mFirst; chunk; chunk = chunk->next)
        chunk->space = hb;
}

void KoDbSpace::handListedEntitiesTo(KoDbSpace& to)
{
    makeReady();
    to.makeReady();
    KoDbSpace* h = holder();
    std::vector<KoDbStub*> named;
    for (KoDbSpaceChunk* chunk = h->mFirst; chunk; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed; ++index) {
            auto* stub = static_cast<KoDbStub*>(chunk->slot(index));
            if (!stub)
                continue;
            named.push_back(stub);
            if (kodb::space::slotOf(stub) == &chunk->slot(index))
                kodb::space::unlinkStub(stub);
            chunk->slot(index) = nullptr;
        }
    releaseAllChunks();
    // Where `to` lists each entity, gathered once when the first entity needs it: a block may hold many thousands,
    // and a search of the whole list for each of them would grow with the square of their number.
    std::unordered_map<const KoDbStub*, std::pair<void**, bool>> places;
    bool gathered = false;
    for (KoDbStub* stub : named) {
        if (to.holds(stub))
            continue;
        if (!gathered) {
            for (KoDbSpaceChunk* chunk = to.holder()->mFirst; chunk; chunk = chunk->next)
                for (int index = 0; index <= chunk->lastUsed; ++index)
                    if (chunk->slot(index))
                        places.emplace(static_cast<const KoDbStub*>(chunk->slot(index)),
                                       std::pair<void**, bool>(&chunk->slot(index), chunk->isSmall()));
            gathered = true;
        }
        // Named by both lists, the entity stood linked in this one: its place in the other takes the link back.
        const auto place = places.find(stub);
        if (place != places.end())
            kodb::space::linkStub(stub, place->second.first, place->second.second);
        else
            (void)to.appendStubs(&stub, 1);
    }
}

// Tidying

void KoDbSpace::compact()
{
    makeReady();
    KoDbSpace* h = holder();
    for (KoDbSpaceChunk* chunk = h->mFirst; chunk; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed; ++index) {
            void* value = chunk->slot(index);
            if (!value || !h->mInDatabase)
                continue;
            auto* stub = static_cast<KoDbStub*>(value);
            // A stub whose object is gone from memory and from the file keeps no place.
            if (stub->forwarded()->targetWord() != 0)
                continue;
            kodb::space::unlinkStub(stub);
            chunk->slot(index) = nullptr;
        }
    KoDbSpaceChunk* firstKept = nullptr;
    for (KoDbSpaceChunk* chunk = h->mFirst; chunk && !firstKept; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed; ++index)
            if (chunk->slot(index)) {
                firstKept = chunk;
                break;
            }
    if (!firstKept) {
        releaseAllChunks();
        return;
    }
    while (h->mFirst != firstKept)
        releaseSpaceBlock(h->mFirst, false);
    KoDbSpaceChunk* lastKept = nullptr;
    for (KoDbSpaceChunk* chunk = h->mLast; chunk && !lastKept; chunk = chunk->previous)
        for (int index = chunk->lastUsed; index >= 0; --index)
            if (chunk->slot(index)) {
                lastKept = chunk;
                break;
            }
    while (h->mLast != lastKept)
        releaseSpaceBlock(h->mLast, false);
}

void KoDbSpace::removeAll()
{
    makeReady();
    KoDbSpace* h = holder();
    for (KoDbSpaceChunk* chunk = h->mLast; chunk; chunk = chunk->previous)
        for (int index = chunk->lastUsed; index >= 0; --index) {
            void* value = chunk->slot(index);
            if (!value)
                continue;
            if (h->mInDatabase)
                (void)remove(static_cast<KoDbStub*>(value), true);
            else
                chunk->slot(index) = nullptr;
        }
    releaseAllChunks();
}

// Graphics

void KoDbSpace::setIsGraphical(bool graphical, bool recordUndo)
{
    if (graphical && !mInDatabase)
        KODB_FATAL(Tarn::eNoDatabase);
    if (graphical == mGraphical)
        return;
    if (conversionState() == kAwaitingConversion)
        (void)finishConversionGuts();
    (void)recordUndo;
    // The stubs keep the form of their link: an index record that the indexes gave them stays, a plain link stays
    // plain. Only the flag moves, which tells the indexes whether to keep records for the entries.
    mGraphical = graphical;
}

// Loans

void KoDbSpace::setLoanStatus(LoanStatus status, KoDbObjectId partnerId, KoDbSpace* partner)
{
    auto resolve = [&]() -> KoDbSpace* {
        if (partner)
            return partner;
        KoDbObject* object = nullptr;
        if (partnerId.isNull())
            KODB_FATAL(Tarn::eInvalidInput);
        const Tarn::ErrorStatus reached = partnerId.stub()->getObject(object);
        if (reached != Tarn::eOk || !object)
            KODB_FATAL(reached == Tarn::eOk ? Tarn::eNullObjectPointer : reached);
        KoDbSpace* space = kodb::space::ownedSpaceOf(object);
        if (!space)
            KODB_FATAL(Tarn::eInvalidInput);
        return space;
    };
    if (status == kNotLent)
        mKeepStubLinks = false;
    switch (mLoanStatus) {
    case kNotLent:
        if (status == kNotLent) {
            mLoanPartnerId.setNull();
            mLoanPartnerSpace = nullptr;
        } else if (status == kLendsById || status == kLendsToSpace) {
            mLoanPartnerId = partnerId;
            mLoanPartnerSpace = partner;
            mLoanStatus = status;
        } else if (status == kBorrows) {
            KoDbSpace* lender = resolve();
            const bool keep = mKeepStubLinks;
            mKeepStubLinks = false;
            releaseAllChunks();
            mKeepStubLinks = keep;
            mLoanPartnerId = partnerId;
            mLoanPartnerSpace = partner;
            mLoanStatus = kBorrows;
            if (mInDatabase)
                lender->setLoanStatus(kLendsById, mHeaderStub);
            else
                lender->setLoanStatus(kLendsToSpace, KoDbObjectId::kNull, this);
            noteSourceRecord(partnerId);
            mGraphical = lender->mGraphical;
            if (!mInDatabase && lender->mInDatabase)
                mHeaderStub = nullptr;
            mInDatabase = lender->mInDatabase || mInDatabase;
        }
        break;
    case kBorrows:
        if (status == kNotLent) {
            if (KoDbSpace* lender = loanPartner())
                lender->setLoanStatus(kNotLent, KoDbObjectId::kNull);
            mState &= 0xF0;
            mLoanPartnerId.setNull();
            mLoanPartnerSpace = nullptr;
            mLoanStatus = kNotLent;
        } else if (status == kBorrows) {
            KoDbSpace* lender = resolve();
            if (KoDbSpace* old = loanPartner(); old && old != lender)
                old->setLoanStatus(kNotLent, KoDbObjectId::kNull);
            if (lender->mLoanStatus == kLendsById)
                if (KoDbSpace* present = lender->loanPartner(); present && present != this)
                    present->setLoanStatus(kNotLent, KoDbObjectId::kNull);
            mLoanPartnerId = partnerId;
            mLoanPartnerSpace = partner;
            mLoanStatus = kBorrows;
            noteSourceRecord(partnerId);
            lender->mLoanStatus = kNotLent;
            lender->setLoanStatus(kLendsById, mHeaderStub);
        } else if (status == kLendsById) {
            KODB_FATAL(Tarn::eInvalidInput);
        }
        break;
    case kLendsById:
        if (status == kNotLent) {
            mLoanPartnerId.setNull();
            mLoanPartnerSpace = nullptr;
            mLoanStatus = kNotLent;
        } else if (status == kBorrows || status == kLendsById) {
            KODB_FATAL(Tarn::eInvalidInput);
        }
        break;
    case kLendsToSpace:
        if (status == kNotLent) {
            mLoanPartnerId.setNull();
            mLoanPartnerSpace = nullptr;
            mLoanStatus = kNotLent;
        } else if (status == kLendsById) {
            mLoanPartnerId = partnerId;
            mLoanPartnerSpace = nullptr;
            mLoanStatus = kLendsById;
        }
        break;
    default: KODB_FATAL(Tarn::eInvalidInput);
    }
}

// The kinds' hooks

Tarn::ErrorStatus KoDbSpace::fileOutExtra(KoDbZsfFiler*) const
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpace::fileInExtra(KoDbZsfFiler*)
{
    return Tarn::eOk;
}

void KoDbSpace::entityRemoved(KoDbEntity*) {}

void KoDbSpace::entityAdded(KoDbEntity*) {}

void KoDbSpace::noteSourceRecord(KoDbObjectId) {}

// Block spaces

Tarn::ErrorStatus KoDbBlockSpace::appendKoDbEntity(KoDbEntity* entity)
{
    if (entity && kodb::space::isRefusedInBlockSpace(entity))
        return Tarn::eIllegalEntityType;
    // The markers are among the refused.
    return appendEntityNotMarker(entity);
}

Tarn::ErrorStatus KoDbBlockSpace::setHeaderStub(KoDbStub* stub)
{
    if (mInDatabase && stub && mHeaderStub && stub != mHeaderStub && stub->database() != mHeaderStub->database())
        mSourceRecord = mHeaderStub;
    return KoDbSpace::setHeaderStub(stub);
}

// Polyline spaces

Tarn::ErrorStatus KoDbPolylineSpace::insertNewEntityAfter(const KoDbEntity* after, KoDbEntity* entity)
{
    return KoDbSpace::insertNewEntityAfter(after, entity);
}

Tarn::ErrorStatus KoDbPolylineSpace::insertEntityAfter(KoDbStub* after, KoDbEntity* entity, bool recordUndo)
{
    return KoDbSpace::insertEntityAfter(after, entity, recordUndo);
}

Tarn::ErrorStatus KoDbPolylineSpace::removeNewEntity(KoDbEntity* entity)
{
    return KoDbSpace::removeNewEntity(entity);
}

Tarn::ErrorStatus KoDbPolylineSpace::remove(KoDbStub* stub, bool recordUndo)
{
    return KoDbSpace::remove(stub, recordUndo);
}

Tarn::ErrorStatus KoDbPolylineSpace::insertKoDbEntity(KoDbStub** stub, KoDbStub* after, KoDbEntity* entity)
{
    if (stub)
        *stub = nullptr;
    // Outside a database the list holds objects: there is no stub to insert after, only the front.
    if (!isInDatabase())
        return after ? Tarn::eNotApplicable : insertNewEntityAfter(nullptr, entity);
    KoDbImpDatabase* database = KoDbImpDatabase::of(mHeaderStub->database());
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId id;
    const Tarn::ErrorStatus added = database->addKoDbObjectAtKoDbHandle(&id, entity, database->issueKoDbHandle(), true);
    if (added != Tarn::eOk)
        return added;
    // An entity that the list refuses goes back out of the database, so that the caller still owns it.
    if (const Tarn::ErrorStatus inserted = insertEntityAfter(after, entity, true); inserted != Tarn::eOk) {
        entity->imp()->detachFromStub();
        return inserted;
    }
    if (stub)
        *stub = id.stub();
    return Tarn::eOk;
}

std::uint32_t KoDbPolylineSpace::count(bool vertices)
{
    makeReady();
    KoDbSpace* h = holder();
    std::uint32_t found = 0;
    for (KoDbSpaceChunk* chunk = h->firstChunk(); chunk; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed; ++index) {
            void* value = chunk->slot(index);
            if (!value)
                continue;
            KoDbEntity* entity = nullptr;
            if (h->isInDatabase()) {
                auto* stub = static_cast<KoDbStub*>(value);
                if ((kodb::space::effectiveFlags(stub) & kodb::space::kSkipErasedMask) != 0)
                    continue;
                KoDbObject* object = nullptr;
                if (stub->getObject(object) != Tarn::eOk || !object || !object->isKindOf(KoDbEntity::desc()))
                    continue;
                entity = static_cast<KoDbEntity*>(object);
            } else {
                entity = static_cast<KoDbEntity*>(value);
            }
            if (vertices ? kodb::space::isVertexEntity(entity) : kodb::space::isFaceRecordEntity(entity))
                ++found;
        }
    return found;
}

std::uint32_t KoDbPolylineSpace::vertexCount()
{
    if (mVertexCount == 0)
        mVertexCount = count(true);
    return mVertexCount;
}

void KoDbPolylineSpace::entityAdded(KoDbEntity* entity)
{
    // A count not yet known is made afresh and then already includes the change.
    if (kodb::space::isVertexEntity(entity))
        mVertexCount = mVertexCount == 0 ? count(true) : mVertexCount + 1;
    else if (kodb::space::isFaceRecordEntity(entity))
        mFaceRecordCount = mFaceRecordCount == 0 ? count(false) : mFaceRecordCount + 1;
}

void KoDbPolylineSpace::entityRemoved(KoDbEntity* entity)
{
    if (kodb::space::isVertexEntity(entity))
        mVertexCount = mVertexCount == 0 ? count(true) : mVertexCount - 1;
    else if (kodb::space::isFaceRecordEntity(entity))
        mFaceRecordCount = mFaceRecordCount == 0 ? count(false) : mFaceRecordCount - 1;
}

// Lists of older drawings and of partial opens

bool KoDbSpace::convertOne(KoDbStub* stub, KoDbObjectId next)
{
    KoDbSpace* h = holder();
    if (!stub || h->mOldFirst != KoDbObjectId(stub))
        return false;
    void** slot = reserveSlotAtEnd();
    KoDbSpaceChunk* chunk = h->mLast;
    *slot = stub;
    chunk->lastUsed = static_cast<std::int16_t>(chunk->indexOf(slot));
    kodb::space::linkStub(stub, slot, chunk->isSmall());
    const bool wasLast = h->mOldLast == KoDbObjectId(stub);
    h->mOldFirst = next;
    if (wasLast) {
        h->mOldFirst.setNull();
        h->mOldLast.setNull();
        h->mState &= 0xF0;
    }
    return true;
}

Tarn::ErrorStatus KoDbSpace::finishConversionGuts()
{
    KoDbSpace* h = holder();
    h->mState = static_cast<std::uint8_t>((h->mState & 0xF0) | kConverting);
    KoDbDatabase* database = mHeaderStub ? mHeaderStub->database() : nullptr;
    KoDbImpDatabase* databaseImp = KoDbImpDatabase::of(database);
    // Each step moves the first entity of the chain into the slots; a chain that visits an entity twice is
    // damaged, and the walk is bounded by the entities the database has.
    std::size_t steps = 0;
    const std::size_t bound = databaseImp ? static_cast<std::size_t>(databaseImp->handleTable().stubCount()) + 1 : 0;
    while (!h->mOldFirst.isNull() && (h->mState & 0x0F) == kConverting && steps++ < bound) {
        KoDbStub* first = h->mOldFirst.stub();
        // An entity still in the file notes its neighbours while it is read.
        KoDbObject* object = nullptr;
        const bool read = first->getObject(object) == Tarn::eOk && object;
        KoDbObjectId next;
        if (!kodb::space::nextInOldChain(*database, first, next)) {
            // An entity that could not be read noted no neighbours: the chain goes on at the entity that names it
            // as its previous one, and only the lost entity is missing from the list. The break is counted.
            if (read || !kodb::space::entityAfterLost(*database, first, next))
                break;
            kodb::space::reportConversionFailure(database);
            h->mOldFirst = next;
            continue;
        }
        if (read && object->ownerId() != KoDbObjectId(mHeaderStub))
            (void)object->imp()->setOwnerId(mHeaderStub);
        if (!convertOne(first, next))
            KODB_FATAL(Tarn::eInvalidInput);
    }
    if ((h->mState & 0x0F) == kConverted)
        return Tarn::eOk;
    // The chain ended early: the list keeps what was converted, and the loss is counted.
    h->mOldFirst.setNull();
    h->mOldLast.setNull();
    h->mState &= 0xF0;
    kodb::space::reportConversionFailure(database);
    return Tarn::eOk;
}

void KoDbSpace::processPartialOpenGuts()
{
    KoDbSpace* h = holder();
    h->mState &= 0x0F;
    if (!h->mInDatabase)
        return;
    // Showing a complex entity may load it: the entries are gathered before any is shown.
    std::vector<KoDbStub*> stubs;
    for (KoDbSpaceChunk* chunk = h->mFirst; chunk; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed; ++index)
            if (auto* stub = static_cast<KoDbStub*>(chunk->slot(index));
                stub && !stub->forwarded()->hasFlag(KoDbStub::kUnappended))
                stubs.push_back(stub);
    KoDbDatabase* database = h->mHeaderStub ? h->mHeaderStub->database() : nullptr;
    for (KoDbStub* stub : stubs) {
        // A complex entity that does not open stays shown without what it owns.
        if (database)
            (void)kodb::space::setHidden(*database, *stub, -1, false);
        else
            stub->forwarded()->setFlag(KoDbStub::kLeftOnDisk, false);
    }
}

namespace kodb::space {

namespace {

// The entities that own a space of sub-objects: the references of blocks and the polylines and meshes of the old
// style. Each has a fixed object type number; the type's class tells.
bool isComplexType(std::int32_t objectType)
{
    if (objectType <= 0 || objectType > 0xFFFF)
        return false;
    const KoRxClass* kind = kodb::classOfObjectType(static_cast<std::uint16_t>(objectType));
    if (!kind || !kind->name())
        return false;
    static constexpr std::array<std::u16string_view, 6> kComplexClasses = {u"KoDbBlockReference", u"KoDbMInsertBlock",
                                                                           u"KoDb2dPolyline",     u"KoDb3dPolyline",
                                                                           u"KoDbPolygonMesh",    u"KoDbPolyFaceMesh"};
    return std::find(kComplexClasses.begin(), kComplexClasses.end(), std::u16string_view(kind->name())) !=
           kComplexClasses.end();
}

// Marks what a complex entity owns as hidden or shown: the entries of its own list (those whose addition was
// undone are passed over, and when hiding those hidden already) and its sequence end. Its list is left waiting
// to show them again while they are hidden. What is shown is listed in `shown`.
void setOwnedHidden(const KoDbObject& entity, bool hide, std::vector<KoDbObjectId>& shown)
{
    if (KoDbSpace* owned = ownedSpaceOf(&entity)) {
        for (KoDbSpaceChunk* chunk = owned->firstChunk(); chunk; chunk = chunk->next)
            for (int index = 0; index <= chunk->lastUsed; ++index) {
                auto* slot = static_cast<KoDbStub*>(chunk->slot(index));
                KoDbStub* stub = slot ? slot->forwarded() : nullptr;
                if (!stub || stub->hasFlag(KoDbStub::kUnappended) || (hide && stub->hasFlag(KoDbStub::kLeftOnDisk)))
                    continue;
                stub->setFlag(KoDbStub::kLeftOnDisk, hide);
                if (!hide)
                    shown.emplace_back(stub);
            }
        owned->setPartialOpenPending(hide);
    }
    const KoDbObjectId end = entity.imp()->sequenceEndId();
    if (KoDbStub* stub = end.isNull() ? nullptr : end.stub()->forwarded())
        stub->setFlag(KoDbStub::kLeftOnDisk, hide);
}

} // namespace

void returnToFile(KoDbDatabase& database, KoDbStub& stub, KoDbObject& object, std::uint64_t position)
{
    if (!KoDbImpDatabase::of(&database)->objectReader())
        return;
    object.imp()->detachFromStub();
    delete &object;
    stub.setTargetWord(position);
    stub.setFlag(KoDbStub::kInFile, true);
    stub.setFlag(KoDbStub::kFileCopyCurrent, true);
}

Tarn::ErrorStatus setHidden(KoDbDatabase& database, KoDbStub& given, std::int32_t objectType, bool hide,
                            bool keepLoaded, bool locationKnown, bool inMemory, std::uint64_t fileLocation)
{
    KoDbStub* stub = given.forwarded();
    if (!stub)
        return Tarn::eInvalidInput;
    const bool resident = locationKnown ? inMemory : stub->hasFlag(KoDbStub::kResident);
    const std::uint64_t position = resident ? 0 : locationKnown ? fileLocation : stub->targetWord();
    if (objectType >= 0 && !stub->hasFlag(KoDbStub::kComplex) && isComplexType(objectType))
        stub->setFlag(KoDbStub::kComplex, true);
    KoDbObject* loaded = nullptr;
    std::vector<KoDbObjectId> owned;
    if (stub->hasFlag(KoDbStub::kLeftOnDisk) != hide && stub->hasFlag(KoDbStub::kComplex)) {
        // The entity is opened to reach what it owns: not as a hidden one, whatever it was.
        stub->setFlag(KoDbStub::kLeftOnDisk, false);
        KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
        const bool opening = imp->openingLeftBehindObject();
        imp->setOpeningLeftBehindObject(false);
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = stub->openKoDbObject(object, KoDb::kForRead, true, true, true);
        if (opened != Tarn::eOk) {
            imp->setOpeningLeftBehindObject(opening);
            return opened;
        }
        setOwnedHidden(*object, hide, owned);
        (void)object->close();
        imp->setOpeningLeftBehindObject(opening);
        if (!resident)
            loaded = object;
    } else if (locationKnown && !resident && keepLoaded) {
        (void)stub->getObject(loaded);
    }
    // An entity loaded only to reach what it owns goes back to the file at once.
    if (loaded && !keepLoaded && position != 0)
        returnToFile(database, *stub, *loaded, position);
    stub->setFlag(KoDbStub::kLeftOnDisk, hide);
    // What a partial open shows is recorded: the entity in both lists, what it owns in the list of every id.
    KoDbImpDatabase::PartialOpenRecord* record = KoDbImpDatabase::of(&database)->partialOpenRecord();
    if (record && !hide) {
        record->shownEntities.emplace_back(stub);
        record->shownIds.emplace_back(stub);
        record->shownIds.insert(record->shownIds.end(), owned.begin(), owned.end());
    }
    return Tarn::eOk;
}

} // namespace kodb::space
