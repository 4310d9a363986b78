// The spatial index: entity extents in a tree of quantized boxes, and the walk of a query through it.

#include <kodb/blocks/indexes/index_update.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/indexes/index_rebuild.h"
#include "blocks/indexes/spatial_index_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"

#include <algorithm>
#include <cmath>

// Places the entities of a block in a tree of 16-bit boxes so that a query over a volume reaches
// few of them, and keeps that tree current, stored and audited. A full rebuild measures the
// entities first, fixes a frame over their extents, then inserts each box from the root down.
// Entities without a usable box go to an overflow list, whose ids a query returns ahead of the
// tree's. A tree read from a file stays as bytes in a store until a walk loads its nodes. An
// incremental update sorts changed ids into kept, dropped and reinserted, and falls back to the
// full rebuild when the tree cannot take them.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbIndex, KoDbObject, .drawingVersion = KoDb::kZsfR13, .ztxName = u"INDEX",
                            .appName = u"Plexibase Classes")
KORX_NO_CONS_DEFINE_MEMBERS(KoDbFilter, KoDbObject, .drawingVersion = KoDb::kZsfR13, .ztxName = u"FILTER",
                            .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbSpatialIndex, KoDbIndex, .drawingVersion = KoDb::kZsfR13, .ztxName = u"SPATIAL_INDEX",
                         .appName = u"Plexibase Classes")

namespace kodb::indexes {
namespace {

// The largest 32-bit value, 2^32 - 1. A coordinate is scaled to the full 32-bit range and then cut
// to its upper 16 bits, so this is both the numerator of the scale and the upper clamp in
// quantize.
constexpr double kFullRange = 4294967295.0;

} // namespace

// Thread rule: the host sets them at start-up, while no other thread uses the library; any thread reads them.
SpatialIndexSettings& spatialIndexSettings()
{
    // Built on the first call and shared from then on. The tree code reads the values afresh at
    // each insert, so a tree that already stands goes on growing under whatever depths and
    // capacities are set at that moment.
    static SpatialIndexSettings settings;
    return settings;
}

// Maps the low corner of the extents to 0 and the high corner to the top of the 32-bit range, each
// axis with a scale of its own.
QuantizedFrame QuantizedFrame::spanning(const KoDbExtents& extents)
{
    QuantizedFrame frame;
    const KoGePoint3d low = extents.minPoint();
    const KoGePoint3d high = extents.maxPoint();
    const double lows[3] = {low.x, low.y, low.z};
    const double highs[3] = {high.x, high.y, high.z};
    for (int axis = 0; axis < 3; ++axis) {
        frame.origin[axis] = lows[axis];
        const double span = highs[axis] - lows[axis];
        // An extent of 0 to 100 gets 4294967295 / 100, about 42949673 steps per unit. A flat axis
        // would divide by zero, so it gets a fixed scale: a value on the plane still gives 0, and
        // a value one unit above it runs into the upper clamp.
        frame.scale[axis] = std::fabs(span) <= 1e-10 ? 1e10 : kFullRange / span;
    }
    return frame;
}

// Turns a coordinate into one of 65536 cells along the axis. With a frame from 0 to 100, the value
// 25 scales to 1073741823 and, shifted by 16 bits, gives cell 16383.
std::uint16_t QuantizedFrame::quantize(int axis, double value) const
{
    double t = (value - origin[axis]) * scale[axis];
    // Written as a negated comparison so that NaN lands here too and becomes 0; a plain t < 0.0
    // would let it through to the integer cast.
    if (!(t >= 0.0))
        t = 0.0;
    // Casting a double that does not fit into 32 bits is undefined, so values past the frame are
    // pulled back to the last cell, 65535.
    if (t > kFullRange)
        t = kFullRange;
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(t) >> 16);
}

// Boxes compare only with boxes made in the same frame. What lies outside the frame is flattened
// onto its edge cells, so two boxes that are apart out there can still meet in cells.
QuantizedBox QuantizedBox::of(const QuantizedFrame& frame, const KoDbExtents& extents)
{
    QuantizedBox box;
    const KoGePoint3d low = extents.minPoint();
    const KoGePoint3d high = extents.maxPoint();
    const double lows[3] = {low.x, low.y, low.z};
    const double highs[3] = {high.x, high.y, high.z};
    for (int axis = 0; axis < 3; ++axis) {
        box.min[axis] = frame.quantize(axis, lows[axis]);
        box.max[axis] = frame.quantize(axis, highs[axis]);
    }
    return box;
}

// Boxes that share just one cell along an axis still meet. Since a cell has some width, a hit here
// means the real extents may overlap, not that they do.
bool QuantizedBox::meets(const QuantizedBox& other) const
{
    for (int axis = 0; axis < 3; ++axis)
        if (max[axis] < other.min[axis] || other.max[axis] < min[axis])
            return false;
    return true;
}

void QuantizedBox::unite(const QuantizedBox& other)
{
    for (int axis = 0; axis < 3; ++axis) {
        min[axis] = std::min(min[axis], other.min[axis]);
        max[axis] = std::max(max[axis], other.max[axis]);
    }
}

// Picks the child cell for a box. Bits 0 to 2 say upper half along x, y and z; 8 marks a loose
// cell, for a box that crosses a middle; 16, 32 or 48 says that x, y or z is not halved at all.
// 255 means no child takes the box and it has to stay in the node.
std::uint32_t childCode(const QuantizedBox& node, const QuantizedBox& box)
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const std::uint32_t bit = 1u << axis;
        // The sum is taken in 32 bits because two 16-bit values near the top would not fit in 16.
        // For the root it is (0 + 65535) / 2 = 32767, and a cell equal to the middle belongs to
        // the lower half.
        const std::uint32_t mid = (std::uint32_t{node.min[axis]} + node.max[axis]) / 2;
        if (box.min[axis] > mid)
            low |= bit;
        if (box.max[axis] > mid)
            high |= bit;
        if ((low & bit) != (high & bit)) {
            // A crossing box may stick out past the middle by a sixteenth of the node. In the root
            // that is 4095 cells: x from 10000 to 36000 ends before 36862 and counts as lower
            // half, while x from 30000 to 40000 starts within 4095 of the middle and counts as
            // upper half.
            const std::uint32_t tolerance = (std::uint32_t{node.max[axis]} - node.min[axis]) / 16;
            if (box.min[axis] + tolerance < mid) {
                if (box.max[axis] <= mid + tolerance)
                    high &= ~bit;
            } else {
                // The box starts close to the middle, so it goes with the upper half. The bit is
                // already set in high, which makes both codes agree along this axis.
                low |= bit;
            }
            // Set in both codes, so that the loose mark by itself does not make them differ below.
            low |= 8;
            high |= 8;
        }
    }
    // Both ends chose the same half along every axis, so one cell holds the box, loose or not; the
    // code is 0 to 15.
    if (low == high)
        return low;
    // What is left are the axes that the box spans too widely to be given to one half. One such
    // axis can be left whole: x from 10000 to 60000 in the root, low in y and z, gives 8 | 16 =
    // 24. With two or three of them the code stays 255.
    const std::uint32_t differ = (low ^ high) & 7;
    std::uint32_t code = 255;
    if (differ == 1)
        code = (low & ~1u) | 16;
    else if (differ == 2)
        code = (low & ~2u) | 32;
    else if (differ == 4)
        code = (low & ~4u) | 48;
    return code > 63 ? 255 : code;
}

// The root counts as depth 1. The depth is not stored in the node, so it costs a walk up the
// parents, and the parent links have to be right before it is called.
std::int32_t depthOf(const TreeNode& node)
{
    std::int32_t depth = 1;
    for (const TreeNode* at = node.parent; at; at = at->parent)
        ++depth;
    return depth;
}

// Finds a child that can take the code, even when its own code differs. The children are kept in
// ascending order of code, so the tightest fit is met first: a plain half before a loose one, and
// that before one with a whole axis.
TreeNode* findChild(TreeNode& node, std::uint32_t code)
{
    for (const auto& child : node.children) {
        // A loose cell also serves a box that fits the plain half, so child 8 answers for code 0.
        // The reverse does not hold: a box of code 8 may stick out of plain child 0.
        const std::uint32_t own = child->code;
        if (own == code || (own & ~8u) == code)
            return child.get();
        // The axis that the child leaves whole, counted from 1. Its half does not matter there, so
        // its bit is cleared before comparing: child 24 keeps x whole and takes code 9, since 9
        // without bit 0 is 8, the same as 24 & 15.
        const std::uint32_t kept = (own >> 4) & 3;
        if (kept != 0 && code < 16 && (own & 15) == (code & ~(1u << (kept - 1))))
            return child.get();
    }
    return nullptr;
}

