// Re-tracing the loops of a hatch from its boundary objects, as a view that shows them differently needs: loops of
// whole objects are made from them again, loops traced from a seed point are traced again from it.

#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/selection_set.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "entities/hatches/loops/hatch_boundary_set.h"
#include "entities/hatches/loops/hatch_loop_graph.h"

#include <memory>
#include <vector>

namespace {

constexpr int kBreakAnswer = 117;
// What the provider is asked for: the objects of a trace from a seed.
constexpr int kTraceMode = 2;
constexpr double kSameBox = 1e-6;
// Seeds this close are one seed.
constexpr double kSameSeed = 1e-6;

// Loops traced from one seed through one set of objects beyond the first: a later loop of the same objects and
// seed takes one of them instead of tracing again.
class KoHatchTraceCache
{
public:
    bool take(const KoArray<KoDbObjectId>& ids, const KoGePoint2d& seed, KoHatchBoundaryLoop& loop, bool anySeed)
    {
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            if (!sameObjects(it->ids, ids) || (!anySeed && !it->seed.isEqualTo(seed, KoGeTol(kSameSeed, kSameSeed))) ||
                it->loops.empty())
                continue;
            loop = std::move(it->loops.front());
            it->loops.erase(it->loops.begin());
            if (it->loops.empty())
                mEntries.erase(it);
            return true;
        }
        return false;
    }
    void keep(const KoArray<KoDbObjectId>& ids, const KoGePoint2d& seed, std::vector<KoHatchBoundaryLoop> loops)
    {
        if (!loops.empty())
            mEntries.push_back({ids, seed, std::move(loops)});
    }

private:
    // A record of as many objects, each of the list among them, in any order.
    static bool sameObjects(const KoArray<KoDbObjectId>& kept, const KoArray<KoDbObjectId>& ids)
    {
        if (kept.length() != ids.length())
            return false;
        for (int i = 0; i < ids.length(); ++i)
            if (!kept.contains(ids[i]))
                return false;
        return true;
    }
    struct Entry
    {
        KoArray<KoDbObjectId> ids;
        KoGePoint2d seed;
        std::vector<KoHatchBoundaryLoop> loops;
    };
    std::vector<Entry> mEntries;
};

// The ids of the set, in order; false when the list found no room for one of them.
bool idsOf(KoDbSSet& set, KoArray<KoDbObjectId>& ids)
{
    (void)set.rwsel();
    ent_id entry;
    while (set.rdsel(&entry) != 0)
        if (ids.append(entry.id) < 0)
            return false;
    return true;
}

// A loop whose box is that of a loop taken before repeats it.
bool repeatsAccepted(const KoHatchBoxArray& accepted, const KoGePoint2d& min, const KoGePoint2d& max)
{
    const KoGeTol tol(kSameBox, kSameBox);
    for (int i = 0; i < accepted.length(); ++i)
        if (accepted.minPoints[i].isEqualTo(min, tol) && accepted.maxPoints[i].isEqualTo(max, tol))
            return true;
    return false;
}

// Takes the loop unless it has no geometry or repeats one taken before.
void accept(KoHatchBoundaryLoop loop, std::vector<KoHatchBoundaryLoop>& loops, KoHatchBoxArray& boxes)
{
    KoGePoint2d min, max;
    if (!loop.hasGeometry() || !KoDbImpHatch::loopBox(loop, min, max) || repeatsAccepted(boxes, min, max))
        return;
    (void)boxes.appendBox(min, max);
    loops.push_back(std::move(loop));
}

// A traced loop keeps the hatch loop's type, with the polyline bit of its own geometry.
std::int32_t tracedType(std::int32_t hatchType, const KoHatchBoundaryLoop& loop)
{
    return loop.polyline() ? (hatchType | KoDbHatch::kPolyline) : (hatchType & ~KoDbHatch::kPolyline);
}

} // namespace

KoDbGetset::~KoDbGetset() = default;

int KoDbGetset::munchset(KoDbSSet*, munched_set_tag**, int, KoDbSSet*)
{
    return -1;
}

