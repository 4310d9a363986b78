#include "annotation/dimensions/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

// A rebuild reads the dimension's state and the state of the scale it lays out long after they were last touched,
// a field here and a field there: each line met on its own waits for memory. Asked for together at the rebuild's
// start, their waits overlap. Asking only reads.

namespace {

constexpr std::size_t kLineBytes = 64;

std::size_t askForBytes(const void* start, std::size_t size)
{
    const char* bytes = static_cast<const char*>(start);
    std::size_t lines = 0;
    for (std::size_t offset = 0; offset < size; offset += kLineBytes, ++lines)
        __builtin_prefetch(bytes + offset);
    // A routine that only reads and asks would look to an optimizer like one without effect, to be dropped.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return lines;
}

} // namespace

std::size_t KoDbImpDimension::prefetchState() const
{
    std::size_t lines = askForBytes(this, sizeof(KoDbImpDimension));
    if (mContextManager)
        lines += askForBytes(mContextManager, sizeof(KoDbObjectContextDataManager));
    return lines;
}

std::size_t kodb::prefetchScaleState(const KoDbDimensionObjectContextData& data)
{
    // The largest state of any kind's scales: the askings reach past a smaller one's end, which is harmless.
    constexpr std::size_t kStateBytes = std::max(
        {sizeof(KoDbImpAlignedDimensionObjectContextData), sizeof(KoDbImpAngularDimensionObjectContextData),
         sizeof(KoDbImpRadialDimensionLargeObjectContextData), sizeof(KoDbImpDiametricDimensionObjectContextData),
         sizeof(KoDbImpOrdinateDimensionObjectContextData)});
    const KoDbImpObject* state = data.imp();
    return state ? askForBytes(state, kStateBytes) : 0;
}