// Keeps the children sorted by code and without duplicates; asking for a code that exists gives
// the child already there. The nodes are held by pointer, so a reference to one outlives later
// insertions beside it.
TreeNode& addChild(TreeNode& node, std::uint8_t code)
{
    auto at = node.children.begin();
    while (at != node.children.end() && (*at)->code < code)
        ++at;
    if (at != node.children.end() && (*at)->code == code)
        return **at;
    auto child = std::make_unique<TreeNode>();
    child->parent = &node;
    child->code = code;
    child->box = childBox(node.box, code);
    // The depth is computed from the parent because the child is not yet linked into the list. The
    // figure is just room set aside; the limit that causes a split is worked out in insert.
    child->items.reserve(static_cast<std::size_t>(cellCapacity(depthOf(node) + 1)));
    return **node.children.insert(at, std::move(child));
}

// Gives an empty tree a first shape of 21 nodes: the root over the full grid, four loose quarters
// and four more in each of them. The root is shared so that a walk can go on holding it after the
// index has moved to another tree.
std::shared_ptr<TreeNode> initialTree()
{
    auto root = std::make_shared<TreeNode>();
    root->box.min = {0, 0, 0};
    root->box.max = {0xFFFF, 0xFFFF, 0xFFFF};
    // Codes 8 to 11 are the loose cells of the four x and y quarters, with the bit for upper z
    // clear. A flat drawing has z cell 0 throughout, so its boxes find these cells; cells higher
    // up in z are made when a box needs them.
    for (std::uint8_t quarter = 8; quarter <= 11; ++quarter) {
        TreeNode& child = addChild(*root, quarter);
        for (std::uint8_t below = 8; below <= 11; ++below)
            (void)addChild(child, below);
    }
    return root;
}

// Decides how much room a new node sets aside for ids, by depth: little near the top, where ids
// are passed on downwards, and most at the depth where nodes stop splitting and lists grow long.
std::int32_t cellCapacity(std::int32_t depth)
{
    const SpatialIndexSettings& settings = spatialIndexSettings();
    if (depth < settings.minimumDepth)
        return 10;
    return depth < settings.noSplitDepth ? 40 : 64;
}

// A mark is 0 when idle and 1 while a rebuild holds it. Taking it a second time fails instead of
// waiting, so a rebuild that is entered again from within itself gets an error.
Tarn::ErrorStatus markBusy(std::uint32_t& mark)
{
    if (mark != 0)
        return Tarn::eInvalidInput;
    mark = 1;
    return Tarn::eOk;
}

Tarn::ErrorStatus markIdle(std::uint32_t& mark)
{
    if (mark != 1)
        return Tarn::eInvalidInput;
    mark = 0;
    return Tarn::eOk;
}

namespace {

// The id goes into the node's own list; the node and all above it reach the box now.
void place(TreeNode& node, const QuantizedBox& box, KoDbObjectId id)
{
    node.items.emplace_back(box, id);
    // Queries prune by reach, not by the cell's box, so every ancestor must cover the new box; if
    // one were missed, a query would pass over the whole branch and lose the id.
    for (TreeNode* at = &node; at; at = at->parent)
        at->reach.unite(box);
}

bool sameBox(const QuantizedBox& a, const QuantizedBox& b)
{
    return a.min == b.min && a.max == b.max;
}

// The loose child of the code, made when there is none. A cell too small to halve any more gives none: the box then
// stays in the node.
TreeNode* looseChild(TreeNode& node, std::uint32_t code)
{
    // Asked with the code as it came, so a plain cell that already exists is used before a loose
    // one is made.
    if (TreeNode* found = findChild(node, code))
        return found;
    const auto loose = static_cast<std::uint8_t>(code | 8);
    // Halving a cell that cannot get smaller gives the same box back. Without this stop the
    // descent would open children of the same size for ever.
    if (sameBox(childBox(node.box, loose), node.box))
        return nullptr;
    return &addChild(node, loose);
}

// A full leaf above the depth where splitting stops hands its ids two levels down, making loose cells as they are
// needed; an id that fits no cell at a level stays there.
Tarn::ErrorStatus split(TreeNode& leaf, KoDbObjectId id, const QuantizedBox& box, const KeyBoxOf& keyBoxOf)
{
    // The leaf is emptied before its ids are placed again, so an error on the way leaves ids out
    // of the tree. Whoever gets the error has to drop the tree, as rebuildFrom and rebuildModified
    // do.
    std::vector<std::pair<QuantizedBox, KoDbObjectId>> pending;
    pending.swap(leaf.items);
    pending.emplace_back(box, id);
    const bool measure = leaf.boxesFromStore;
    leaf.boxesFromStore = false;
    // Sorting by handle makes the cells come out the same whatever the order in which the ids
    // reached this leaf.
    std::sort(pending.begin(), pending.end(),
              [](const auto& a, const auto& b) { return a.second.handle().value() < b.second.handle().value(); });
    leaf.items.reserve(pending.size() / 2);
    for (auto& [key, item] : pending) {
        // Boxes that came from a stored tree are measured again from the entities before they
        // decide a cell. The new id is left out of this, because its box was just handed in.
        if (measure && item != id) {
            const Tarn::ErrorStatus measured = keyBoxOf(item, key);
            if (measured != Tarn::eOk)
                return measured;
        }
        TreeNode* at = &leaf;
        bool placed = false;
        // Each pass goes down one level. The id stops where no child takes it; otherwise the loop
        // ends with at two levels below the old leaf.
        for (int level = 0; level < 2 && !placed; ++level) {
            const std::uint32_t code = childCode(at->box, key);
            TreeNode* next = code == 255 ? nullptr : looseChild(*at, code);
            if (!next) {
                place(*at, key, item);
                placed = true;
            } else
                at = next;
        }
        if (!placed) {
            // Going through insert lets the cell two levels down split in its turn when it is
            // full. The depth grows with each round, so this ends at noSplitDepth at the latest.
            const Tarn::ErrorStatus status = insert(*at, item, key, keyBoxOf);
            if (status != Tarn::eOk)
                return status;
        }
    }
    return Tarn::eOk;
}

} // namespace

// Puts one id into the subtree: down through the cells that fit, into a leaf while it has room,
// and otherwise by splitting that leaf or, deep down, by opening a single cell. An id that no
// child can take stays where it is, however many the node already holds.
Tarn::ErrorStatus insert(TreeNode& node, KoDbObjectId id, const QuantizedBox& box, const KeyBoxOf& keyBoxOf)
{
    const SpatialIndexSettings& settings = spatialIndexSettings();
    const std::int32_t depth = depthOf(node);
    const std::uint32_t code = childCode(node.box, box);
    if (code == 255) {
        place(node, box, id);
        return Tarn::eOk;
    }
    // A node that has children, or lies above the minimum depth, passes ids on and does not
    // collect them; the capacity further down is for leaves.
    if (!node.children.empty() || depth < settings.minimumDepth) {
        TreeNode* at = looseChild(node, code);
        if (!at) {
            place(node, box, id);
            return Tarn::eOk;
        }
        for (;;) {
            const std::uint32_t below = childCode(at->box, box);
            if (below == 255) {
                place(*at, box, id);
                return Tarn::eOk;
            }
            TreeNode* next = findChild(*at, below);
            // No cell is made in this loop. The recursive call applies the rules for capacity and
            // depth to the node where the existing cells end.
            if (!next)
                return insert(*at, id, box, keyBoxOf);
            at = next;
        }
    }
    // The limit grows with depth, by 2 for each level: a leaf at depth 5 takes ten ids more than
    // leafCapacity. Splitting gains less the smaller the cells get.
    const std::size_t capacity = static_cast<std::size_t>(settings.leafCapacity + 2 * depth);
    if (node.items.size() + 1 <= capacity) {
        place(node, box, id);
        return Tarn::eOk;
    }
    if (depth >= settings.noSplitDepth) {
        // Only a box that lies wholly in one half along every axis opens a cell of its own down here.
        if (code <= 7 && !sameBox(childBox(node.box, static_cast<std::uint8_t>(code)), node.box))
            return insert(addChild(node, static_cast<std::uint8_t>(code)), id, box, keyBoxOf);
        place(node, box, id);
        return Tarn::eOk;
    }
    return split(node, id, box, keyBoxOf);
}

