// The walk that a spatial filter gets from a block's spatial index: the choice between visiting the tree, only
// the entities without a box, or the whole block, and the walk over the tree's nodes.

#include <kodb/blocks/indexes/filter_stack.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/open.h>

#include "blocks/indexes/spatial_index_imp.h"

#include <algorithm>
#include <array>

namespace {

using kodb::indexes::QuantizedBox;
using kodb::indexes::TreeNode;

// Below this share of the block per split axis the tree is worth walking.
constexpr double kFullScanShare = 0.75;
// An overflow list this long makes any walk about as dear as the whole block.
constexpr std::size_t kLongOverflow = 1000;

} // namespace

class KoDbSpatialIndexIterator::Imp
{
public:
    const KoDbSpatialIndex* index = nullptr;
    const KoDbSpatialFilter* filter = nullptr;
    bool indexOpened = false;
    bool filterOpened = false;
    Mode mode = Mode::kNothing;

    // The tree walk: the nodes that meet the query, children before their parent, and the position in them.
    bool cursor = false;
    bool clipCursor = false;
    double coverage = 1.0;
    QuantizedBox keyBox;
    std::vector<const TreeNode*> nodes;
    std::size_t node = 0;
    std::size_t item = 0;
    // Where `seek` looks after the current node: the node visited before it.
    std::size_t saved = 0;

    // -1 while the overflow list is not being visited.
    std::int32_t overflowAt = -1;
    // What the walk uses of the index, held so that it stays while the index builds a new tree.
    std::shared_ptr<TreeNode> root;
    std::shared_ptr<kodb::indexes::TreeStore> store;
    bool counted = false;

    // The whole block, for a full scan.
    std::vector<KoDbObjectId> all;
    std::size_t allAt = 0;

    const KoDbImpSpatialIndex& tree() const { return *index->spatialImp(); }
    const std::vector<KoDbObjectId>& overflow() const { return tree().overflow; }

    bool enters(const TreeNode& candidate) const
    {
        // A node's reach holds every box placed at or below it, so a walk by it passes over nothing that meets.
        if (!candidate.reach.isValid() && candidate.items.empty())
            return false;
        const QuantizedBox& box = candidate.reach.isValid() ? candidate.reach : candidate.box;
        if (!clipCursor)
            return box.meets(keyBox);
        const auto& frame = tree().frame;
        const KoDbExtents drawn(
            KoGePoint3d(frame.lowestOf(0, box.min[0]), frame.lowestOf(1, box.min[1]), frame.lowestOf(2, box.min[2])),
            KoGePoint3d(frame.highestOf(0, box.max[0]), frame.highestOf(1, box.max[1]),
                        frame.highestOf(2, box.max[2])));
        return filter->clipVolumeIntersectsExtents(drawn);
    }

    void gather(const TreeNode& at)
    {
        if (!enters(at))
            return;
        if (at.stored >= 0 && store)
            kodb::indexes::loadNode(*store, const_cast<TreeNode&>(at));
        for (const auto& child : at.children)
            if (child)
                gather(*child);
        if (!at.items.empty())
            nodes.push_back(&at);
    }

    KoDbObjectId cursorId() const
    {
        if (!cursor || node >= nodes.size())
            return KoDbObjectId::kNull;
        return nodes[node]->items[item].second;
    }

    void advanceCursor()
    {
        if (!cursor || node >= nodes.size())
            return;
        if (++item < nodes[node]->items.size())
            return;
        saved = node;
        ++node;
        item = 0;
    }

    Tarn::ErrorStatus scanBlock()
    {
        all.clear();
        allAt = 0;
        KoDbBlockTableRecord* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, index->objectBeingIndexedId(), KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        KoDbBlockTableRecordIterator* walk = nullptr;
        const Tarn::ErrorStatus made = object->newIterator(walk, true, true);
        if (made == Tarn::eOk) {
            for (; !walk->done(); walk->step(true, true)) {
                KoDbObjectId id;
                if (walk->getEntityId(id) == Tarn::eOk)
                    all.push_back(id);
            }
            delete walk;
        }
        (void)object->close();
        return made;
    }

    bool nested = false;

