// The small edits of a hatch's loops, pattern settings and boundary ids.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>

#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "entities/hatches/loops/hatch_loop_graph.h"
#include "foundation/strings/ascii_case.h"

#include <new>
#include <utility>

namespace {

// Counted in char16_t units, so a character stored as a surrogate pair uses two.
constexpr std::size_t kLongestName = 34;

} // namespace

// Replaces the loops by count empty ones. It does not grow or trim the list: going from 3 loops to
// 5 discards the 3 and leaves 5 empty ones.
Tarn::ErrorStatus KoDbHatch::setNumLoops(int count)
{
    if (count < 0)
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpHatch& h = *hatchImp();
    // The ids of the boundary objects live in the loops, so the hatch has to be detached from
    // those objects before the loops are cleared. If the ids cannot be listed, the call stops with
    // the loops intact.
    if (h.associative) {
        KoArray<KoDbObjectId> ids;
        if (const Tarn::ErrorStatus listed = getAssocObjIds(ids); listed != Tarn::eOk)
            return listed;
        kodb::attachToBoundary(*this, ids, false);
    }
    h.loops.clear();
    h.loops.resize(static_cast<std::size_t>(count));
    // The data kept per scale get the same count, so a loop index means the same loop there as in
    // the hatch.
    h.forEachData([count](KoDbHatchScaleContextData& data) { (void)data.setNumLoops(count); });
    h.evaluateHatch1(false);
    return Tarn::eOk;
}