namespace {

// Gathers the stored pairs whose boxes meet the query. The test is in cells alone, so the caller
// gets candidates and has to ask the entities itself if it needs an exact answer.
void collectFrom(const KoDbImpSpatialIndex& index, const TreeNode& node, const QuantizedBox& query, Candidates& found)
{
    // Must come before items and children are read, as a node from a file may still be empty in
    // memory. Loading fills the node without changing what the tree means, hence the cast from
    // const.
    index.load(const_cast<TreeNode&>(node));
    for (const auto& item : node.items)
        if (item.first.meets(query))
            found.push_back(item);
    // The reach is tested and not the cell's box, because an id in a loose cell can stick out of
    // that box.
    for (const auto& child : node.children)
        if (child && child->reach.meets(query))
            collectFrom(index, *child, query, found);
}

} // namespace
} // namespace kodb::indexes

namespace {

// Shared faces count as contained, so equal extents contain each other.
bool contains(const KoDbExtents& outer, const KoDbExtents& inner)
{
    const KoGePoint3d a0 = outer.minPoint(), a1 = outer.maxPoint(), b0 = inner.minPoint(), b1 = inner.maxPoint();
    return a0.x <= b0.x && a0.y <= b0.y && a0.z <= b0.z && b1.x <= a1.x && b1.y <= a1.y && b1.z <= a1.z;
}

// The box by which the index places an entity. A reference to an external drawing has none the index can trust:
// what it shows depends on the other drawing; nor has a reference to a block that the walk of referencing blocks
// marked.
Tarn::ErrorStatus indexExtents(const KoDbEntity* entity, KoDbExtents& box)
{
    if (const auto* reference = KoDbBlockReference::cast(entity)) {
        KoDbBlockTableRecord* block = nullptr;
        // When the block cannot be opened, the reference is measured like any other entity. The
        // block is closed before the function returns, on the refusing path too.
        if (kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
            const bool refused = block->isFromExternalReference() ||
                                 block->blockImp()->hasStateFlag(KoDbImpBlockTableRecord::kReachesExternalDrawing);
            (void)block->close();
            if (refused)
                return Tarn::eInvalidExtents;
        }
    }
    // The status of the measurement is passed on unchanged, because rebuildFrom treats
    // eNullExtents differently from the other failures.
    const Tarn::ErrorStatus measured = entity->getGeomExtents(box);
    if (measured != Tarn::eOk)
        return measured;
    return box.isValid() ? Tarn::eOk : Tarn::eInvalidExtents;
}

} // namespace

// Begins an empty tree over a fixed grid. Boxes inserted later are clamped to this grid, so it has
// to cover the entities beforehand. The overflow list is left alone; rebuildFrom calls clear first
// for that.
void KoDbImpSpatialIndex::startTree(const KoDbExtents& grid)
{
    span = grid;
    frame = kodb::indexes::QuantizedFrame::spanning(grid);
    store.reset();
    root = kodb::indexes::initialTree();
    extents = KoDbExtents();
    count = 0;
}

// Measures an entity anew in the present frame. split calls it for ids whose boxes came from a
// stored tree, so an insert can open other entities than the one being added.
Tarn::ErrorStatus KoDbImpSpatialIndex::keyBoxOf(KoDbObjectId id, kodb::indexes::QuantizedBox& box) const
{
    KoDbEntity* entity = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbEntity(entity, id, KoDb::kForRead, true);
    if (status != Tarn::eOk)
        return status;
    KoDbExtents measured;
    status = indexExtents(entity, measured);
    (void)entity->close();
    if (status != Tarn::eOk)
        return status;
    box = kodb::indexes::QuantizedBox::of(frame, measured);
    return box.isValid() ? Tarn::eOk : Tarn::eInvalidExtents;
}

// Adds one entity and keeps extents and count in step with the tree; both change only after the
// tree has taken the id, so a failed insert is not counted.
Tarn::ErrorStatus KoDbImpSpatialIndex::insert(const KoDbExtents& box, KoDbObjectId id)
{
    // Without a tree the call succeeds but records nothing, and count stays as it is.
    if (!root)
        return Tarn::eOk;
    const kodb::indexes::QuantizedBox key = kodb::indexes::QuantizedBox::of(frame, box);
    if (!key.isValid())
        return Tarn::eInvalidExtents;
    const Tarn::ErrorStatus status =
        kodb::indexes::insert(*root, id, key, [this](KoDbObjectId item, kodb::indexes::QuantizedBox& measured) {
            return keyBoxOf(item, measured);
        });
    if (status != Tarn::eOk)
        return status;
    // The real extents are added, not the cells, so coveredFraction later compares against
    // unrounded limits.
    extents.addExt(box);
    ++count;
    return Tarn::eOk;
}

// Drops the tree, the stored bytes, the overflow ids and the frame together, because none of them
// means anything without the others. The busy mark and the number of live iterators stay, as a
// rebuild calls this while it holds the mark.
void KoDbImpSpatialIndex::clear()
{
    root.reset();
    store.reset();
    overflow.clear();
    count = 0;
    extents = KoDbExtents();
    span = KoDbExtents();
    frame = kodb::indexes::QuantizedFrame();
}

// The quick variant: overflow ids and candidates by cells, without opening an entity. Ids whose
// extents lie just outside the volume can be among them; find sorts those out.
void KoDbImpSpatialIndex::collect(const kodb::indexes::QuantizedBox& query, std::vector<KoDbObjectId>& found) const
{
    found.insert(found.end(), overflow.begin(), overflow.end());
    kodb::indexes::Candidates candidates;
    if (root)
        kodb::indexes::collectFrom(*this, *root, query, candidates);
    for (const auto& candidate : candidates)
        found.push_back(candidate.second);
}

namespace {

bool extentsMeet(const KoDbExtents& a, const KoDbExtents& b)
{
    const KoGePoint3d a0 = a.minPoint(), a1 = a.maxPoint(), b0 = b.minPoint(), b1 = b.maxPoint();
    return a0.x <= b1.x && b0.x <= a1.x && a0.y <= b1.y && b0.y <= a1.y && a0.z <= b1.z && b0.z <= a1.z;
}

} // namespace

std::vector<KoDbObjectId> KoDbImpSpatialIndex::find(const KoDbExtents& volume) const
{
    // Overflow entities have no box to test, so they are part of every answer, even when the
    // volume is invalid or there is no tree.
    std::vector<KoDbObjectId> found = overflow;
    if (!root || !volume.isValid() || !extents.isValid())
        return found;
    kodb::indexes::Candidates candidates;
    kodb::indexes::collectFrom(*this, *root, kodb::indexes::QuantizedBox::of(frame, volume), candidates);
    // In the order of the stubs, the order in which the entities were made, so that the entities that must be
    // asked are reached going through memory once.
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.second.stub() < b.second.stub(); });
    const KoGePoint3d low = volume.minPoint();
    const KoGePoint3d high = volume.maxPoint();
    const double lows[3] = {low.x, low.y, low.z};
    const double highs[3] = {high.x, high.y, high.z};
    for (const auto& [box, id] : candidates) {
        bool inside = true;
        // When the cells of the box, turned back into coordinates, lie wholly inside the volume,
        // the entity does too and need not be opened. Opening is left for boxes at the edge of the
        // volume.
        for (int axis = 0; axis < 3 && inside; ++axis)
            inside = frame.lowestOf(axis, box.min[axis]) >= lows[axis] &&
                     frame.highestOf(axis, box.max[axis]) <= highs[axis];
        if (!inside) {
            KoDbEntity* entity = nullptr;
            // A candidate that cannot be opened or measured at this point is left out of the
            // result.
            if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            KoDbExtents own;
            inside = entity->getGeomExtents(own) == Tarn::eOk && extentsMeet(own, volume);
            (void)entity->close();
        }
        if (inside)
            found.push_back(id);
    }
    return found;
}

