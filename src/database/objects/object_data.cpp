// The object-data block: the owner id in slot 0, then one 8-byte slot for each optional item that is present, in
// the order of the items' bits. Entities start with a working block of 50 slots, taken from a small pool, because
// they fill many optional values while they are built or read; close cuts it to size.

#include <kodb/foundation/basics/fatal.h>

#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/objects/xdata.h"
#include "foundation/basics/bit_count.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>

namespace {

constexpr int kPoolBlocks = KoDbImpObject::kWorkingBlockPool;
constexpr int kPoolSlots = KoDbImpObject::kWorkingBlockSlots + 1;

// Thread rule: the few working blocks are the process's, shared by the objects of every drawing; a block is taken
// and given back through the atomic mask of free ones, so that two threads at work on two drawings never take one
// block twice. A block belongs to its object while taken.
std::uint64_t gPool[kPoolBlocks][kPoolSlots];
using PoolMask = std::uint16_t;
static_assert(kPoolBlocks <= 16, "one bit of the mask for each block");
std::atomic<PoolMask> gPoolFree{static_cast<PoolMask>((1u << kPoolBlocks) - 1u)};

bool inPool(const std::uint64_t* block)
{
    return block >= &gPool[0][0] && block < &gPool[0][0] + kPoolBlocks * kPoolSlots;
}

// A working block of the pool; null when none is free.
std::uint64_t* takePooledBlock()
{
    PoolMask free = gPoolFree.load(std::memory_order_relaxed);
    while (free != 0) {
        const int index = std::countr_zero(free);
        if (gPoolFree.compare_exchange_weak(free, static_cast<PoolMask>(free & ~(1u << index)),
                                            std::memory_order_acquire, std::memory_order_relaxed))
            return gPool[index];
    }
    return nullptr;
}

std::uint64_t* takeBlock(int slots)
{
    if (slots == KoDbImpObject::kWorkingBlockSlots)
        if (std::uint64_t* block = takePooledBlock())
            return block;
    return new std::uint64_t[static_cast<std::size_t>(slots) + 1];
}

void giveBackBlock(std::uint64_t* block)
{
    if (inPool(block))
        gPoolFree.fetch_or(static_cast<PoolMask>(1u << ((block - &gPool[0][0]) / kPoolSlots)),
                           std::memory_order_release);
    else
        delete[] block;
}

constexpr std::uint8_t kItemMask = (1u << KoDbImpObject::kItemCount) - 1u;

} // namespace

int KoDbImpObject::freeWorkingBlocks()
{
    return kodb::bitCount(gPoolFree.load(std::memory_order_relaxed));
}

std::uint64_t* KoDbImpObject::slots() const
{
    return hasBlock() ? reinterpret_cast<std::uint64_t*>(mObjectData) : nullptr;
}

int KoDbImpObject::objectDataCount() const
{
    return 1 + kItemsAmong[mDataBits & kItemMask];
}

void KoDbImpObject::setItem(DataItem item, std::uint64_t value)
{
    if (std::uint64_t* slot = itemSlot(item)) {
        *slot = value;
        return;
    }
    const int used = objectDataCount();
    const int position = 1 + kItemsAmong[mDataBits & ((1u << item) - 1u)];
    std::uint64_t* block = slots();
    if (!block || !(mDataBits & kWorkingBlockBit) || used + 1 > kWorkingBlockSlots) {
        // A cut block holds exactly its used slots: it grows by one.
        std::uint64_t* grown = takeBlock(used + 1);
        grown[0] = block ? block[0] : mObjectData;
        if (block)
            std::memcpy(grown + 1, block + 1, sizeof(std::uint64_t) * static_cast<std::size_t>(used - 1));
        if (block)
            giveBackBlock(block);
        block = grown;
        mDataBits &= static_cast<std::uint8_t>(~kWorkingBlockBit);
        mObjectData = reinterpret_cast<std::uint64_t>(block);
    }
    if (used > position)
        std::memmove(block + position + 1, block + position,
                     sizeof(std::uint64_t) * static_cast<std::size_t>(used - position));
    block[position] = value;
    mDataBits |= static_cast<std::uint8_t>(1u << item);
}