Tarn::ErrorStatus KoDbImpHatch::traceDerivedLoop(const KoArray<KoDbObjectId>& ids, const KoGePoint2d& seed,
                                                 KoDbGetset& provider, KoArray<KoDbObjectId>& deadEnds,
                                                 std::vector<KoHatchBoundaryLoop>& found) const
{
    if (ids.isEmpty())
        return Tarn::eInvalidInput;
    // The provider may change the objects to trace through, and name others whose own loops join the result. Our
    // trace keeps no set of processed edges to hand it.
    KoDbSSet selection;
    KoDbSSet joining;
    // A set, a list of ids or a loop's objects without room would trace fewer objects than the loop has.
    for (int i = 0; i < ids.length(); ++i) {
        const ent_id entry{0, ids[i]};
        if (selection.grow(&entry) < 0)
            return Tarn::eOutOfMemory;
    }
    if (provider.munchset(&selection, nullptr, kTraceMode, &joining) == kBreakAnswer)
        return Tarn::eUserBreak;
    KoArray<KoDbObjectId> through;
    if (!idsOf(selection, through))
        return Tarn::eOutOfMemory;
    std::vector<KoHatchBoundaryLoop> traced;
    const Tarn::ErrorStatus status = kodb::traceLoops(*this, through, seed, true, traced, nullptr, &deadEnds);
    if (status == Tarn::eUserBreak || status == Tarn::eOutOfMemory)
        return status;
    for (KoHatchBoundaryLoop& loop : traced) {
        loop.ids = ids;
        if (loop.ids.length() != ids.length())
            return Tarn::eOutOfMemory;
        found.push_back(std::move(loop));
    }
    KoArray<KoDbObjectId> more;
    if (!idsOf(joining, more))
        return Tarn::eOutOfMemory;
    for (int i = 0; i < more.length(); ++i)
        if (kodb::makeLoopsFromDbEntity(*this, more[i], associative, found) == Tarn::eOutOfMemory)
            return Tarn::eOutOfMemory;
    return found.empty() ? Tarn::eInvalidInput : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpHatch::traceHatchBoundary(std::vector<KoHatchBoundaryLoop>& result,
                                                   const KoArray<KoDbObjectId>& excluded, KoGePoint2dArray& seeds,
                                                   KoArray<KoDbObjectId>& tracedIds, KoArray<KoDbObjectId>& deadEnds,
                                                   std::unique_ptr<KoDbGetset> provider) const
{
    KoDbHatch* self = hatch();
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(self);
    if (annotative && annotative->annotative(self) && !associative)
        return Tarn::eInvalidInput;
    if (!provider)
        provider = std::make_unique<KoDbGetset>();
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!database() || !host || host->workingDatabase() != database())
        return Tarn::eInvalidInput;
    const PlantBlocker blocker(database());
    // Lists that memory ran short for would trace fewer objects, or lose a seed, and so give other loops: the trace
    // fails instead.
    seeds = seedPoints;
    if (seeds.length() != seedPoints.length())
        return Tarn::eOutOfMemory;
    int cursor = 0;
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    KoHatchBoxArray boxes;
    KoHatchTraceCache cache;
    for (const KoHatchBoundaryLoop& hatchLoop : loops) {
        KoArray<KoDbObjectId> ids;
        for (int k = 0; k < hatchLoop.ids.length(); ++k)
            if (!excluded.contains(hatchLoop.ids[k]) && ids.append(hatchLoop.ids[k]) < 0) {
                result.clear();
                return Tarn::eOutOfMemory;
            }
        const std::int32_t type = hatchLoop.type();
        if (ids.isEmpty()) {
            if (cursor < seeds.length())
                seeds.removeAt(cursor);
            continue;
        }
        if ((type & KoDbHatch::kDerived) != 0) {
            if (seedPoints.isEmpty())
                continue;
            const KoGePoint2d seed = cursor < seedPoints.length() ? seedPoints[cursor] : seedPoints[0];
            ++cursor;
            KoHatchBoundaryLoop cached;
            if (cache.take(ids, seed, cached, false)) {
                cached.setType(tracedType(type, cached));
                accept(std::move(cached), result, boxes);
                status = Tarn::eOk;
                continue;
            }
            std::vector<KoHatchBoundaryLoop> found;
            const Tarn::ErrorStatus traced = traceDerivedLoop(ids, seed, *provider, deadEnds, found);
            if (traced == Tarn::eUserBreak || traced == Tarn::eOutOfMemory ||
                (traced != Tarn::eOk && (type & KoDbHatch::kExternal) != 0)) {
                result.clear();
                return traced;
            }
            if (traced != Tarn::eOk) {
                // The seed of a loop that is gone goes with it.
                if (cursor - 1 < seeds.length())
                    seeds.removeAt(cursor - 1);
                continue;
            }
            status = Tarn::eOk;
            KoHatchBoundaryLoop first = std::move(found.front());
            found.erase(found.begin());
            const std::size_t before = result.size();
            first.setType(tracedType(type, first));
            accept(std::move(first), result, boxes);
            if (result.size() > before)
                for (int k = ids.length() - 1; k >= 0; --k)
                    if (tracedIds.append(ids[k]) < 0) {
                        result.clear();
                        return Tarn::eOutOfMemory;
                    }
            cache.keep(ids, seed, std::move(found));
            continue;
        }
        std::vector<KoHatchBoundaryLoop> made;
        Tarn::ErrorStatus built = Tarn::eInvalidInput;
        if (ids.length() == 1) {
            built = kodb::makeLoopsFromDbEntity(*this, ids[0], associative, made);
        } else {
            built = kodb::makeLoopsFromOpenDbEntities(*this, ids, made);
            // The hatch's loop was one closed loop of these objects: what they leave over that does not close is
            // no loop of it.
            std::erase_if(made, [](const KoHatchBoundaryLoop& each) { return !isClosedLoop(each); });
            if (built == Tarn::eOk && made.empty())
                built = Tarn::eInvalidInput;
        }
        // A loop that memory ran out for is not one that is gone: the trace fails rather than lose it.
        if (built == Tarn::eOutOfMemory) {
            result.clear();
            return built;
        }
        if (built != Tarn::eOk)
            continue;
        status = Tarn::eOk;
        if (made.size() == 1)
            made.front().setType((made.front().type() & ~KoDbHatch::kExternal) | (type & KoDbHatch::kExternal));
        for (KoHatchBoundaryLoop& loop : made) {
            if (associative && loop.ids.isEmpty())
                loop.ids = ids;
            accept(std::move(loop), result, boxes);
        }
    }
    return result.empty() ? (status == Tarn::eOk ? Tarn::eInvalidInput : status) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatchViewContextData::traceHatchBoundary(const KoDbHatch* hatch)
{
    if (!hatch || !hatch->imp() || !hatch->hatchImp()->hasAnnotativeBoundaries())
        return Tarn::eOk;
    const KoDbImpHatch& h = *hatch->hatchImp();
    // The objects are taken as this view shows them: its view and scale are the hatch's current ones meanwhile.
    KoDbHatchViewContextData* shown = this;
    const KoDbHatchEvaluationLock lock(hatch, shown);
    std::vector<KoHatchBoundaryLoop> loops;
    KoGePoint2dArray seeds;
    KoArray<KoDbObjectId> traced, deadEnds;
    const Tarn::ErrorStatus status = h.traceHatchBoundary(loops, KoArray<KoDbObjectId>(), seeds, traced, deadEnds);
    if (status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus stored = updateHatchBoundary(hatch, loops); stored != Tarn::eOk)
        return stored;
    KoDbHatchScaleContextData* scale = h.scaleDataOfView(*this);
    if (scale && scale != this)
        return scale->updateHatchBoundary(hatch, loops);
    return Tarn::eOk;
}

// The loops given replace the hatch's; they take the bits of their nesting, the check of their ends, and the lines
// of the current view are made for them.
Tarn::ErrorStatus KoDbImpHatch::updateHatchBoundary(std::vector<KoHatchBoundaryLoop> newLoops)
{
    KoDbHatch& self = *hatch();
    self.assertWriteEnabled();
    if (newLoops.empty()) {
        (void)removeAssociativity(true);
        return Tarn::eInvalidInput;
    }
    // The old loops of the hatch and of every data are copied aside first, so that a shortage part-way through the
    // swap puts them all back (by moves, which need no memory) and the hatch is never left with some of its loops.
    std::vector<KoHatchBoundaryLoop> oldLoops = loops;
    std::vector<std::pair<KoDbImpHatchScaleContextData*, std::vector<KoHatchBoundaryLoop>>> oldData;
    forEachData(
        [&oldData](KoDbHatchScaleContextData& data) { oldData.emplace_back(data.scaleImp(), data.scaleImp()->loops); });
    try {
        while (!loops.empty())
            (void)removeLoop(static_cast<int>(loops.size()) - 1);
        for (KoHatchBoundaryLoop& loop : newLoops)
            (void)insertLoop(static_cast<int>(loops.size()), std::move(loop));
    } catch (...) {
        loops = std::move(oldLoops);
        for (auto& [data, kept] : oldData)
            data->loops = std::move(kept);
        throw;
    }
    classifyLoops();
    checkLoopsGeometry();
    KoDbHatchViewContextData* view = currentViewData();
    if (!view || solidFill || objectType == KoDbHatch::kGradientObject)
        return Tarn::eOk;
    KoGePoint2dArray starts, ends;
    return view->getHatchLinesData(&self, starts, ends);
}
