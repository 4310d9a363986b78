#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/ids/stub.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "foundation/basics/prefetch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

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

namespace {

// The largest state of any kind's scales: the askings reach past a smaller one's end, which is harmless.
constexpr std::size_t kScaleStateBytes =
    std::max({sizeof(KoDbImpAlignedDimensionObjectContextData), sizeof(KoDbImpAngularDimensionObjectContextData),
              sizeof(KoDbImpRadialDimensionLargeObjectContextData), sizeof(KoDbImpDiametricDimensionObjectContextData),
              sizeof(KoDbImpOrdinateDimensionObjectContextData)});

} // namespace

std::size_t kodb::prefetchScaleState(const KoDbDimensionObjectContextData& data)
{
    const KoDbImpObject* state = data.imp();
    return state ? kodb::prefetchBytes(state, kScaleStateBytes) : 0;
}

void KoDbImpDimension::noteRebuildLines(KoDbDimensionObjectContextData& data, std::span<KoDbEntity* const> parts,
                                        bool everyPart)
{
    rebuildLines.clear();
    if (mContextManager)
        for (int index = 0, count = mContextManager->numSubManagers(); index < count; ++index)
            rebuildLines.note(mContextManager->getSubManager(index), sizeof(KoDbContextDataSubManager));
    rebuildLines.note(&data, sizeof(KoDbDimensionObjectContextData));
    rebuildLines.note(data.imp(), kScaleStateBytes);
    KoDbStub* stub = data.blockIndex().stub();
    if (!stub || !data.blockIndex().isValid())
        return;
    rebuildLines.note(stub, sizeof(KoDbStub));
    // A block that is not in memory is not at hand to be noted.
    if (KoDbBlockTableRecord* block = KoDbBlockTableRecord::cast(stub->residentObject()))
        kodb::noteBlockLines(*block, rebuildLines);
    // What erasing a part reads first: its stub, the record the stub points to, its object and its state's head.
    for (const KoDbEntity* part : parts) {
        const KoDbStub* partStub = part->objectId().stub();
        if (!partStub)
            continue;
        rebuildLines.note(partStub, sizeof(KoDbStub));
        if (partStub->isIndirect())
            rebuildLines.note(reinterpret_cast<const void*>(partStub->rawTarget()), sizeof(std::uint64_t));
        rebuildLines.note(part, sizeof(KoDbEntity));
        rebuildLines.note(part->imp(), kodb::PrefetchHints::kPieceBytes);
    }
    // With every part at hand and room left after the last, all that the erase reads first is kept: it need not
    // ask for the parts again.
    if (everyPart && rebuildLines.size() < kodb::PrefetchHints::kMostPieces)
        rebuildLines.markComplete(stub);
}

std::size_t kodb::prefetchMeasuredText(const KoDbDimensionObjectContextData& data)
{
    const auto* state = static_cast<const KoDbImpDimensionObjectContextData*>(data.imp());
    return state && state->measuredText ? kodb::prefetchSizeKey(state->measuredText->key) : 0;
}
