// The inverted state of clips through drawing files: kept as the boundary points in two round-trip sections of
// the filter, of which the second tells whether someone changed the boundary in between.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/operations/composition/composition_manager.h>

#include "blocks/indexes/spatial_filter_composition.h"
#include "blocks/indexes/spatial_index_imp.h"
#include "database/filers/round_trip.h"

#include <vector>

namespace {

// Decomposing starts from a block reference, writes its inverted clip's points into both sections
// below and adds the filter's id to the recomposition set. Recomposing is handed the filter
// itself, not the reference, and sets the inverted flag again only if the comparison section still
// matches the current boundary. The two passes share no memory: what links them is the section
// names and the set, so both must use the same names.
constexpr const char16_t* kInvertedSection = u"TARN_INVERTEDCLIP_ROUNDTRIP";
constexpr const char16_t* kCompareSection = u"TARN_INVERTEDCLIP_ROUNDTRIP_COMPARE";

// Each point becomes one item of type 10 with z set to 0, in boundary order. The caller owns the
// chain and must release it; no points gives null.
resbuf* pointChain(const KoGePoint2dArray& points)
{
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    for (const KoGePoint2d& p : points) {
        resbuf* item = koutNewRb(10);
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

// Reverses pointChain: items of other types are skipped, z is dropped and a null chain gives an
// empty array.
KoGePoint2dArray pointsOf(const resbuf* chain)
{
    KoGePoint2dArray points;
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 10)
            points.append(KoGePoint2d(item->resval.rpoint[0], item->resval.rpoint[1]));
    return points;
}

// The clip of the reference, opened for write; null when it has none.
KoDbSpatialFilter* clipOf(KoDbObject* object)
{
    auto* reference = KoDbBlockReference::cast(object);
    // The exact class is required, so references of derived classes are passed over although the
    // cast accepts them.
    if (!reference || reference->isA() != KoDbBlockReference::desc())
        return nullptr;
    KoDbFilter* found = nullptr;
    if (KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForWrite, found) != Tarn::eOk)
        return nullptr;
    return KoDbSpatialFilter::cast(found);
}

class KoDbSpatialFilterCompositionReactor : public KoDbCompositionReactor
{
public:
    Tarn::ErrorStatus decomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet& set,
                                      KoArray<KoDbObjectId>&) override
    {
        KoDbSpatialFilter* filter = clipOf(object);
        if (!filter)
            return Tarn::eOk;
        const KoDbClipBoundaryDefinition* definition = filter->definition();
        bool kept = false;
        if (definition && filter->isInverted() && !filter->isErased()) {
            resbuf* chain = pointChain(definition->points());
            kept = chain && KoXrecRoundTrip::putSection(*chain, filter, kInvertedSection) == KoXrecRoundTrip::eOk &&
                   KoXrecRoundTrip::putSection(*chain, filter, kCompareSection) == KoXrecRoundTrip::eOk;
            koutRelRb(chain);
        }
        // The id is read while the filter is still open, because the pointer must not be used
        // after the close.
        const KoDbObjectId id = filter->objectId();
        (void)filter->close();
        if (kept && !set.has(id))
            (void)set.add(id);
        return Tarn::eOk;
    }

    // A boundary that is still the one kept was inverted; one that someone changed stays as it is, not inverted.
    // The filters kept are those of the set.
    Tarn::ErrorStatus recomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet&) override
    {
        auto* filter = KoDbSpatialFilter::cast(object);
        if (!filter || !filter->definition())
            return Tarn::eOk;
        // True only if this call did the upgrade, so a filter that arrived open for write is not
        // downgraded at the end.
        const bool upgraded = !filter->isWriteEnabled() && filter->upgradeOpen() == Tarn::eOk;
        if (!filter->isWriteEnabled())
            return Tarn::eOk;
        Tarn::ErrorStatus status = Tarn::eOk;
        resbuf* compare = nullptr;
        // Without a comparison section the filter is left alone and the result is eOk; a
        // comparison section without its partner gives eInvalidInput.
        if (KoXrecRoundTrip::yankSection(compare, filter, kCompareSection) == KoXrecRoundTrip::eOk) {
            resbuf* kept = nullptr;
            if (!compare || KoXrecRoundTrip::yankSection(kept, filter, kInvertedSection) != KoXrecRoundTrip::eOk)
                status = Tarn::eInvalidInput;
            else if (pointsOf(compare) == filter->definition()->points() && !pointsOf(kept).isEmpty())
                status = filter->setInverted(true);
            koutRelRb(kept);
        }
        koutRelRb(compare);
        if (upgraded)
            (void)filter->downgradeOpen();
        return status;
    }
};

} // namespace

namespace kodb {

KoDbCompositionReactor* spatialFilterCompositionReactor()
{
    // Built on the first call and shared by every caller, so the pointer must not be deleted.
    static KoDbSpatialFilterCompositionReactor reactor;
    return &reactor;
}

} // namespace kodb
