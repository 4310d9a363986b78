#include "annotation/dimensions/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "foundation/basics/prefetch.h"

#include <algorithm>
#include <cstddef>

// A rebuild reads the dimension's state and the state of the scale it lays out long after they were last touched,
// a field here and a field there: each line met on its own waits for memory. Asked for together at the rebuild's
// start, their waits overlap. Asking only reads.

std::size_t KoDbImpDimension::prefetchState() const
{
    std::size_t lines = kodb::prefetchBytes(this, sizeof(KoDbImpDimension));
    if (mContextManager)
        lines += kodb::prefetchBytes(mContextManager, sizeof(KoDbObjectContextDataManager));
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
    return state ? kodb::prefetchBytes(state, kStateBytes) : 0;
}