namespace {

// The walk of one query: the ids found, in the order of the tree.
class SpatialIndexIterator : public KoDbFilteredBlockIterator
{
public:
    SpatialIndexIterator(std::vector<KoDbObjectId> ids, double fraction) : mIds(std::move(ids)), mFraction(fraction) {}
    Tarn::ErrorStatus start() override
    {
        mAt = 0;
        return Tarn::eOk;
    }
    // Past the end this gives the null id, which is how a caller sees that the walk is over; next
    // stays at the end however often it is called.
    KoDbObjectId id() const override { return mAt < mIds.size() ? mIds[mAt] : KoDbObjectId::kNull; }
    Tarn::ErrorStatus next() override
    {
        if (mAt < mIds.size())
            ++mAt;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus seek(KoDbObjectId id) override
    {
        // A linear search through the ids. When the id is not found, the walk stays at its present
        // place.
        const auto found = std::find(mIds.begin(), mIds.end(), id);
        if (found == mIds.end())
            return Tarn::eKeyNotFound;
        mAt = static_cast<std::size_t>(found - mIds.begin());
        return Tarn::eOk;
    }
    double estimatedHitFraction() const override { return mFraction; }
    Tarn::ErrorStatus accepts(KoDbObjectId, bool& accepted) const override
    {
        // Accepts whatever id it is given; the choice was made when the list was built.
        accepted = true;
        return Tarn::eOk;
    }

private:
    std::vector<KoDbObjectId> mIds;
    std::size_t mAt = 0;
    double mFraction;
};

// The share of the indexed extents that a volume covers, capped at the point where a walk of the block costs
// less.
double coveredFraction(const KoDbExtents& indexed, const KoDbExtents& query)
{
    // Multiplies the covered share along each axis. Over a flat area of 100 by 100, a query of 50
    // by 40 gives 0.5 * 0.4 = 0.2, which is returned as it is, while 60 by 50 gives 0.3, which
    // passes the cap and is returned as 1.0.
    constexpr double kCap = 0.25;
    double fraction = 1.0;
    const KoGePoint3d a0 = indexed.minPoint(), a1 = indexed.maxPoint();
    const KoGePoint3d b0 = query.minPoint(), b1 = query.maxPoint();
    const double lows[3][2] = {{a0.x, b0.x}, {a0.y, b0.y}, {a0.z, b0.z}};
    const double highs[3][2] = {{a1.x, b1.x}, {a1.y, b1.y}, {a1.z, b1.z}};
    for (int axis = 0; axis < 3; ++axis) {
        const double span = highs[axis][0] - lows[axis][0];
        // A flat axis has no share to measure and would divide by about zero, so a plane drawing
        // is judged by x and y alone.
        if (span <= 1e-10)
            continue;
        // Negative when the two ranges are apart; the clamp then turns the share into 0, and the
        // whole product with it.
        const double inside = std::min(highs[axis][0], highs[axis][1]) - std::max(lows[axis][0], lows[axis][1]);
        fraction *= std::clamp(inside / span, 0.0, 1.0);
    }
    return fraction > kCap ? 1.0 : fraction;
}

} // namespace

KoDbFilteredBlockIterator::~KoDbFilteredBlockIterator() = default;

KoDbIndex::KoDbIndex() = default;
KoDbIndex::~KoDbIndex() = default;

// The index lies in the "TARN_INDEX" dictionary of the record's extension dictionary: two owners up.
KoDbObjectId KoDbIndex::objectBeingIndexedId() const
{
    // The first id is the dictionary that holds the index. The first step gives its owner, the
    // extension dictionary, and the second step that one's owner, the record. An owner missing on
    // the way ends the loop with a null id.
    KoDbObjectId id = ownerId();
    for (int step = 0; step < 2 && !id.isNull(); ++step) {
        KoDbObject* owner = nullptr;
        if (kodbOpenKoDbObject(owner, id, KoDb::kForRead, true) != Tarn::eOk)
            return KoDbObjectId::kNull;
        id = owner->ownerId();
        (void)owner->close();
    }
    return id;
}

// The frame around every full rebuild: find the record, open it for reading, let the caller's
// function build, and close it again whatever came of it. Flag and stamp change on success alone,
// so a failed build leaves the index marked as it was.
Tarn::ErrorStatus
kodb::rebuildFromIndexedRecord(KoDbIndex& index,
                               const std::function<Tarn::ErrorStatus(const KoDbBlockTableRecord&)>& build)
{
    const KoDbObjectId recordId = index.objectBeingIndexedId();
    if (recordId.isNull())
        return Tarn::eWrongObjectType;
    KoDbBlockTableRecord* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, recordId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus built = build(*object);
    (void)object->close();
    if (built == Tarn::eOk) {
        index.setNeedsFullRebuild(false);
        KoDbDate now(KoDbDate::kInitUniversalTime);
        // The stamp takes the database's own update time, because isUptoDate compares the two for
        // equality; the clock's time would not match. The clock serves an index that is in no
        // database.
        if (const KoDbDatabase* db = index.database())
            now = db->tduupdate();
        index.setLastUpdatedAtU(now);
    }
    return built;
}

// The base's operations that every kind of index or filter must give for itself.

KoDbFilteredBlockIterator* KoDbIndex::newIterator(const KoDbFilter*) const
{
    KODB_FATAL(u"newIterator() method invoked on KoDbIndex base class");
}

Tarn::ErrorStatus KoDbIndex::rebuildFull()
{
    KODB_FATAL(u"rebuildFull() method invoked on KoDbIndex base class");
}

Tarn::ErrorStatus KoDbIndex::rebuildModified(KoDbBlockChangeIterator&)
{
    KODB_FATAL(u"rebuildModified() method invoked on KoDbIndex base class");
}

KoRxClass* KoDbFilter::indexClass() const
{
    KODB_FATAL(u"indexClass() method invoked on KoDbFilter base class");
}

KoDbDate KoDbIndex::lastUpdatedAt() const
{
    KoDbDate local = mUpdatedAt;
    // A default date means that no stamp was ever set. It is returned unconverted, so that callers
    // can still recognise it.
    if (!(local == KoDbDate()))
        local.universalToLocal();
    return local;
}

void KoDbIndex::setLastUpdatedAtU(const KoDbDate& date)
{
    assertWriteEnabled();
    mUpdatedAt = date;
}

void KoDbIndex::setLastUpdatedAt(const KoDbDate& localDate)
{
    // Stamps are held in universal time, so the local date is converted on a copy before it is
    // stored.
    KoDbDate universal = localDate;
    universal.localToUniversal();
    setLastUpdatedAtU(universal);
}

void KoDbIndex::setNeedsFullRebuild(bool needed)
{
    assertWriteEnabled();
    mNeedsFullRebuild = needed;
}

// The stamp says that the last update reached the index; an entity of the record changed since then (its stub
// carries the change mark until the next update) means that the index may miss it.
bool KoDbIndex::isUptoDate() const
{
    const KoDbDatabase* db = database();
    // The cheap tests come first: without a stamp, or with one from another update, there is no
    // need to open the record and walk its entities.
    if (!db || mUpdatedAt == KoDbDate() || !(mUpdatedAt == db->tduupdate()))
        return false;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, objectBeingIndexedId(), KoDb::kForRead, KoDbBlockTableRecord::desc()) != Tarn::eOk)
        return false;
    bool current = true;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (static_cast<KoDbBlockTableRecord*>(object)->newIterator(walk, true, false) == Tarn::eOk) {
        // One changed entity settles the answer, so the walk stops there. A walk that cannot be
        // made counts as out of date, which costs a rebuild but does not hide a change.
        for (; current && !walk->done(); walk->step(true, false)) {
            KoDbObjectId id;
            if (walk->getEntityId(id) == Tarn::eOk && id.stub()->forwarded() &&
                id.stub()->forwarded()->hasFlag(KoDbStub::kTouched))
                current = false;
        }
        delete walk;
    } else
        current = false;
    (void)object->close();
    return current;
}

namespace {

// Files older than the 2000 format kept the stamp in local time.
bool keepsLocalStamp(KoDbZsfFiler* filer)
{
    // Copies and undo keep universal time whatever their version; the local form belongs to files.
    if (!filer->isFileFiler())
        return false;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    return filer->zsfVersion(version, maintenance) == Tarn::eOk && version < KoDb::kZsf2000;
}

} // namespace

Tarn::ErrorStatus KoDbIndex::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Converted on a copy, so that writing to an older format leaves the member in universal time.
    KoDbDate stamp = mUpdatedAt;
    if (keepsLocalStamp(filer))
        stamp.universalToLocal();
    return stamp.zsfOut(filer);
}

