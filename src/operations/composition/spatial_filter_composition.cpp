// The inverted state of clips through drawing files: kept as the boundary points in two round-trip sections of
// the filter, of which the second tells whether someone changed the boundary in between.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/indexes/clip_boundary_imp.h"
#include "blocks/indexes/spatial_index_imp.h"
#include "database/filers/round_trip.h"
#include "operations/composition/class_filtered_reactor.h"
#include "operations/composition/spatial_filter_composition.h"

#include <vector>

namespace {

using kodb::indexes::kInvertedRoundTrip;
using kodb::indexes::kInvertedRoundTripCompare;

// The code of each boundary point in the round-trip chain of an inverted clip.
constexpr std::int16_t kBoundaryPoint = 10;

resbuf* pointChain(const KoGePoint2dArray& points)
{
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    for (const KoGePoint2d& p : points) {
        resbuf* item = koutNewRb(kBoundaryPoint);
        if (!item)
            break;
        item->resval.rpoint[0] = p.x;
        item->resval.rpoint[1] = p.y;
        item->resval.rpoint[2] = 0.0;
        (tail ? tail->rbnext : head) = item;
        tail = item;
    }
    return head;
}

KoGePoint2dArray pointsOf(const resbuf* chain)
{
    KoGePoint2dArray points;
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == kBoundaryPoint)
            points.append(KoGePoint2d(item->resval.rpoint[0], item->resval.rpoint[1]));
    return points;
}

// The clip of the reference, opened for write; null when it has none.
KoDbSpatialFilter* clipOf(KoDbObject* object)
{
    auto* reference = KoDbBlockReference::cast(object);
    if (!reference || reference->isA() != KoDbBlockReference::desc())
        return nullptr;
    KoDbFilter* found = nullptr;
    if (KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForWrite, found) != Tarn::eOk)
        return nullptr;
    return KoDbSpatialFilter::cast(found);
}

bool putPoints(KoDbSpatialFilter* filter, const KoGePoint2dArray& points, const char16_t* section)
{
    resbuf* chain = pointChain(points);
    const bool put = chain && KoXrecRoundTrip::putSection(*chain, filter, section) == KoXrecRoundTrip::eOk;
    koutRelRb(chain);
    return put;
}

// A file cannot hold the inverted state: it holds the boundary as it is, and the host's plain equivalent of it
// when the host's clip boundaries are in use. The reference is open for write, its filter too.
bool keepInvertedClip(KoDbBlockReference* reference, KoDbSpatialFilter* filter)
{
    if (!filter->definition() || !filter->isInverted() || filter->isErased() || reference->isErased())
        return false;
    if (!putPoints(filter, filter->definition()->points(), kInvertedRoundTrip))
        return false;
    if (KoDbHostGraphicsServices* host = kodb::indexes::hostClipBoundaries()) {
        KoGeMatrix3d toBlock;
        if (reference->blockTransform().inverse(toBlock) == Tarn::eOk) {
            for (int row = 0; row < 3; ++row)
                toBlock(row, 3) = 0.0;
            const KoGeMatrix3d toClip = filter->definition()->clipSpaceTransform() * toBlock;
            if (KoDbAbstractClipBoundaryDefinition* plain =
                    host->plainClipBoundary(filter->definition(), reference, toClip)) {
                filter->filterImp()->definition.reset(plain);
                filter->filterImp()->dropVolume();
            }
        }
    }
    return putPoints(filter, filter->definition()->points(), kInvertedRoundTripCompare);
}

// A boundary that is still the one saved was inverted: the boundary kept for the file comes back in a new
// definition with the plane, transforms and clips of the present one. One that someone changed stays as it is,
// not inverted.
Tarn::ErrorStatus restoreInvertedClip(KoDbSpatialFilter* filter)
{
    KoDbImpSpatialFilter& imp = *filter->filterImp();
    if (!imp.definition)
        return Tarn::eOk;
    resbuf* compare = nullptr;
    if (KoXrecRoundTrip::yankSection(compare, filter, kInvertedRoundTripCompare) != KoXrecRoundTrip::eOk)
        return Tarn::eOk;
    resbuf* kept = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!compare || KoXrecRoundTrip::yankSection(kept, filter, kInvertedRoundTrip) != KoXrecRoundTrip::eOk)
        status = Tarn::eInvalidInput;
    else if (pointsOf(compare) == imp.definition->points()) {
        const KoGePoint2dArray points = pointsOf(kept);
        if (!points.isEmpty()) {
            std::unique_ptr<KoDbAbstractClipBoundaryDefinition> made = kodb::indexes::newDefinition(points.length());
            status = made ? kodb::indexes::copyDefinition(*imp.definition, *made, &points) : Tarn::eOutOfMemory;
            if (status == Tarn::eOk) {
                imp.definition = std::move(made);
                imp.dropVolume();
                status = filter->setInverted(true);
            }
        }
    }
    koutRelRb(kept);
    koutRelRb(compare);
    return status;
}

class KoDbSpatialFilterCompositionReactor : public kodb::ClassFilteredCompositionReactor
{
public:
    // Only a block reference of that very class has a clip to keep (see clipOf).
    bool decomposesClass(KoRxClass* objectClass) const override { return objectClass == KoDbBlockReference::desc(); }

    Tarn::ErrorStatus decomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet& set,
                                      KoArray<KoDbObjectId>&) override
    {
        KoDbSpatialFilter* filter = clipOf(object);
        if (!filter)
            return Tarn::eOk;
        const bool kept = keepInvertedClip(KoDbBlockReference::cast(object), filter);
        const KoDbObjectId id = filter->objectId();
        (void)filter->close();
        if (kept && !set.has(id))
            (void)set.add(id);
        return Tarn::eOk;
    }

    // The filters kept are those of the set.
    Tarn::ErrorStatus recomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet&) override
    {
        auto* filter = KoDbSpatialFilter::cast(object);
        if (!filter || !filter->definition())
            return Tarn::eOk;
        const bool upgraded = !filter->isWriteEnabled() && filter->upgradeOpen() == Tarn::eOk;
        if (!filter->isWriteEnabled())
            return Tarn::eOk;
        const Tarn::ErrorStatus status = restoreInvertedClip(filter);
        if (upgraded)
            (void)filter->downgradeOpen();
        return status;
    }
};

} // namespace

Tarn::ErrorStatus KoDbBlockReference::restoreClipRoundTrip()
{
    KoDbSpatialFilter* filter = clipOf(this);
    if (!filter)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = restoreInvertedClip(filter);
    (void)filter->close();
    return status;
}

namespace kodb {

KoDbCompositionReactor* spatialFilterCompositionReactor()
{
    // Never destroyed: the library's teardown, which runs after the destructors of statics, still names it.
    // Thread rule: made once, as C++ makes function statics, and registered as the library starts.
    static auto* const reactor = new KoDbSpatialFilterCompositionReactor;
    return reactor;
}

} // namespace kodb