void KoDbImpObject::clearItemSlot(DataItem item)
{
    std::uint64_t* slot = itemSlot(item);
    if (!slot)
        return;
    std::uint64_t* block = slots();
    const int used = objectDataCount();
    const int position = static_cast<int>(slot - block);
    if (used > position + 1)
        std::memmove(block + position, block + position + 1,
                     sizeof(std::uint64_t) * static_cast<std::size_t>(used - position - 1));
    mDataBits &= static_cast<std::uint8_t>(~(1u << item));
    if (!(mDataBits & kWorkingBlockBit) && objectDataCount() == 1) {
        // The owner alone is left: it goes back into the field.
        mObjectData = block[0];
        giveBackBlock(block);
    }
}

void KoDbImpObject::takeWorkingBlock()
{
    std::uint64_t* block = takeBlock(kWorkingBlockSlots);
    block[0] = mObjectData;
    mObjectData = reinterpret_cast<std::uint64_t>(block);
    mDataBits |= kWorkingBlockBit;
}

void KoDbImpObject::setItemInWorkingBlock(DataItem item, std::uint64_t value)
{
    if (!hasBlock()) {
        if (std::uint64_t* block = takePooledBlock()) {
            block[0] = mObjectData;
            block[1] = value;
            mObjectData = reinterpret_cast<std::uint64_t>(block);
            mDataBits |= static_cast<std::uint8_t>(kWorkingBlockBit | (1u << item));
            return;
        }
    }
    setItem(item, value);
}

// Cutting only saves memory: a block of the used size that cannot be had leaves the working block as it is, for the
// next close to cut, so that a close never fails or throws for it.
void KoDbImpObject::cutWorkingBlock()
{
    std::uint64_t* block = reinterpret_cast<std::uint64_t*>(mObjectData);
    const int used = objectDataCount();
    if (used == 1) {
        mDataBits &= static_cast<std::uint8_t>(~kWorkingBlockBit);
        mObjectData = block[0];
        giveBackBlock(block);
        return;
    }
    std::uint64_t* cut = new (std::nothrow) std::uint64_t[static_cast<std::size_t>(used)];
    if (!cut)
        return;
    std::memcpy(cut, block, sizeof(std::uint64_t) * static_cast<std::size_t>(used));
    giveBackBlock(block);
    mDataBits &= static_cast<std::uint8_t>(~kWorkingBlockBit);
    mObjectData = reinterpret_cast<std::uint64_t>(cut);
}

void KoDbImpObject::freeBlock()
{
    std::uint64_t* block = slots();
    if (!block)
        return;
    mObjectData = block[0];
    mDataBits &= static_cast<std::uint8_t>(~(kItemMask | kWorkingBlockBit));
    giveBackBlock(block);
}

KoDbObjectId KoDbImpObject::ownerId() const
{
    const std::uint64_t owner = hasBlock() ? slots()[0] : mObjectData;
    return reinterpret_cast<KoDbStub*>(owner);
}

Tarn::ErrorStatus KoDbImpObject::setOwnerId(KoDbObjectId ownerId)
{
    if (ownerId.isNull() == false && this->ownerId().isNull())
        mFlags |= kOwnerAssigned;
    if (hasBlock())
        slots()[0] = ownerId.asValue();
    else
        mObjectData = ownerId.asValue();
    return Tarn::eOk;
}

void KoDbImpObject::handItemsTo(KoDbImpObject& other, bool extendedData, bool extensionDictionary)
{
    if (const std::uint64_t* theirs = other.itemSlot(kItemTransientReactors)) {
        delete reinterpret_cast<KoDbReactorList*>(*theirs);
        other.clearItem(kItemTransientReactors);
    }
    auto move = [&](DataItem item) {
        if (const std::uint64_t* slot = itemSlot(item)) {
            other.setItem(item, *slot);
            clearItem(item);
        }
    };
    move(kItemTransientReactors);
    if (extendedData && itemSlot(kItemExtendedData)) {
        // The extended data that the other object held give way to these.
        if (KoZoVData* own = other.getKoZoVData(); own && own != getKoZoVData())
            delete own;
        move(kItemExtendedData);
    }
    if (extensionDictionary)
        move(kItemExtensionDictionary);
}