// An index is trusted as it stands only when it comes from a file of the present format; anything else, and an
// index copied or restored by undo, is built again at the next update.
Tarn::ErrorStatus KoDbIndex::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    const bool present = filer->zsfVersion(version, maintenance) == Tarn::eOk && version == KoDb::kZsfCurrent &&
                         maintenance == KoDb::kMReleaseCurrent;
    if (!present)
        mNeedsFullRebuild = true;
    KoDbDate stamp;
    // Read even when it is about to be thrown away, because zsfOutFields wrote it and the data
    // after it must be read from the right position.
    const Tarn::ErrorStatus got = stamp.zsfIn(filer);
    if (got != Tarn::eOk)
        return got;
    if (keepsLocalStamp(filer))
        stamp.localToUniversal();
    mUpdatedAt = stamp;
    // For a copy or undo just the base fields are in the stream. reset drops whatever tree the
    // object still held, which may describe other entities than the restored ones.
    if (!filer->isFileFiler()) {
        mNeedsFullRebuild = true;
        mUpdatedAt = KoDbDate();
        reset();
    }
    return Tarn::eOk;
}

KoDbFilter::~KoDbFilter() = default;

KoDbSpatialIndex::KoDbSpatialIndex() : mImp(std::make_unique<KoDbImpSpatialIndex>()) {}
KoDbSpatialIndex::~KoDbSpatialIndex() = default;

namespace {

// Files before the 2000 format keep every node's box in the stream.
bool usesOldEncoding(const KoDbZsfFiler* filer, KoDb::MaintenanceReleaseVersion* maintenance = nullptr)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion release{};
    // When the version cannot be told, the old encoding is assumed, and the caller's maintenance
    // value stays as it was.
    if (filer->zsfVersion(version, release) != Tarn::eOk)
        return true;
    if (maintenance)
        *maintenance = release;
    return version < KoDb::kZsf2000;
}

// Counts the bytes of a handle without leading zeros: handle 500, or 0x1F4, takes two, and a zero
// handle takes none.
std::uint32_t handleBytes(KoDbObjectId id)
{
    std::uint32_t bytes = 0;
    for (std::uint64_t value = id.handle().value(); value != 0; value >>= 8)
        ++bytes;
    return bytes;
}

} // namespace

// Takes over a tree in its stored form. The whole stream is surveyed first, and on failure nothing
// of the index has changed. The frame must already be set, since span and extents are derived from
// it here.
Tarn::ErrorStatus KoDbImpSpatialIndex::adopt(std::vector<std::uint8_t> bytes, bool oldEncoding, KoDbDatabase* database)
{
    kodb::indexes::TreeSurvey survey;
    if (!database || kodb::indexes::surveyTree(bytes, oldEncoding, survey) != Tarn::eOk)
        return Tarn::eInvalidInput;
    auto kept = std::make_shared<kodb::indexes::TreeStore>();
    kept->bytes = std::move(bytes);
    kept->oldEncoding = oldEncoding;
    kept->database = database;
    kept->records = std::move(survey.records);
    store = std::move(kept);
    // Just the root exists in memory, with its record number; its ids and children come when load
    // reaches it. Its reach is set now, because the survey knows it and nothing has been placed
    // that could build it up.
    root = std::make_shared<kodb::indexes::TreeNode>();
    root->box = survey.rootBox;
    root->reach = survey.items > 0 ? survey.reach : kodb::indexes::QuantizedBox();
    root->stored = 0;
    count = survey.items;
    // The stream holds cells and no coordinates, so the grid is worked out backwards from the
    // first and last cell of each axis.
    span = KoDbExtents(KoGePoint3d(frame.lowestOf(0, 0), frame.lowestOf(1, 0), frame.lowestOf(2, 0)),
                       KoGePoint3d(frame.highestOf(0, 0xFFFF), frame.highestOf(1, 0xFFFF), frame.highestOf(2, 0xFFFF)));
    // Derived from cells as well, and so rounded to their edges. A tree without ids keeps default
    // extents, by which find knows to return the overflow alone.
    extents = KoDbExtents();
    if (survey.items > 0) {
        const kodb::indexes::QuantizedBox& box = survey.reach;
        extents = KoDbExtents(
            KoGePoint3d(frame.lowestOf(0, box.min[0]), frame.lowestOf(1, box.min[1]), frame.lowestOf(2, box.min[2])),
            KoGePoint3d(frame.highestOf(0, box.max[0]), frame.highestOf(1, box.max[1]),
                        frame.highestOf(2, box.max[2])));
    }
    return Tarn::eOk;
}

// Fills one node from the store. Nodes without a record number, and trees whose store is gone, are
// left as they are, so callers can use it on any node.
void KoDbImpSpatialIndex::load(kodb::indexes::TreeNode& node) const
{
    if (node.stored >= 0 && store)
        kodb::indexes::loadNode(*store, node);
}

// Brings the whole tree into memory and lets go of the bytes. It returns false when the store was
// found damaged; the store is gone after that, so the caller has to act on this result.
bool KoDbImpSpatialIndex::loadAll()
{
    if (!store)
        return true;
    if (root)
        kodb::indexes::loadSubtree(*store, *root);
    const bool stands = !store->damaged;
    store.reset();
    return stands;
}

namespace {

// A deep copy with the parent links set to the new nodes. The record number is not copied, so the
// source has to be fully loaded first, or the copy would lack what was still in the store.
std::unique_ptr<kodb::indexes::TreeNode> copyTree(const kodb::indexes::TreeNode& node, kodb::indexes::TreeNode* parent)
{
    auto copy = std::make_unique<kodb::indexes::TreeNode>();
    copy->parent = parent;
    copy->code = node.code;
    copy->box = node.box;
    copy->reach = node.reach;
    copy->items = node.items;
    copy->boxesFromStore = node.boxesFromStore;
    for (const auto& child : node.children)
        copy->children.push_back(copyTree(*child, copy.get()));
    return copy;
}

} // namespace

// Walks that live hold the tree as it was when they began: a change in place goes to a copy.
bool KoDbImpSpatialIndex::prepareToChange()
{
    // Loading comes before copying for two reasons: copyTree takes only what is in memory, and the
    // store would otherwise still belong to nodes of the old tree.
    const bool stands = loadAll();
    if (root && iteratorCount > 0)
        root = copyTree(*root, nullptr);
    return stands;
}

// The tree goes out as its byte stream, with the frame that its boxes are quantized in and the entities that
// have no box. Only drawing files carry it: a copy or undo builds the index again.
Tarn::ErrorStatus KoDbSpatialIndex::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbIndex::zsfOutFields(filer);
    if (status != Tarn::eOk || !filer->isFileFiler())
        return status;
    const KoDbImpSpatialIndex& imp = *mImp;
    // A tree read from a file and never reached goes out as it came, when the encoding is the same.
    const bool oldEncoding = usesOldEncoding(filer);
    std::vector<std::uint8_t> store;
    if (imp.store && !imp.store->touched && imp.store->oldEncoding == oldEncoding)
        store = imp.store->bytes;
    else {
        // The encoder works on nodes in memory, so a tree that is partly in the store is loaded
        // first. That changes how the tree is held and not what it contains, hence the cast in a
        // const method.
        if (imp.store)
            (void)const_cast<KoDbImpSpatialIndex&>(imp).loadAll();
        store = kodb::indexes::encodeTree(imp.root.get(), oldEncoding);
    }
    // Scale comes before origin for each axis; zsfInFields reads them in the same order.
    for (int axis = 0; axis < 3; ++axis) {
        (void)filer->writeDouble(imp.frame.scale[axis]);
        (void)filer->writeDouble(imp.frame.origin[axis]);
    }
    (void)filer->writeUInt32(static_cast<std::uint32_t>(store.size()));
    (void)filer->writeBytes(store.data(), static_cast<std::uint32_t>(store.size()));
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp.overflow.size()));
    // Taken after the overflow count and before the ids, because the padding counts the handles'
    // bytes separately.
    const std::int64_t position = filer->tell();
    std::uint64_t handles = 0;
    for (const KoDbObjectId id : imp.overflow) {
        (void)filer->writeSoftPointerId(id);
        // One byte for the length and then the handle's own bytes: handle 0x1F4 adds 3. Null ids
        // add nothing.
        if (!id.isNull())
            handles += 1 + handleBytes(id);
    }
    // Padding that other writers expect: the position after it and the handle bytes add up to whole pages.
    const auto pad =
        static_cast<std::uint8_t>((256 - (static_cast<std::uint64_t>(position) + handles) % 256) % 256 - 1);
    // The pad byte counts itself. With position 1000 and 30 handle bytes the sum is 1030, 6 past a
    // page, so 250 bytes are missing: a byte of value 249 and 249 zeros, up to 1280. A sum already
    // on a page boundary wraps to 255 and adds a full page.
    status = filer->writeUInt8(pad);
    for (std::uint8_t i = 0; i < pad && status == Tarn::eOk; ++i)
        status = filer->writeUInt8(0);
    return status != Tarn::eOk ? status : filer->filerStatus();
}

