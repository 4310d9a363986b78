#pragma once

#include <cstddef>

namespace kodb {

/// A block of the heaps that implementation objects come from: blocks of up to 512 bytes are cut from pages of
/// blocks of one size, in steps of 8 bytes, larger ones come from the C++ heap. For the small records that objects
/// keep beside themselves in large numbers. A block is aligned as a type of that size can need: for any type when
/// the size is a multiple of 16, else to 8. Throws std::bad_alloc when memory runs out.
void* allocateObjectBlock(std::size_t size);
/// The same block, or null when memory runs out.
void* tryAllocateObjectBlock(std::size_t size) noexcept;
/// Gives back a block of allocateObjectBlock, with the size it was asked for; null is ignored.
void freeObjectBlock(void* block, std::size_t size) noexcept;
/// Gives back a block of allocateObjectBlock whose size is lost, as when a constructor fails after a new without
/// exceptions: the heaps are searched for it, page by page. Only for such rare paths; null is ignored.
void freeObjectBlockOfUnknownSize(void* block) noexcept;

} // namespace kodb