// Leaves the bit set on exactly the listed loops. If loops 0 and 2 carry it and indices holds 1,
// only loop 1 carries it afterwards. An index listed twice does no harm.
Tarn::ErrorStatus KoDbHatch::setLoopsFlag(const KoArray<int>& indices, HatchLoopType bit)
{
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    // The whole list is checked before the first loop changes, so one bad index leaves the flags
    // as they were.
    for (int i = 0; i < indices.length(); ++i)
        if (indices[i] < 0 || indices[i] >= numLoops())
            return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpHatch& h = *hatchImp();
    for (KoHatchBoundaryLoop& loop : h.loops)
        loop.setType(loop.type() & ~bit);
    for (int i = 0; i < indices.length(); ++i) {
        KoHatchBoundaryLoop& loop = h.loops[static_cast<std::size_t>(indices[i])];
        loop.setType(loop.type() | bit);
    }
    h.evaluateHatch1(false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::checkLoopsGeometry()
{
    assertWriteEnabled();
    hatchImp()->checkLoopsGeometry();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::findLoopBoxAt(int index, KoGePoint2d& minPoint, KoGePoint2d& maxPoint) const
{
    if (index < 0 || index >= numLoops())
        return Tarn::eInvalidIndex;
    // Measures the hatch's own loop, not geometry held for a scale. A loop from which no box can
    // be made answers eInvalidInput, which sets it apart from a bad index.
    return KoDbImpHatch::loopBox(hatchImp()->loops[static_cast<std::size_t>(index)], minPoint, maxPoint)
               ? Tarn::eOk
               : Tarn::eInvalidInput;
}

// Ids are listed and the objects released before the loops forget them; in the other order nothing
// would be left to detach from. The associative flag itself is not changed here.
Tarn::ErrorStatus KoDbHatch::removeAssocObjIds()
{
    assertWriteEnabled();
    KoArray<KoDbObjectId> ids;
    if (const Tarn::ErrorStatus listed = getAssocObjIds(ids); listed != Tarn::eOk)
        return listed;
    kodb::attachToBoundary(*this, ids, false);
    for (KoHatchBoundaryLoop& loop : hatchImp()->loops)
        loop.ids.setLogicalLength(0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::setPatternType(HatchPatternType type)
{
    // The range check relies on kUserDefined being the lowest and kCustomDefined the highest
    // enumerator. A new type outside that span would be refused.
    if (type < kUserDefined || type > kCustomDefined)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    hatchImp()->patternType = type;
    return Tarn::eOk;
}

// A null name is treated as an empty one. The name is put in upper case and cut without an error:
// of 40 letters the first 34 are kept.
Tarn::ErrorStatus KoDbHatch::setPatternName(const char16_t* name)
{
    assertWriteEnabled();
    std::u16string kept = kodb::asciiUppercase(name ? name : u"");
    if (kept.size() > kLongestName)
        kept.resize(kLongestName);
    hatchImp()->patternName = kept;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::removeHatchLines()
{
    // Only data that are view context data hold the lines cleared here; for other kinds the cast
    // gives null and they are passed over.
    hatchImp()->forEachData([](KoDbHatchScaleContextData& data) {
        if (auto* view = KoDbHatchViewContextData::cast(&data)) {
            view->viewImp()->lines.clear();
            (void)view->setEvaluateHatch(true, false);
        }
    });
    return Tarn::eOk;
}

// Empties the pattern held for each scale, then evaluates the hatch once so that its result
// follows the empty patterns. A null hatch, or one without an implementation object, is ignored.
void kodbClearPattern(KoDbHatch* hatch)
{
    if (!hatch || !hatch->imp())
        return;
    hatch->hatchImp()->forEachData(
        [](KoDbHatchScaleContextData& data) { data.scaleImp()->pattern.setLogicalLength(0); });
    hatch->hatchImp()->evaluateHatch1(false);
}

namespace {

// Once the loop is in, a copy of its ids that finds no memory, or a boundary object whose reactor list refuses the
// hatch, takes the loop out again with its geometry: the answer is eOutOfMemory with the hatch and its boundary
// objects as they were (the objects that took the hatch let it go again).
template <typename Insert>
Tarn::ErrorStatus insertWithIds(KoDbHatch* hatch, int index, const KoArray<KoDbObjectId>& ids, Insert insert)
{
    if (!hatch)
        return Tarn::eNullObjectPointer;
    // Ids are checked before the insert, so an invalid one is refused while there is still nothing
    // to undo.
    for (int i = 0; i < ids.length(); ++i)
        if (!ids[i].isValid())
            return Tarn::eInvalidInput;
    // The insert must place the loop at exactly index, because both the removal and the storing of
    // the ids below address it there.
    if (const Tarn::ErrorStatus status = insert(); status != Tarn::eOk)
        return status;
    KoDbImpHatch& h = *hatch->hatchImp();
    // A copy that finds no memory comes out empty.
    KoArray<KoDbObjectId> kept(ids);
    // Comparing lengths tells a failed copy from an empty list: with no ids both lengths are 0 and
    // the insert goes ahead.
    bool refused = kept.length() != ids.length();
    if (!refused && hatch->associative()) {
        // The exception becomes a flag so that this failure and a failed copy leave through the
        // same removal below.
        try {
            kodb::attachToBoundary(*hatch, ids, true);
        } catch (const std::bad_alloc&) {
            refused = true;
        }
    }
    if (refused) {
        (void)h.removeLoop(index);
        return Tarn::eOutOfMemory;
    }
    // The ids go in last, once the copy and the reactors have both succeeded.
    h.loops[static_cast<std::size_t>(index)].ids = std::move(kept);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbInsertLoopAt(KoDbHatch* hatch, int index, std::int32_t loopType, const KoGePoint2dArray& vertices,
                                   const KoGeDoubleArray& bulges, const KoArray<KoDbObjectId>& ids)
{
    return insertWithIds(hatch, index, ids, [&] {
        // The polyline bit is forced on here and forced off in the edge overload, so the stored
        // type agrees with the kind of geometry whatever the caller passed.
        return kodb::insertPolylineLoop(*hatch, index, loopType | KoDbHatch::kPolyline, vertices, bulges);
    });
}

Tarn::ErrorStatus kodbInsertLoopAt(KoDbHatch* hatch, int index, std::int32_t loopType,
                                   const KoArray<KoGeCurve2d*>& edges, const KoArray<std::int32_t>& edgeTypes,
                                   const KoArray<KoDbObjectId>& ids)
{
    return insertWithIds(hatch, index, ids, [&] {
        return hatch->insertLoopAt(index, loopType & ~KoDbHatch::kPolyline, edges, edgeTypes);
    });
}

namespace {

// Gives the plain functions below one shared null check, so each only has to name the member it
// forwards to.
template <typename Set>
Tarn::ErrorStatus onHatch(KoDbHatch* hatch, Set set)
{
    return hatch ? set(*hatch) : Tarn::eNullObjectPointer;
}

} // namespace

Tarn::ErrorStatus kodbSetPatternType(KoDbHatch* hatch, KoDbHatch::HatchPatternType type)
{
    return onHatch(hatch, [type](KoDbHatch& h) { return h.setPatternType(type); });
}

Tarn::ErrorStatus kodbSetPatternName(KoDbHatch* hatch, const char16_t* name)
{
    return onHatch(hatch, [name](KoDbHatch& h) { return h.setPatternName(name); });
}

Tarn::ErrorStatus kodbSetHatchSeedPoints(KoDbHatch* hatch, const KoGePoint2dArray& points)
{
    return onHatch(hatch, [&points](KoDbHatch& h) { return h.setHatchSeedPoints(points); });
}

Tarn::ErrorStatus kodbSetHatchPattern(KoDbHatch* hatch, const pd_pat* table, double angle)
{
    return onHatch(hatch, [table, angle](KoDbHatch& h) { return h.setHatchPattern(table, angle); });
}

Tarn::ErrorStatus kodbSetNumLoops(KoDbHatch* hatch, int count)
{
    return onHatch(hatch, [count](KoDbHatch& h) { return h.setNumLoops(count); });
}

// A loop traced from a seed point takes its seed point with it.
Tarn::ErrorStatus KoDbImpHatch::removeLoopAt2(int index)
{
    KoDbHatch& self = *hatch();
    self.assertWriteEnabled();
    // Seed points pair with derived loops by rank, not by loop index. With derived loops 0, 2 and
    // 3, removing loop 2 counts 2, and the seed point at position 1 goes with it. The count has to
    // be taken before the removal, while the loop's type can still be read.
    int picked = 0;
    if (associative && index >= 0)
        for (int i = 0; i <= index && i < static_cast<int>(loops.size()); ++i)
            if ((loops[static_cast<std::size_t>(i)].type() & KoDbHatch::kDerived) != 0)
                ++picked;
    const Tarn::ErrorStatus status = self.removeLoopAt(index);
    // The seed point goes only after the loop really has gone, and only if the list is long enough
    // to hold one at that rank.
    if (status == Tarn::eOk && associative && picked >= 1 && seedPoints.length() >= picked)
        seedPoints.removeAt(picked - 1);
    return status;
}

Tarn::ErrorStatus KoDbImpHatch::setAssocObjIdsAt(int index, const KoArray<KoDbObjectId>& ids)
{
    if (index < 0 || index >= static_cast<int>(loops.size()))
        return Tarn::eInvalidIndex;
    KoDbHatch& self = *hatch();
    self.assertWriteEnabled();
    // The ids are copied before anything changes: a copy short for want of memory is a failure, not a loop that
    // lost its boundary.
    KoArray<KoDbObjectId> copy(ids);
    if (copy.length() != ids.length())
        return Tarn::eOutOfMemory;
    // The old objects are released while the loop still names them, since the assignment below
    // replaces the list.
    if (associative)
        resetLoopReactors(loops[static_cast<std::size_t>(index)].ids, false);
    KoHatchBoundaryLoop& loop = loops[static_cast<std::size_t>(index)];
    loop.ids = std::move(copy);
    // The annotative flags depend on the ids, so they are worked out after the new ids are in
    // place and before the loop is handed to the data per scale.
    kodb::refreshAnnotativeFlags(loop);
    // The caller's list is used here because copy has been moved into the loop.
    if (associative)
        resetLoopReactors(ids, true);
    // The data take the loop's new type and, where they keep it, its geometry.
    forEachData([index, &loop](KoDbHatchScaleContextData& data) {
        // Data that hold fewer loops than this index have nothing to replace and are passed over.
        if (index < data.numLoops())
            (void)data.setLoopAt(index, loop);
    });
    return Tarn::eOk;
}

void KoDbImpHatch::resetLoopReactors(const KoArray<KoDbObjectId>& ids, bool add) const
{
    kodb::attachToBoundary(*hatch(), ids, add);
}

// Turns boundary objects into loops and appends the closed ones, each with the caller's type
// adjusted to what was found. For an associative hatch it also records the seed point and puts
// together the ids of each new loop.
Tarn::ErrorStatus KoDbImpHatch::appendLoop2(std::int32_t loopType, const KoArray<KoDbObjectId>& ids,
                                            const KoArray<KoDbObjectId>& further, int inheritFrom,
                                            const KoGePoint2d& seed, bool resetReactors, bool clearExternal)
{
    KoDbHatch& self = *hatch();
    self.assertWriteEnabled();
    std::vector<KoHatchBoundaryLoop> found;
    KoArray<KoDbObjectId> open;
    // With no ids neither branch runs, and this starting value makes the call return eOk without
    // adding a loop.
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    // Objects that close by themselves become loops at once, last id first. Open ones are put in
    // at the front, which restores their original order for the joint trace that follows.
    for (int i = ids.length() - 1; i >= 0; --i) {
        if (kodb::closesByItself(kodb::getGeomType(ids[i])))
            status = kodb::makeLoopsFromDbEntity(*this, ids[i], false, found);
        else
            open.insertAt(0, ids[i]);
    }
    if (!open.isEmpty())
        status = kodb::makeLoopsFromOpenDbEntities(*this, open, found);
    // Loops that memory ran out for are told; any other failure leaves the hatch as it was with eOk.
    if (status == Tarn::eOutOfMemory)
        return status;
    if (status != Tarn::eOk)
        return Tarn::eOk;
    for (KoHatchBoundaryLoop& loop : found) {
        // A loop that does not close is dropped without an error, and the others are still added.
        if (!isClosedLoop(loop))
            continue;
        // Text box takes precedence over derived: a text box loop in an associative hatch is not
        // marked kDerived, so it is not counted among the loops that pair with seed points.
        std::int32_t type = (loop.type() & KoDbHatch::kTextbox) != 0 ? (loopType | KoDbHatch::kTextbox)
                            : associative                            ? (loopType | KoDbHatch::kDerived)
                                                                     : loopType;
        if (clearExternal)
            type &= ~KoDbHatch::kExternal;
        // The polyline bit is taken from the traced loop, not from loopType, because it has to
        // describe the geometry actually found.
        loop.setType((type & ~KoDbHatch::kPolyline) | (loop.type() & KoDbHatch::kPolyline));
        loop.ids.setLogicalLength(0);
        (void)insertLoop(static_cast<int>(loops.size()), std::move(loop));
        if (!associative)
            continue;
        // The n-th derived loop pairs with the n-th seed point. If two derived loops exist and the
        // new one is derived too, the count is 3, the list is padded to 3 and seed lands at
        // position 2.
        int derived = 0;
        for (const KoHatchBoundaryLoop& each : loops)
            if ((each.type() & KoDbHatch::kDerived) != 0)
                ++derived;
        while (seedPoints.length() < derived)
            seedPoints.append(KoGePoint2d());
        if (derived > 0)
            seedPoints[derived - 1] = seed;
        KoArray<KoDbObjectId> inherited;
        if (inheritFrom >= 0 && inheritFrom < static_cast<int>(loops.size()))
            inherited = loops[static_cast<std::size_t>(inheritFrom)].ids;
        KoArray<KoDbObjectId> loopIds;
        // With resetReactors the hatch lets go of the inherited objects and the new loop does not
        // take their ids. Otherwise it takes them unless clearExternal is set. The further ids are
        // added in either case.
        if (resetReactors)
            resetLoopReactors(inherited, false);
        else if (!clearExternal)
            loopIds = inherited;
        for (int k = 0; k < further.length(); ++k)
            loopIds.append(further[k]);
        // Keeps the first occurrence of each id: inherited {a, b} with further {b, c} becomes {a,
        // b, c}.
        KoArray<KoDbObjectId> once;
        for (int k = 0; k < loopIds.length(); ++k)
            if (!once.contains(loopIds[k]))
                once.append(loopIds[k]);
        // The new loop was inserted at the end, so it is still the last one.
        loops.back().ids = once;
    }
    return Tarn::eOk;
}
