#include "fonts/font_state.h"

#include <atomic>

namespace kodb {

namespace {

// Thread rule: atomic; any thread reads the generation, and each change of the fonts moves it on.
std::atomic<std::uint64_t>& generation()
{
    static std::atomic<std::uint64_t> count{1};
    return count;
}

} // namespace

std::uint64_t fontStateGeneration()
{
    return generation().load(std::memory_order_acquire);
}

void fontStateChanged()
{
    generation().fetch_add(1, std::memory_order_acq_rel);
}

} // namespace kodb