    bool clipExtents(KoDbExtents& clip);
    /// How much of the tree a clip takes: the quantized volumes of the clip and of the root over the axes on which
    /// both have width, and the share of the root above which a full scan is cheaper.
    struct ClipShare
    {
        double queryVolume = 0.0;
        double rootVolume = 1.0;
        double threshold = 1.0;
        bool rootWide = false;
    };
    ClipShare measureClip(const KoDbExtents& clip);
    void startQuery(bool volume, double volumeCoverage, double share);
    void choose();
};

// The clip in the block's coordinates. The stack of the drawing keeps the box that the clips around the block
// leave; without one, the filter's bounds for its reference are carried into the block and kept there for the
// references the block holds. A filter in no reference stands for the clip of a reference one level up.
bool KoDbSpatialIndexIterator::Imp::clipExtents(KoDbExtents& clip)
{
    KoDbFilterStack* stack = regenFilterStack();
    const KoDbObjectId referenceId =
        filter->objectId().isNull() ? KoDbObjectId::kNull : kodb::indexes::findFilteringOwner(*filter);
    if (!referenceId.isNull()) {
        if (stack->clipBox()) {
            clip = *stack->clipBox();
            return clip.isValid();
        }
        KoDbBlockReference* reference = nullptr;
        if (kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead) == Tarn::eOk) {
            KoGeMatrix3d toBlock;
            KoDbExtents bounds;
            const bool made = reference && filter->queryBounds(bounds, reference) == Tarn::eOk &&
                              reference->blockTransform().inverse(toBlock) == Tarn::eOk;
            (void)reference->close();
            if (made) {
                clip = KoDbExtents();
                const KoGePoint3d low = bounds.minPoint(), high = bounds.maxPoint();
                for (const double x : {low.x, high.x})
                    for (const double y : {low.y, high.y})
                        for (const double z : {low.z, high.z})
                            clip.addPoint(toBlock * KoGePoint3d(x, y, z));
                stack->setClipBox(clip);
                return clip.isValid();
            }
        }
    } else if (stack->depth() > 0 && stack->clipBox()) {
        nested = true;
        clip = *stack->clipBox();
        return clip.isValid();
    }
    // Nothing around gives the clip: the filter's own bounds in the block.
    return filter->queryBounds(clip) == Tarn::eOk && clip.isValid();
}

// Quantizes the clip's box, clamped to the tree, into the key box, and measures its share of the root. A clip flat
// on two axes or more has no volume.
KoDbSpatialIndexIterator::Imp::ClipShare KoDbSpatialIndexIterator::Imp::measureClip(const KoDbExtents& clip)
{
    const KoDbImpSpatialIndex& imp = tree();
    ClipShare measured;
    const auto& frame = imp.frame;
    const KoGePoint3d low = clip.minPoint(), high = clip.maxPoint();
    const std::array<double, 3> lows{low.x, low.y, low.z}, highs{high.x, high.y, high.z};
    measured.queryVolume = 1.0;
    int flat = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const std::uint16_t rmin = imp.root->box.min[axis], rmax = imp.root->box.max[axis];
        const double from = std::max(lows[axis], frame.lowestOf(axis, rmin));
        const double to = std::min(highs[axis], frame.highestOf(axis, rmax));
        std::uint16_t qmin = rmin, qmax = rmax;
        if (from <= to) {
            qmin = frame.quantize(axis, from);
            qmax = frame.quantize(axis, to);
        }
        keyBox.min[axis] = qmin;
        keyBox.max[axis] = qmax;
        const double q = double(qmax) - double(qmin);
        const double r = double(rmax) - double(rmin);
        if (q == 0.0)
            ++flat;
        if (r >= 1.0 && q >= 1.0) {
            measured.queryVolume *= q;
            measured.rootVolume *= r;
            measured.threshold *= kFullScanShare;
        }
    }
    if (flat >= 2)
        measured.queryVolume = 0.0;
    measured.rootWide = imp.root->box.max[0] > imp.root->box.min[0];
    return measured;
}

