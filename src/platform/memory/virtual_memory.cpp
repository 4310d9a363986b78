#include <kodb/platform/memory/virtual_memory.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kodb::platform {

namespace {

constexpr std::size_t kGranularity = 64 * 1024;

std::size_t roundUp(std::size_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// The pages that [address, address + bytes) touches.
bool pagesOf(void* address, std::size_t bytes, void*& first, std::size_t& length)
{
    if (!address || bytes == 0)
        return false;
    const std::size_t page = memoryPageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(address) / page * page;
    const auto end = roundUp(reinterpret_cast<std::uintptr_t>(address) + bytes, page);
    first = reinterpret_cast<void*>(start);
    length = end - start;
    return true;
}

} // namespace

std::size_t memoryPageSize()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t reservationGranularity()
{
    return kGranularity;
}

void* reserveMemory(std::size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - kGranularity)
        return nullptr;
    void* address =
        ::mmap(nullptr, roundUp(bytes, kGranularity), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

bool commitMemory(void* address, std::size_t bytes)
{
    void* first = nullptr;
    std::size_t length = 0;
    return pagesOf(address, bytes, first, length) && ::mprotect(first, length, PROT_READ | PROT_WRITE) == 0;
}

bool decommitMemory(void* address, std::size_t bytes)
{
    void* first = nullptr;
    std::size_t length = 0;
    if (!pagesOf(address, bytes, first, length))
        return false;
    // Dropping the pages makes them read as zeros when they are committed again.
    return ::madvise(first, length, MADV_DONTNEED) == 0 && ::mprotect(first, length, PROT_NONE) == 0;
}

namespace {

// The unit of large blocks: the system's huge page, which also suits its page tables.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

} // namespace

void* mapLargeBlock(std::size_t& bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX / 2 - kHugePage)
        return nullptr;
    // Mapped with a huge page to spare, and cut to start on a huge page.
    const std::size_t size = roundUp(bytes, kHugePage);
    void* mapping = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start)
        ::munmap(mapping, aligned - start);
    if (const std::uintptr_t end = aligned + size; end < start + size + kHugePage)
        ::munmap(reinterpret_cast<void*>(end), start + size + kHugePage - end);
    void* block = reinterpret_cast<void*>(aligned);
    // Only a saving: where the system cannot map the pages ahead, they come one by one as they are touched.
    (void)::madvise(block, size, MADV_POPULATE_WRITE);
    bytes = size;
    return block;
}

void* growLargeBlock(void* block, std::size_t oldBytes, std::size_t& bytes)
{
    if (bytes > SIZE_MAX - kHugePage)
        return nullptr;
    const std::size_t size = roundUp(bytes, kHugePage);
    // The advice is part of the mapping and moves with it.
    void* moved = ::mremap(block, oldBytes, size, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        return nullptr;
    (void)::madvise(static_cast<char*>(moved) + oldBytes, size - oldBytes, MADV_POPULATE_WRITE);
    bytes = size;
    return moved;
}

void unmapLargeBlock(void* block, std::size_t bytes)
{
    if (block && bytes)
        ::munmap(block, bytes);
}

void releaseMemory(void* address, std::size_t bytes)
{
    if (address && bytes)
        ::munmap(address, roundUp(bytes, kGranularity));
}

} // namespace kodb::platform