// Every count comes from the file: the stream is read in pieces until its length or the end of the data, the
// overflow ids one by one, and the stream is decoded with every step checked. A tree that cannot be had is built
// again at the next update.
Tarn::ErrorStatus KoDbSpatialIndex::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbIndex::zsfInFields(filer);
    if (status != Tarn::eOk || !filer->isFileFiler())
        return status;
    // Everything is read into locals first and handed to the index after the last read, so an
    // error in the middle cannot leave a half-filled tree.
    kodb::indexes::QuantizedFrame frame;
    Tarn::ErrorStatus got = Tarn::eOk;
    for (int axis = 0; axis < 3 && got == Tarn::eOk; ++axis) {
        got = filer->readDouble(&frame.scale[axis]);
        if (got == Tarn::eOk)
            got = filer->readDouble(&frame.origin[axis]);
    }
    KoDb::MaintenanceReleaseVersion maintenance{};
    const bool old = usesOldEncoding(filer, &maintenance);
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion release{};
    // Files of version 22 before its 42nd maintenance release could hold an entry twice.
    constexpr std::int32_t kFirstUniqueEntriesMaintenance = 42;
    const bool dropDuplicates = old || (filer->zsfVersion(version, release) == Tarn::eOk && version == KoDb::kZsf2000 &&
                                        maintenance < kFirstUniqueEntriesMaintenance);
    std::uint32_t length = 0;
    if (got == Tarn::eOk)
        got = filer->readUInt32(&length);
    std::vector<std::uint8_t> store;
    // Reading in pieces keeps a false length from claiming memory for data that is not there: a
    // length of 10000 is read as 4096, 4096 and 1808 bytes, and the vector grows just with what
    // has arrived.
    constexpr std::uint32_t kPiece = 4096;
    for (std::uint32_t at = 0; got == Tarn::eOk && at < length; at += kPiece) {
        const std::uint32_t piece = std::min(kPiece, length - at);
        std::vector<std::uint8_t> bytes(piece);
        got = filer->readBytes(bytes.data(), piece);
        if (got == Tarn::eOk)
            store.insert(store.end(), bytes.begin(), bytes.end());
    }
    std::uint32_t overflowCount = 0;
    if (got == Tarn::eOk)
        got = filer->readUInt32(&overflowCount);
    std::vector<KoDbObjectId> overflow;
    for (std::uint32_t i = 0; got == Tarn::eOk && i < overflowCount; ++i) {
        KoDbSoftPointerId id;
        got = filer->readSoftPointerId(&id);
        // Null ids are dropped. The search for duplicates goes through the list for each id, so it
        // is done just for the formats that need it.
        if (got == Tarn::eOk && !id.isNull() &&
            (!dropDuplicates || std::find(overflow.begin(), overflow.end(), id) == overflow.end()))
            overflow.push_back(id);
    }
    std::uint8_t pad = 0;
    if (got == Tarn::eOk)
        got = filer->readUInt8(&pad);
    // The padding is read and ignored, to leave the filer behind the whole object.
    for (std::uint8_t i = 0; got == Tarn::eOk && i < pad; ++i) {
        std::uint8_t filler = 0;
        got = filer->readUInt8(&filler);
    }
    if (got == Tarn::eOk)
        got = filer->filerStatus();
    // Clears the old tree in both cases, and must come before the frame is set, as it resets the
    // frame too.
    reset();
    if (got != Tarn::eOk) {
        setNeedsFullRebuild(true);
        return got;
    }
    // adopt derives span and extents from the frame, so it goes in first.
    mImp->frame = frame;
    if (mImp->adopt(std::move(store), old, database()) != Tarn::eOk) {
        // The tree does not read: the next update builds it from the entities.
        mImp->clear();
        setNeedsFullRebuild(true);
        // An unreadable tree is no reason to refuse the drawing: the index is empty and flagged,
        // and reading goes on.
        return Tarn::eOk;
    }
    // Set last, since clear on the failing path above would have dropped it.
    mImp->overflow = std::move(overflow);
    return Tarn::eOk;
}

