/*
 * Stores fixed-size records first in, first out in a chain of ring-buffer blocks; they enter at
 * mLast and leave at mFirst. A block is freed as soon as it empties, so each block in the chain
 * holds a record, and the iterator relies on that. Dequeuing drops a record without handing it
 * out, while the iterator copies records out without removing them. IdOffsetQueue fixes the record
 * as a stub, a handle and an offset, and can thread its records into a list sorted by handle.
 */
#include <kodb/foundation/basics/queue.h>

#include <cstring>
#include <new>

KoDbQueue::KoDbQueue(int recordSize, int blockCapacity) : mRecordSize(recordSize), mBlockCapacity(blockCapacity) {}

KoDbQueue::~KoDbQueue()
{
    while (mFirst) {
        Block* next = mFirst->next;
        release(mFirst);
        mFirst = next;
    }
}

void KoDbQueue::release(Block* block)
{
    delete[] block->data;
    delete block;
}

KoDbQueue::Block* KoDbQueue::allocateBlock()
{
    if (mRecordSize <= 0 || mBlockCapacity <= 0)
        return nullptr;
    auto* block = new (std::nothrow) Block;
    if (!block)
        return nullptr;
    block->data = new (std::nothrow) unsigned char[static_cast<std::size_t>(mRecordSize) * mBlockCapacity];
    if (!block->data) {
        delete block;
        return nullptr;
    }
    block->recordSize = mRecordSize;
    block->capacity = mBlockCapacity;
    block->readIndex = 0;
    // writeIndex is the slot last written, so starting at the last slot makes the first push land
    // in slot 0.
    block->writeIndex = mBlockCapacity - 1;
    return block;
}

void KoDbQueue::freeBlock(Block* block)
{
    release(block);
}

void KoDbQueue::push(Block* block, const void* record)
{
    block->writeIndex = (block->writeIndex + 1) % block->capacity;
    std::memcpy(block->slot(block->writeIndex), record, block->recordSize);
}

void KoDbQueue::pop(Block* block, void* record)
{
    std::memcpy(record, block->slot(block->readIndex), block->recordSize);
    block->readIndex = (block->readIndex + 1) % block->capacity;
}

double KoDbQueue::fillRatio(const Block* block)
{
    if (block->isEmpty())
        return 0.0;
    if (block->isFull())
        return 1.0;
    // The ratio is taken against capacity - 1 records: in a block of 5, 2 records give 0.5.
    return static_cast<double>(block->count()) / (block->capacity - 1);
}

