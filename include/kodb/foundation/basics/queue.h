#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbObjectId;

/// A first-in-first-out queue of records of one fixed size, copied in and out by value; the queue never looks
/// inside them. The records lie in a chain of blocks, each a ring of blockCapacity slots of which one stays free,
/// so a block holds blockCapacity - 1 records. A block that runs empty is freed at once.
class KODB_API KoDbQueue
{
public:
    KoDbQueue(int recordSize, int blockCapacity);
    KoDbQueue(const KoDbQueue&) = delete;
    KoDbQueue& operator=(const KoDbQueue&) = delete;
    virtual ~KoDbQueue();

    /// Copies recordSize bytes to the end. eOutOfMemory when a block cannot be had; eBufferTooSmall when the
    /// blocks hold no record (a capacity below 2). A failure leaves the queue as it was.
    Tarn::ErrorStatus enqueue(const void* record);
    /// Drops the oldest record; eOutOfRange when there is none.
    Tarn::ErrorStatus dequeue();
    /// Moves every record of other behind these, in order, and leaves other empty. Records move from other's
    /// blocks into the last block here until it is filled to the ratio fill (0 to 1) of its room; then other's
    /// block is linked behind it and the same goes on with that block. With fill 0 the blocks are linked as
    /// they are. eInvalidInput, moving nothing, when the records of the two queues differ in size.
    Tarn::ErrorStatus enqueue(KoDbQueue& other, double fill);
    /// Frees every block.
    void clear();

    bool isEmpty() const { return mFirst == nullptr; }
    int recordSize() const { return mRecordSize; }
    int blockCapacity() const { return mBlockCapacity; }

protected:
    struct Block
    {
        Block* next = nullptr;
        unsigned char* data = nullptr;
        int recordSize = 0;
        int capacity = 0;
        int readIndex = 0;
        int writeIndex = 0;

        bool isEmpty() const { return (writeIndex + 1) % capacity == readIndex; }
        bool isFull() const { return (writeIndex + 2) % capacity == readIndex; }
        int count() const { return (writeIndex - readIndex + 1 + capacity) % capacity; }
        unsigned char* slot(int index) const { return data + static_cast<std::size_t>(index) * recordSize; }
    };

    /// Gives an empty block of the queue's record size and capacity, or null when memory runs out.
    virtual Block* allocateBlock();
    virtual void freeBlock(Block* block);

    Block* firstBlock() const { return mFirst; }

private:
    friend class KoDbQueueIter;

    static void push(Block* block, const void* record);
    static void pop(Block* block, void* record);
    static double fillRatio(const Block* block);
    static void release(Block* block);

    Block* mFirst = nullptr;
    Block* mLast = nullptr;
    int mRecordSize;
    int mBlockCapacity;
};

/// Walks a queue from its oldest record without changing it. Any change of the queue ends the walk's validity.
class KODB_API KoDbQueueIter
{
public:
    explicit KoDbQueueIter(const KoDbQueue& queue) : mQueue(&queue) {}

    /// Goes to the oldest record; with none, there is no current record.
    void startIter();
    /// Goes to the next record; eEndOfObject when there is none.
    Tarn::ErrorStatus next();
    /// Copies the current record out; eEndOfObject before startIter or past the end.
    Tarn::ErrorStatus current(void* record) const;

private:
    const KoDbQueue* mQueue;
    const KoDbQueue::Block* mBlock = nullptr;
    int mIndex = -1;
};

/// One record of an IdOffsetQueue: an object's stub, its handle and its place in the file. After sorting, the
/// first word links the records in handle order instead.
struct IdOffsetRecord
{
    void* stubOrNext;
    std::uint64_t handle;
    std::uint64_t offset;
};

/// The queue of (object, handle, file offset) records that a save fills and then sorts by handle.
class KODB_API IdOffsetQueue : public KoDbQueue
{
public:
    explicit IdOffsetQueue(int blockCapacity);
    ~IdOffsetQueue() override;

    Tarn::ErrorStatus enqueue(void* stub, std::uint64_t handle, std::uint64_t offset);

    /// Links the records in ascending handle order, keeping the order of equal handles, through their first
    /// word. On the first sort, clearSaveMark (when given) is first called with each record's stub, whose place
    /// the link then takes.
    void sortByHandle(void (*clearSaveMark)(void* stub));
    bool isSorted() const { return mSorted; }
    /// The records in handle order after a sort, else null.
    const IdOffsetRecord* firstSorted() const { return mSortedHead; }
    static const IdOffsetRecord* nextSorted(const IdOffsetRecord* record)
    {
        return static_cast<const IdOffsetRecord*>(record->stubOrNext);
    }

private:
    IdOffsetRecord* mSortedHead = nullptr;
    bool mSorted = false;
};

/// Hands object ids to the host for a regeneration of their graphics; 0 when the host takes none. Defined with
/// the host's services.
KODB_API int kodbQueueForRegen(const KoDbObjectId* ids, int count);