namespace {

// The coverage of a walk by the clip's volume: the clip's two narrowest extents across the tree's widest.
double volumeCoverageOf(const kodb::indexes::QuantizedFrame& frame, const KoDbExtents& clip)
{
    std::array<double, 3> clipSize{}, rootSize{};
    const KoGePoint3d low = clip.minPoint(), high = clip.maxPoint();
    const std::array<double, 3> lows{low.x, low.y, low.z}, highs{high.x, high.y, high.z};
    for (int axis = 0; axis < 3; ++axis) {
        const double r0 = frame.lowestOf(axis, 0), r1 = frame.highestOf(axis, 0xFFFF);
        rootSize[axis] = r1 - r0;
        clipSize[axis] = std::max(0.0, std::min(highs[axis], r1) - std::max(lows[axis], r0));
    }
    std::sort(clipSize.begin(), clipSize.end());
    const double rootCube = rootSize[0] * rootSize[1] * rootSize[2];
    const double widest = *std::max_element(rootSize.begin(), rootSize.end());
    return rootCube > 0.0 ? std::min(1.0, clipSize[0] * clipSize[1] * widest / rootCube) : 1.0;
}

} // namespace

// A walk of the tree: its coverage, by the clip's volume where that is the tighter (or the camera has a
// perspective), else by the key box, an axis on which the query or the tree is flat counting as one unit wide.
void KoDbSpatialIndexIterator::Imp::startQuery(bool volume, double volumeCoverage, double share)
{
    const KoDbImpSpatialIndex& imp = tree();
    mode = Mode::kQuery;
    cursor = true;
    clipCursor = volume && (volumeCoverage < share || filter->hasPerspectiveCamera());
    if (clipCursor)
        coverage = volumeCoverage;
    else {
        coverage = 1.0;
        for (int axis = 0; axis < 3; ++axis) {
            const double q = std::max(1.0, double(keyBox.max[axis]) - double(keyBox.min[axis]));
            const double r = std::max(1.0, double(imp.root->box.max[axis]) - double(imp.root->box.min[axis]));
            coverage *= q / r;
        }
        coverage = std::min(coverage, 1.0);
    }
    root = imp.root;
    store = imp.store;
    gather(*root);
    // A tree from a file that names entities the drawing lacks no longer stands for the block: walk it all.
    if (store && store->damaged) {
        mode = Mode::kFullScan;
        cursor = clipCursor = false;
        nodes.clear();
        return;
    }
    counted = true;
    ++const_cast<KoDbImpSpatialIndex&>(imp).iteratorCount;
}

// The clip's box in the block, clamped to the tree, decides: a flat clip needs only the entities without a box, a
// clip that covers three quarters of every split axis the whole block, any other the tree.
void KoDbSpatialIndexIterator::Imp::choose()
{
    const KoDbImpSpatialIndex& imp = tree();
    const bool inverted = filter->isInverted();
    KoDbExtents clip;
    const bool bounded = clipExtents(clip);
    const ClipShare measured = imp.root && bounded ? measureClip(clip) : ClipShare{};
    const double share = measured.queryVolume / measured.rootVolume;

    KoGePoint3d from, to;
    KoGeVector3d up;
    KoGeVector2d field;
    const bool volume = !nested && imp.root && bounded && filter->getVolume(from, to, up, field) == Tarn::eOk;
    const double volumeCoverage = volume ? volumeCoverageOf(imp.frame, clip) : share;

    if (!kodb::indexes::spatialIndexSettings().neverScan && measured.rootWide && share >= measured.threshold &&
        (nested || volumeCoverage >= measured.threshold))
        mode = Mode::kFullScan;
    else if (inverted)
        mode = Mode::kFullScan;
    else if (measured.queryVolume == 0.0 || !measured.rootWide)
        mode = Mode::kOverflowOnly;
    else
        startQuery(volume, volumeCoverage, share);
}

KoDbSpatialIndexIterator::KoDbSpatialIndexIterator(const KoDbSpatialIndex* index, const KoDbSpatialFilter* filter)
    : mImp(std::make_unique<Imp>())
{
    mImp->index = index;
    mImp->filter = filter;
    if (!index || !filter)
        return;
    // Held open for read while the walk lives, so that the caller may close its own opening.
    KoDbObject* opened = nullptr;
    if (!index->objectId().isNull() && kodbOpenKoDbObject(opened, index->objectId(), KoDb::kForRead) == Tarn::eOk)
        mImp->indexOpened = true;
    if (!filter->objectId().isNull() && kodbOpenKoDbObject(opened, filter->objectId(), KoDb::kForRead) == Tarn::eOk)
        mImp->filterOpened = true;
    mImp->choose();
    if (mImp->mode == Mode::kFullScan && mImp->scanBlock() != Tarn::eOk)
        mImp->mode = Mode::kNothing;
}