Tarn::ErrorStatus KoDbQueue::enqueue(const void* record)
{
    if (mLast && !mLast->isFull()) {
        push(mLast, record);
        return Tarn::eOk;
    }
    Block* block = allocateBlock();
    if (!block)
        return Tarn::eOutOfMemory;
    // A new block that already reports full has no room for a single record, so the block capacity
    // is refused.
    if (block->isFull()) {
        freeBlock(block);
        return Tarn::eBufferTooSmall;
    }
    push(block, record);
    if (mLast)
        mLast->next = block;
    else
        mFirst = block;
    mLast = block;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbQueue::dequeue()
{
    if (!mFirst)
        return Tarn::eOutOfRange;
    mFirst->readIndex = (mFirst->readIndex + 1) % mFirst->capacity;
    if (mFirst->isEmpty()) {
        Block* empty = mFirst;
        mFirst = empty->next;
        // mLast would otherwise still point to the block freed below, and the next enqueue would
        // write into it.
        if (!mFirst)
            mLast = nullptr;
        freeBlock(empty);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbQueue::enqueue(KoDbQueue& other, double fill)
{
    // Moves the other queue's records behind this queue's own and leaves the other queue empty.
    // Blocks are relinked whole; records are copied only to bring the block in front up to fill,
    // so a fill of 0 copies none. An empty other queue is accepted whatever its record size.
    if (&other == this || !other.mFirst)
        return Tarn::eOk;
    if (other.mRecordSize != mRecordSize)
        return Tarn::eInvalidInput;
    if (!mFirst) {
        mFirst = other.mFirst;
        mLast = other.mLast;
        other.mFirst = other.mLast = nullptr;
        return Tarn::eOk;
    }
    Block* target = mLast;
    Block* source = other.mFirst;
    other.mFirst = other.mLast = nullptr;
    auto* moving = new unsigned char[mRecordSize];
    while (source) {
        // The source's oldest records go behind the target's newest, which keeps the order. With
        // blocks of 5, a target holding 1 record and fill 0.5, one record moves (1/4 to 2/4) and
        // the others stay in their own block.
        while (fill != 0.0 && !target->isFull() && fillRatio(target) < fill && source) {
            pop(source, moving);
            push(target, moving);
            if (source->isEmpty()) {
                Block* next = source->next;
                other.freeBlock(source);
                source = next;
            }
        }
        if (!source)
            break;
        Block* next = source->next;
        target->next = source;
        source->next = nullptr;
        // The block just linked is the next to be filled, so each later block is packed into the
        // one before it.
        target = source;
        source = next;
    }
    delete[] moving;
    target->next = nullptr;
    mLast = target;
    return Tarn::eOk;
}

void KoDbQueue::clear()
{
    while (mFirst) {
        Block* next = mFirst->next;
        freeBlock(mFirst);
        mFirst = next;
    }
    mLast = nullptr;
}

void KoDbQueueIter::startIter()
{
    // The iterator stands on the oldest record at once, before a call to next(). It keeps a plain
    // block pointer, so it must be restarted once that block has been dequeued or cleared.
    mBlock = mQueue->mFirst;
    if (mBlock)
        mIndex = mBlock->readIndex;
}

Tarn::ErrorStatus KoDbQueueIter::next()
{
    if (!mBlock)
        return Tarn::eEndOfObject;
    // writeIndex marks the newest record of the block, so the walk goes on at the oldest record of
    // the next one.
    if (mIndex == mBlock->writeIndex) {
        mBlock = mBlock->next;
        if (!mBlock)
            return Tarn::eEndOfObject;
        mIndex = mBlock->readIndex;
        return Tarn::eOk;
    }
    mIndex = (mIndex + 1) % mBlock->capacity;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbQueueIter::current(void* record) const
{
    if (!mBlock || mIndex < 0)
        return Tarn::eEndOfObject;
    std::memcpy(record, mBlock->slot(mIndex), mBlock->recordSize);
    return Tarn::eOk;
}

IdOffsetQueue::IdOffsetQueue(int blockCapacity) : KoDbQueue(sizeof(IdOffsetRecord), blockCapacity) {}

IdOffsetQueue::~IdOffsetQueue() = default;

Tarn::ErrorStatus IdOffsetQueue::enqueue(void* stub, std::uint64_t handle, std::uint64_t offset)
{
    const IdOffsetRecord record{stub, handle, offset};
    return KoDbQueue::enqueue(&record);
}

namespace {

constexpr int kBuckets = 256;

struct Bucket
{
    IdOffsetRecord* head = nullptr;
    IdOffsetRecord* tail = nullptr;

    void append(IdOffsetRecord* record)
    {
        // This overwrites the stub: from here on the field links the records, which stay in place
        // inside the queue's blocks.
        record->stubOrNext = nullptr;
        if (tail)
            tail->stubOrNext = record;
        else
            head = record;
        tail = record;
    }
};

IdOffsetRecord* nextOf(IdOffsetRecord* record)
{
    return static_cast<IdOffsetRecord*>(record->stubOrNext);
}

// Joins the buckets in order into one list.
IdOffsetRecord* join(Bucket (&buckets)[kBuckets])
{
    // append ends each bucket in null, so the joined list ends in null too. Each used bucket is
    // emptied for the next pass.
    IdOffsetRecord* head = nullptr;
    IdOffsetRecord* tail = nullptr;
    for (Bucket& bucket : buckets) {
        if (!bucket.head)
            continue;
        if (tail)
            tail->stubOrNext = bucket.head;
        else
            head = bucket.head;
        tail = bucket.tail;
        bucket = Bucket{};
    }
    return head;
}

} // namespace

// A radix sort on the handle bytes, lowest first, which stops at the highest byte any handle uses: handles are
// small numbers, so it rarely takes more than two passes and never compares.
void IdOffsetQueue::sortByHandle(void (*clearSaveMark)(void* stub))
{
    // Each pass keeps the order of equal bytes, so lower bytes stay sorted. Handles 0x102, 0x201,
    // 0x101 become 0x201, 0x101, 0x102 after the low byte and 0x101, 0x102, 0x201 after the next.
    Bucket buckets[kBuckets];
    std::uint64_t allBits = 0;
    for (const Block* block = firstBlock(); block; block = block->next) {
        for (int index = block->readIndex, left = block->count(); left > 0; --left) {
            auto* record = reinterpret_cast<IdOffsetRecord*>(block->slot(index));
            // The field holds a stub only until the first sort; afterwards it is a link, which
            // must not reach the callback. It is read before append overwrites it.
            if (!mSorted && clearSaveMark && record->stubOrNext)
                clearSaveMark(record->stubOrNext);
            allBits |= record->handle;
            buckets[record->handle & 0xFF].append(record);
            index = (index + 1) % block->capacity;
        }
    }
    mSorted = true;
    mSortedHead = join(buckets);
    // The handles or-ed together show when no higher byte is in use. The bound of 8 prevents a
    // shift by 64, which is undefined for a 64-bit value.
    for (int byte = 1; byte < 8 && (allBits >> (8 * byte)) != 0; ++byte) {
        for (IdOffsetRecord* record = mSortedHead; record;) {
            // append clears the link, so the successor is saved first.
            IdOffsetRecord* following = nextOf(record);
            buckets[(record->handle >> (8 * byte)) & 0xFF].append(record);
            record = following;
        }
        mSortedHead = join(buckets);
    }
}