// Builds the tree in two passes. The first measures the entities and widens the grid around them;
// the second quantizes and inserts. They cannot be merged, because a box can be placed only when
// the final grid is known. Each failure leaves the index cleared.
Tarn::ErrorStatus KoDbSpatialIndex::rebuildFrom(const KoDbBlockTableRecord& record)
{
    const kodb::indexes::SpatialIndexSettings& settings = kodb::indexes::spatialIndexSettings();
    // The grid covers the drawing's extents when the block is the space its host works in, and every entity.
    KoDbExtents grid;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (working && working == record.database() && working->currentSpaceId() == record.objectId()) {
        const KoDbExtents drawing(working->extmin(), working->extmax());
        if (drawing.isValid())
            grid = drawing;
    }
    std::vector<std::pair<KoDbExtents, KoDbObjectId>> entries;
    std::vector<KoDbObjectId> overflow;
    overflow.reserve(100);
    KoDbBlockTableRecordIterator* walk = nullptr;
    const Tarn::ErrorStatus made = record.newIterator(walk, true, true);
    if (made != Tarn::eOk) {
        mImp->clear();
        return made;
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    for (; !walk->done() && status == Tarn::eOk; walk->step(true, true)) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbExtents box;
        const Tarn::ErrorStatus measured = indexExtents(entity, box);
        // Three outcomes: a measured entity goes into the tree, one that reports eNullExtents is
        // left out altogether, and any other failure puts it on the overflow list, where each
        // query returns it.
        if (measured == Tarn::eOk) {
            entries.emplace_back(box, entity->objectId());
            grid.addExt(box);
        } else if (measured != Tarn::eNullExtents) {
            overflow.push_back(entity->objectId());
            // Overflow ids are returned by every query, so past this many the index is not worth
            // having and the build fails. The loop ends through its condition, after the entity
            // has been closed.
            if (overflow.size() > static_cast<std::size_t>(settings.largestOverflow))
                status = Tarn::eBufferTooSmall;
        }
        (void)entity->close();
    }
    delete walk;
    if (status != Tarn::eOk) {
        mImp->clear();
        return status;
    }
    // A block with nothing to measure still needs a grid that can be quantized, so it gets a unit
    // square.
    if (!grid.isValid())
        grid = KoDbExtents(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
    const KoGeVector3d size = grid.maxPoint() - grid.minPoint();
    // Room for entities that later grow or move outwards a little. With a margin of 0.05, a side
    // from 0 to 100 becomes -5 to 105; a flat side stays flat, as its size is 0.
    const KoGeVector3d margin = size * settings.margin;
    mImp->clear();
    mImp->startTree(KoDbExtents(grid.minPoint() - margin, grid.maxPoint() + margin));
    for (const auto& [box, id] : entries) {
        status = mImp->insert(box, id);
        if (status != Tarn::eOk) {
            mImp->clear();
            return status;
        }
    }
    // Comes after the inserts, because clear would empty it and a failed insert has to leave it
    // empty.
    mImp->overflow = std::move(overflow);
    return Tarn::eOk;
}

void KoDbSpatialIndex::reset()
{
    mImp->clear();
}

namespace {

// Clears the mark of a walk over the index when it ends.
class BusyGuard
{
public:
    // Remembers whether it was this guard that took the mark. One that came second must not clear
    // it for the first, so callers check held before they go on.
    explicit BusyGuard(std::uint32_t& mark) : mMark(mark), mHeld(kodb::indexes::markBusy(mark) == Tarn::eOk) {}
    ~BusyGuard()
    {
        if (mHeld)
            (void)kodb::indexes::markIdle(mMark);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool held() const { return mHeld; }

private:
    std::uint32_t& mMark;
    bool mHeld;
};

// With the host's diagnostic switch on, a tree that does not stand for its block after a rebuild is a fault of the
// index itself.
void checkAfterRebuild(const KoDbImpSpatialIndex& index)
{
    // Runs a full check of the tree, which opens every entity in it, so it is done just when the
    // switch is set.
    const KoDbHostPreferences* preferences = getPrefsVariable();
    if (preferences && (preferences->diagnostics & KoDbHostPreferences::kCheckSpatialTree) != 0 && !index.treeStands())
        KODB_FATAL(u"the spatial index does not stand for its block");
}

Tarn::ErrorStatus fullRebuild(KoDbSpatialIndex& index)
{
    // Does not take the busy mark itself: both callers already hold it, and a second try would
    // fail.
    const Tarn::ErrorStatus built = kodb::rebuildFromIndexedRecord(
        index, [&index](const KoDbBlockTableRecord& record) { return index.rebuildFrom(record); });
    if (built == Tarn::eOk)
        checkAfterRebuild(*index.spatialImp());
    return built;
}

bool within(const kodb::indexes::QuantizedBox& outer, const kodb::indexes::QuantizedBox& inner)
{
    for (int axis = 0; axis < 3; ++axis)
        if (inner.min[axis] < outer.min[axis] || inner.max[axis] > outer.max[axis])
            return false;
    return true;
}

// The reach of every node anew, from the boxes that it and its children hold.
void recomputeReach(kodb::indexes::TreeNode& node)
{
    // place can only widen a reach. After ids have been dropped it is worked out from nothing,
    // children first, or queries would keep going into branches that no longer hold anything
    // there.
    node.reach = kodb::indexes::QuantizedBox();
    for (const auto& item : node.items)
        node.reach.unite(item.first);
    for (const auto& child : node.children) {
        recomputeReach(*child);
        if (child->reach.isValid())
            node.reach.unite(child->reach);
    }
}

// Deletes the children that hold nothing, from the leaves up; whether the node is left empty.
bool pruneEmpty(kodb::indexes::TreeNode& node)
{
    // The children are pruned before they are judged, so a chain of empty nodes goes in one call.
    // An empty root is reported to the caller, who has to drop it.
    std::erase_if(node.children, [](auto& child) { return pruneEmpty(*child); });
    return node.items.empty() && node.children.empty();
}

// The box of the nodes that hold ids.
void occupied(const kodb::indexes::TreeNode& node, kodb::indexes::QuantizedBox& box)
{
    // Takes the cell and not the ids' own boxes: an entity may move within cells that are in use
    // without forcing a full rebuild. Ids held in the root make this the whole grid.
    if (!node.items.empty())
        box.unite(node.box);
    for (const auto& child : node.children)
        occupied(*child, box);
}

// What the first walk over the changes learnt of an id: its flags and, with extents, their place among those kept
// (from 1) as its data word.
struct ChangeView
{
    KoDbIndexUpdateData& data;
    const std::vector<KoDbExtents>& kept;

    // False for an id that is not among the changes. The box points into kept, so that vector must
    // not grow while a view is in use; the first walk has filled it by then.
    bool known(KoDbObjectId id, std::uint8_t& flags, const KoDbExtents*& box) const
    {
        std::uint64_t word = 0;
        if (data.getFlagsAndData(id, flags, word) != Tarn::eOk)
            return false;
        // Places count from 1 so that a data word of 0 can mean no extents; word 1 is kept[0].
        box = (flags & KoDbIndexUpdateData::kHasExtents) != 0 && word >= 1 && word <= kept.size() ? &kept[word - 1]
                                                                                                  : nullptr;
        return true;
    }
    // Marks an id as dealt with, so that the last walk of applyChanges does not add it a second
    // time.
    void processed(KoDbObjectId id, std::uint8_t flags) const
    {
        (void)data.setIdFlags(id, static_cast<std::uint8_t>(flags | KoDbIndexUpdateData::kProcessed));
    }
};

// Keeps in each node the ids that did not change, and those that changed but still lie in it.
std::int32_t keepWhatStands(kodb::indexes::TreeNode& node, const ChangeView& changes,
                            const kodb::indexes::QuantizedFrame& frame)
{
    // Returns how many ids left the tree, for the count. An erased id is marked processed and gone
    // for good. A modified one that no longer fits its node is dropped unmarked, which is what
    // makes the last walk place it again.
    std::int32_t dropped = 0;
    std::vector<std::pair<kodb::indexes::QuantizedBox, KoDbObjectId>> items;
    items.reserve(node.items.size());
    for (auto& item : node.items) {
        std::uint8_t flags = 0;
        const KoDbExtents* box = nullptr;
        if (!changes.known(item.second, flags, box)) {
            items.push_back(item);
            continue;
        }
        if ((flags & KoDbIndexUpdateData::kErased) != 0) {
            changes.processed(item.second, flags);
            ++dropped;
            continue;
        }
        if ((flags & KoDbIndexUpdateData::kModified) != 0) {
            const kodb::indexes::QuantizedBox key =
                box ? kodb::indexes::QuantizedBox::of(frame, *box) : kodb::indexes::QuantizedBox();
            // The id stays in its node with its new box as long as the cell still holds it; it may
            // sit higher than a fresh insert would put it, but queries still find it through the
            // reach.
            if (box && key.isValid() && within(node.box, key)) {
                items.emplace_back(key, item.second);
                changes.processed(item.second, flags);
            } else
                ++dropped;
            continue;
        }
        items.push_back(item);
    }
    node.items.swap(items);
    for (const auto& child : node.children)
        dropped += keepWhatStands(*child, changes, frame);
    return dropped;
}

// Brings the tree up to date with the changes of its block; eOk without `full` set means it is done, `full` asks
// for the whole tree to be built anew.
Tarn::ErrorStatus applyChanges(KoDbImpSpatialIndex& imp, KoDbBlockChangeIterator& changes,
                               std::vector<KoDbExtents>& kept, bool& full)
{
    // Works in a fixed order: measure the changed entities, keep or drop the ids in the tree, tidy
    // the tree, sort the overflow list, and insert what is left unprocessed. The processed flag
    // carries the result of each step to the last one. The tree must be wholly in memory.
    KoDbIndexUpdateData* data = changes.updateData();
    // What changed: the extents of every entity that is still there, kept for the walks below.
    KoDbExtents reach;
    for (changes.start(); !changes.done(); changes.next()) {
        KoDbObjectId id;
        std::uint8_t flags = 0;
        std::uint64_t word = 0;
        if (changes.curIdInfo(id, flags, word) != Tarn::eOk)
            break;
        // Extents flags from an earlier update say nothing about the entity now, so they are
        // cleared before it is measured.
        flags &= static_cast<std::uint8_t>(~(KoDbIndexUpdateData::kNoExtents | KoDbIndexUpdateData::kHasExtents));
        word = 0;
        if ((flags & KoDbIndexUpdateData::kErased) == 0) {
            KoDbEntity* entity = nullptr;
            KoDbExtents box;
            Tarn::ErrorStatus measured = kodbOpenKoDbEntity(entity, id, KoDb::kForRead, true);
            if (measured == Tarn::eOk) {
                measured = indexExtents(entity, box);
                (void)entity->close();
            }
            if (measured != Tarn::eOk)
                flags |= KoDbIndexUpdateData::kNoExtents;
            else {
                flags |= KoDbIndexUpdateData::kHasExtents;
                kept.push_back(box);
                // Read after the push, so the first kept box has place 1.
                word = kept.size();
                reach.addExt(box);
            }
        }
        (void)changes.setCurIdInfo(flags, word);
    }

    const ChangeView view{*data, kept};
    imp.count -= keepWhatStands(*imp.root, view, imp.frame);
    // When the last id has gone there is no tree to insert into; building anew also gives a grid
    // that suits the new entities.
    if (pruneEmpty(*imp.root))
        imp.root.reset();
    if (!imp.root) {
        full = true;
        return Tarn::eOk;
    }
    recomputeReach(*imp.root);
    kodb::indexes::QuantizedBox tree;
    occupied(*imp.root, tree);
    // With erasures alone there is nothing to place and the test is skipped. Otherwise a change
    // outside the cells in use asks for a new grid, as boxes beyond the old one would pile up on
    // its edge cells: with a frame from 0 to 100, a value of 150 becomes cell 65535.
    if (reach.isValid()) {
        const auto& frame = imp.frame;
        const KoDbExtents covered =
            tree.isValid() ? KoDbExtents(KoGePoint3d(frame.lowestOf(0, tree.min[0]), frame.lowestOf(1, tree.min[1]),
                                                     frame.lowestOf(2, tree.min[2])),
                                         KoGePoint3d(frame.highestOf(0, tree.max[0]), frame.highestOf(1, tree.max[1]),
                                                     frame.highestOf(2, tree.max[2])))
                           : KoDbExtents();
        if (!covered.isValid() || !contains(covered, reach)) {
            full = true;
            return Tarn::eOk;
        }
    }

    // An id that still has no extents stays and is marked processed, or the last walk would list
    // it twice. One that has extents now leaves the list unmarked, and the last walk puts it into
    // the tree.
    std::erase_if(imp.overflow, [&](KoDbObjectId id) {
        std::uint8_t flags = 0;
        const KoDbExtents* box = nullptr;
        if (!view.known(id, flags, box))
            return false;
        if ((flags & KoDbIndexUpdateData::kErased) != 0) {
            view.processed(id, flags);
            return true;
        }
        if ((flags & KoDbIndexUpdateData::kNoExtents) != 0) {
            view.processed(id, flags);
            return false;
        }
        return (flags & KoDbIndexUpdateData::kModified) != 0 && box;
    });

    for (changes.start(); !changes.done(); changes.next()) {
        KoDbObjectId id;
        std::uint8_t flags = 0;
        std::uint64_t word = 0;
        if (changes.curIdInfo(id, flags, word) != Tarn::eOk)
            break;
        // What remains are new entities, those dropped from their nodes, and those that left the
        // overflow list.
        if ((flags & (KoDbIndexUpdateData::kProcessed | KoDbIndexUpdateData::kErased)) != 0)
            continue;
        if ((flags & KoDbIndexUpdateData::kNoExtents) != 0) {
            imp.overflow.push_back(id);
            continue;
        }
        if (word < 1 || word > kept.size())
            return Tarn::eInvalidExtents;
        const Tarn::ErrorStatus status = imp.insert(kept[word - 1], id);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// The kept extents were the first walk's; their places in the data words go with them.
void forgetKeptExtents(KoDbBlockChangeIterator& changes)
{
    // The places point into a vector that ends with rebuildModified, so they are set to 0 before
    // the change list goes on to anyone else. The flags stay.
    for (changes.start(); !changes.done(); changes.next()) {
        KoDbObjectId id;
        std::uint8_t flags = 0;
        std::uint64_t word = 0;
        if (changes.curIdInfo(id, flags, word) == Tarn::eOk && word != 0)
            (void)changes.setCurIdInfo(flags, 0);
    }
}

} // namespace

// Ids that changed and still lie in their nodes stay; the others go and are placed anew. A change that reaches
// past the nodes that hold ids builds the whole tree again over the wider extents.
Tarn::ErrorStatus KoDbSpatialIndex::rebuildModified(KoDbBlockChangeIterator& changes)
{
    assertWriteEnabled();
    const BusyGuard busy(mImp->busy);
    if (!busy.held())
        return Tarn::eInvalidInput;
    // The order of the tests matters: the tree is loaded, and copied if walks are live, only when
    // it will really be changed. A store that proves damaged while loading also leads to the full
    // rebuild.
    if (!mImp->root || needsFullRebuild() || !mImp->prepareToChange())
        return fullRebuild(*this);
    std::vector<KoDbExtents> kept;
    bool full = false;
    const Tarn::ErrorStatus status = applyChanges(*mImp, changes, kept, full);
    forgetKeptExtents(changes);
    if (status != Tarn::eOk) {
        // After an error ids may be missing, so the tree is dropped. With no root, the next call
        // takes the path of the full rebuild.
        mImp->root.reset();
        mImp->store.reset();
        return status;
    }
    if (full)
        return fullRebuild(*this);
    checkAfterRebuild(*mImp);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpatialIndex::rebuildFull()
{
    assertWriteEnabled();
    const BusyGuard busy(mImp->busy);
    if (!busy.held())
        return Tarn::eInvalidInput;
    return fullRebuild(*this);
}

std::unique_ptr<KoDbFilteredBlockIterator> KoDbSpatialIndex::query(const KoDbExtents& volume) const
{
    // The exact walk: find has already asked the entities at the edge of the volume. The result is
    // a list of its own, so later changes to the index do not reach it.
    return std::make_unique<SpatialIndexIterator>(mImp->find(volume), coveredFraction(mImp->extents, volume));
}

std::unique_ptr<KoDbFilteredBlockIterator> KoDbSpatialIndex::candidates(const KoDbExtents& volume) const
{
    // The quick walk, judged by cells alone; it can hold ids that query would leave out, but opens
    // no entity to find them.
    std::vector<KoDbObjectId> found;
    if (volume.isValid() && mImp->extents.isValid())
        mImp->collect(kodb::indexes::QuantizedBox::of(mImp->frame, volume), found);
    return std::make_unique<SpatialIndexIterator>(std::move(found), coveredFraction(mImp->extents, volume));
}

KoDbFilteredBlockIterator* KoDbSpatialIndex::newIterator(const KoDbFilter* filter) const
{
    // Works with a spatial filter only; for another kind of filter the result is null. The
    // iterator is a plain pointer made with new.
    const auto* spatial = KoDbSpatialFilter::cast(filter);
    return spatial ? new KoDbSpatialIndexIterator(this, spatial) : nullptr;
}

std::int32_t KoDbSpatialIndex::entityCount() const
{
    // Counts the ids in the tree; those on the overflow list are not included.
    return mImp->count;
}

KoDbExtents KoDbSpatialIndex::extents() const
{
    return mImp->extents;
}

// The audit

namespace {

// How far an entity may lie outside the node that holds it, in cells of the grid along x, y and z.
constexpr std::array<std::uint32_t, 3> kCheckTolerance{150, 84, 63};

bool liesInNode(const kodb::indexes::QuantizedBox& node, const kodb::indexes::QuantizedBox& box)
{
    for (int axis = 0; axis < 3; ++axis) {
        const std::uint32_t slack = kCheckTolerance[static_cast<std::size_t>(axis)];
        // The slack is added on both sides in 32 bits and never subtracted, so that nothing wraps
        // below 0. Along x, a node that ends at cell 32767 accepts a box up to 32917.
        if (std::uint32_t{box.min[axis]} + slack < node.min[axis] || box.max[axis] > node.max[axis] + slack)
            return false;
    }
    return true;
}

bool nodeStands(const KoDbImpSpatialIndex& index, kodb::indexes::TreeNode& node)
{
    // Loads the node, then measures each entity as it is now and compares it with the node's cell,
    // not with the stored box. A proxy entity, or one that cannot be opened or measured, fails the
    // tree, and the first failure ends the walk.
    index.load(node);
    for (const auto& item : node.items) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbEntity(entity, item.second, KoDb::kForRead, true) != Tarn::eOk)
            return false;
        KoDbExtents now;
        const bool stands = !KoDbZombieEntity::cast(entity) && indexExtents(entity, now) == Tarn::eOk &&
                            liesInNode(node.box, kodb::indexes::QuantizedBox::of(index.frame, now));
        (void)entity->close();
        if (!stands)
            return false;
    }
    for (const auto& child : node.children)
        if (!nodeStands(index, *child))
            return false;
    return true;
}

} // namespace

bool KoDbImpSpatialIndex::treeStands() const
{
    // Damage in the store can come to light while nodes are being loaded, so it is asked for after
    // the walk. An index without a tree passes.
    return !root || (nodeStands(*this, *root) && !damaged());
}

Tarn::ErrorStatus KoDbSpatialIndex::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbIndex::audit(auditInfo);
    if (!auditInfo)
        return base;
    // loadAll lets go of the store and its damage mark, so the answer is kept here; treeStands
    // could not learn of it afterwards.
    const bool loaded = mImp->loadAll();
    if (loaded && mImp->treeStands())
        return base;
    auditInfo->printError(this, u"Spatial index", u"entities outside their boxes", u"rebuilt at the next update");
    auditInfo->errorsFound(1);
    const bool fix = auditInfo->fixErrors();
    if (fix) {
        assertWriteEnabled();
        auditInfo->errorsFixed(1);
        // Fixing means dropping the tree; the flag set below has it built again at the next
        // update. Without permission to fix, the tree stays but the flag is set all the same.
        reset();
    }
    setNeedsFullRebuild(true);
    // An error from the base class goes before the result of this check.
    if (base != Tarn::eOk)
        return base;
    return fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}