KoDbSpatialIndexIterator::~KoDbSpatialIndexIterator()
{
    if (mImp->counted)
        --mImp->index->spatialImp()->iteratorCount;
    if (mImp->indexOpened)
        (void)const_cast<KoDbSpatialIndex*>(mImp->index)->close();
    if (mImp->filterOpened)
        (void)const_cast<KoDbSpatialFilter*>(mImp->filter)->close();
}

KoDbSpatialIndexIterator::Mode KoDbSpatialIndexIterator::mode() const
{
    return mImp->mode;
}

bool KoDbSpatialIndexIterator::testsClipVolume() const
{
    return mImp->clipCursor;
}

Tarn::ErrorStatus KoDbSpatialIndexIterator::start()
{
    Imp& imp = *mImp;
    imp.overflowAt = -1;
    const bool overflow = imp.index && !imp.overflow().empty();
    switch (imp.mode) {
    case Mode::kQuery:
        imp.node = imp.item = imp.saved = 0;
        if (overflow)
            imp.overflowAt = 0;
        return Tarn::eOk;
    case Mode::kFullScan: {
        const Tarn::ErrorStatus scanned = imp.scanBlock();
        if (scanned != Tarn::eOk)
            imp.mode = Mode::kNothing;
        return scanned;
    }
    case Mode::kOverflowOnly:
        if (overflow)
            imp.overflowAt = 0;
        return Tarn::eOk;
    case Mode::kNothing: break;
    }
    return Tarn::eOk;
}

KoDbObjectId KoDbSpatialIndexIterator::id() const
{
    const Imp& imp = *mImp;
    if (imp.overflowAt != -1)
        return imp.overflow()[static_cast<std::size_t>(imp.overflowAt)];
    if (imp.cursor)
        return imp.cursorId();
    if (imp.mode == Mode::kFullScan && imp.allAt < imp.all.size())
        return imp.all[imp.allAt];
    return KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbSpatialIndexIterator::next()
{
    Imp& imp = *mImp;
    if (imp.overflowAt != -1) {
        if (static_cast<std::size_t>(++imp.overflowAt) >= imp.overflow().size())
            imp.overflowAt = -1;
        return Tarn::eOk;
    }
    if (imp.cursor)
        imp.advanceCursor();
    else if (imp.mode == Mode::kFullScan && imp.allAt < imp.all.size())
        ++imp.allAt;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpatialIndexIterator::seek(KoDbObjectId id)
{
    Imp& imp = *mImp;
    if (imp.cursor && imp.overflowAt != -1) {
        for (std::int32_t at = imp.overflowAt; at >= 0; --at)
            if (imp.overflow()[static_cast<std::size_t>(at)] == id) {
                imp.overflowAt = at;
                return Tarn::eOk;
            }
        imp.overflowAt = -1;
        return Tarn::eKeyNotFound;
    }
    if (imp.cursor) {
        for (const std::size_t at : {imp.node, imp.saved}) {
            if (at >= imp.nodes.size())
                continue;
            const auto& items = imp.nodes[at]->items;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].second == id) {
                    imp.node = at;
                    imp.item = i;
                    return Tarn::eOk;
                }
        }
        return Tarn::eKeyNotFound;
    }
    // The walk over the whole block goes to the id when the block holds it, and answers eOk either way.
    if (imp.mode == Mode::kFullScan) {
        const auto found = std::find(imp.all.begin(), imp.all.end(), id);
        if (found != imp.all.end())
            imp.allAt = static_cast<std::size_t>(found - imp.all.begin());
        return Tarn::eOk;
    }
    return Tarn::eKeyNotFound;
}

double KoDbSpatialIndexIterator::estimatedHitFraction() const
{
    const Imp& imp = *mImp;
    const bool shortOverflow = !imp.index || imp.overflow().size() < kLongOverflow;
    if (shortOverflow && imp.cursor)
        return imp.coverage > 0.25 ? 1.0 : imp.coverage;
    if (shortOverflow && imp.mode != Mode::kFullScan)
        return 0.1;
    return 1.0;
}

Tarn::ErrorStatus KoDbSpatialIndexIterator::accepts(KoDbObjectId, bool& accepted) const
{
    accepted = true;
    return Tarn::eOk;
}
