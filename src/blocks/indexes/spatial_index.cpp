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
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/storage/container/format_versions.h>

#include "blocks/indexes/index_rebuild.h"
#include "blocks/indexes/spatial_index_imp.h"

#include <algorithm>
#include <cmath>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbIndex, KoDbObject, .drawingVersion = KoDb::kZsfR13, .ztxName = u"INDEX",
                            .appName = u"Plexibase Classes")
KORX_NO_CONS_DEFINE_MEMBERS(KoDbFilter, KoDbObject, .drawingVersion = KoDb::kZsfR13, .ztxName = u"FILTER",
                            .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbSpatialIndex, KoDbIndex, .drawingVersion = KoDb::kZsfR13, .ztxName = u"SPATIAL_INDEX",
                         .appName = u"Plexibase Classes")

namespace kodb::indexes {
namespace {

constexpr double kFullRange = 4294967295.0;
// A node splits once it holds more boxes than this, down to the depth below.
constexpr std::size_t kSplitCount = 100;
constexpr int kMaxDepth = 14;

} // namespace

SpatialIndexSettings& spatialIndexSettings()
{
    static SpatialIndexSettings settings;
    return settings;
}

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
        frame.scale[axis] = std::fabs(span) <= 1e-10 ? 1e10 : kFullRange / span;
    }
    return frame;
}

std::uint16_t QuantizedFrame::quantize(int axis, double value) const
{
    double t = (value - origin[axis]) * scale[axis];
    if (!(t >= 0.0))
        t = 0.0;
    if (t > kFullRange)
        t = kFullRange;
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(t) >> 16);
}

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

std::uint32_t childCode(const QuantizedBox& node, const QuantizedBox& box)
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const std::uint32_t bit = 1u << axis;
        const std::uint32_t mid = (std::uint32_t{node.min[axis]} + node.max[axis]) / 2;
        if (box.min[axis] > mid)
            low |= bit;
        if (box.max[axis] > mid)
            high |= bit;
        if ((low & bit) != (high & bit)) {
            const std::uint32_t tolerance = (std::uint32_t{node.max[axis]} - node.min[axis]) / 16;
            if (box.min[axis] + tolerance < mid) {
                if (box.max[axis] <= mid + tolerance)
                    high &= ~bit;
            } else {
                low |= bit;
            }
            low |= 8;
            high |= 8;
        }
    }
    if (low == high)
        return low;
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

namespace {

void insert(TreeNode& node, const QuantizedBox& box, KoDbObjectId id, int depth);

bool contains(const QuantizedBox& outer, const QuantizedBox& inner)
{
    for (int axis = 0; axis < 3; ++axis)
        if (inner.min[axis] < outer.min[axis] || inner.max[axis] > outer.max[axis])
            return false;
    return true;
}

// The child of an octant that a box of that code goes into. A new child is a loose cell, which holds the boxes
// that reach past the middle by the tolerance as well as those that do not, so that a box never lies outside the
// node that holds it (a file keeps the cells, not the boxes). A child of a tight cell, read from a file, takes only
// the boxes that lie within it: null for one that does not.
TreeNode* childFor(TreeNode& node, std::uint32_t code, const QuantizedBox& box)
{
    auto& child = node.children[code & 7];
    if (child)
        return contains(child->box, box) ? child.get() : nullptr;
    const QuantizedBox cell = childBox(node.box, static_cast<std::uint8_t>((code & 7) | 8));
    if (!contains(cell, box))
        return nullptr;
    child = std::make_unique<TreeNode>();
    child->box = cell;
    return child.get();
}

void split(TreeNode& node, int depth)
{
    std::vector<std::pair<QuantizedBox, KoDbObjectId>> kept;
    std::vector<std::pair<QuantizedBox, KoDbObjectId>> items;
    items.swap(node.items);
    for (const auto& item : items) {
        const std::uint32_t code = childCode(node.box, item.first);
        if (code >= 16) {
            kept.push_back(item);
            continue;
        }
        TreeNode* child = childFor(node, code, item.first);
        if (!child) {
            kept.push_back(item);
            continue;
        }
        insert(*child, item.first, item.second, depth + 1);
    }
    node.items.swap(kept);
}

void insert(TreeNode& node, const QuantizedBox& box, KoDbObjectId id, int depth)
{
    node.reach.unite(box);
    const bool leaf = std::none_of(node.children.begin(), node.children.end(), [](const auto& c) { return !!c; });
    if (!leaf) {
        const std::uint32_t code = childCode(node.box, box);
        if (code < 16) {
            if (TreeNode* child = childFor(node, code, box)) {
                insert(*child, box, id, depth + 1);
                return;
            }
        }
    }
    node.items.emplace_back(box, id);
    if (leaf && node.items.size() > kSplitCount && depth < kMaxDepth)
        split(node, depth);
}

void collectFrom(const KoDbImpSpatialIndex& index, const TreeNode& node, const QuantizedBox& query, Candidates& found)
{
    index.load(const_cast<TreeNode&>(node));
    for (const auto& item : node.items)
        if (item.first.meets(query))
            found.push_back(item);
    for (const auto& child : node.children)
        if (child && child->reach.meets(query))
            collectFrom(index, *child, query, found);
}

} // namespace
} // namespace kodb::indexes

namespace {

// Entities may move this share of the indexed size past its border before the tree must be built again.
constexpr double kMargin = 0.15;
// A full rebuild gives up when more entities than this have no box to place.
constexpr std::size_t kOverflowLimit = 5000;

bool contains(const KoDbExtents& outer, const KoDbExtents& inner)
{
    const KoGePoint3d a0 = outer.minPoint(), a1 = outer.maxPoint(), b0 = inner.minPoint(), b1 = inner.maxPoint();
    return a0.x <= b0.x && a0.y <= b0.y && a0.z <= b0.z && b1.x <= a1.x && b1.y <= a1.y && b1.z <= a1.z;
}

bool pruneEmpty(kodb::indexes::TreeNode& node)
{
    bool empty = node.items.empty();
    for (auto& child : node.children) {
        if (child && pruneEmpty(*child))
            child.reset();
        if (child)
            empty = false;
    }
    return empty;
}

std::int32_t removeFrom(kodb::indexes::TreeNode& node, const std::function<bool(KoDbObjectId)>& drop)
{
    const auto before = node.items.size();
    std::erase_if(node.items, [&](const auto& item) { return drop(item.second); });
    auto removed = static_cast<std::int32_t>(before - node.items.size());
    for (auto& child : node.children)
        if (child)
            removed += removeFrom(*child, drop);
    return removed;
}

} // namespace

void KoDbImpSpatialIndex::build(std::vector<std::pair<KoDbExtents, KoDbObjectId>> entries)
{
    extents = KoDbExtents();
    for (const auto& entry : entries)
        extents.addExt(entry.first);
    span = extents.isValid() ? extents : KoDbExtents(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
    const KoGeVector3d size = span.maxPoint() - span.minPoint();
    const KoGeVector3d margin(size.x * kMargin, size.y * kMargin, size.z * kMargin);
    span = KoDbExtents(span.minPoint() - margin, span.maxPoint() + margin);
    frame = kodb::indexes::QuantizedFrame::spanning(span);
    store.reset();
    root = std::make_shared<kodb::indexes::TreeNode>();
    root->box.min = {0, 0, 0};
    root->box.max = {0xFFFF, 0xFFFF, 0xFFFF};
    count = 0;
    for (const auto& [box, id] : entries)
        insert(box, id);
}

void KoDbImpSpatialIndex::insert(const KoDbExtents& box, KoDbObjectId id)
{
    if (!root)
        return;
    kodb::indexes::insert(*root, kodb::indexes::QuantizedBox::of(frame, box), id, 0);
    extents.addExt(box);
    ++count;
}

void KoDbImpSpatialIndex::remove(const std::function<bool(KoDbObjectId)>& drop)
{
    std::erase_if(overflow, drop);
    if (!root)
        return;
    count -= removeFrom(*root, drop);
    for (auto& child : root->children)
        if (child && pruneEmpty(*child))
            child.reset();
}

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
        for (int axis = 0; axis < 3 && inside; ++axis)
            inside = frame.lowestOf(axis, box.min[axis]) >= lows[axis] &&
                     frame.highestOf(axis, box.max[axis]) <= highs[axis];
        if (!inside) {
            KoDbEntity* entity = nullptr;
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
    KoDbObjectId id() const override { return mAt < mIds.size() ? mIds[mAt] : KoDbObjectId::kNull; }
    Tarn::ErrorStatus next() override
    {
        if (mAt < mIds.size())
            ++mAt;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus seek(KoDbObjectId id) override
    {
        const auto found = std::find(mIds.begin(), mIds.end(), id);
        if (found == mIds.end())
            return Tarn::eKeyNotFound;
        mAt = static_cast<std::size_t>(found - mIds.begin());
        return Tarn::eOk;
    }
    double estimatedHitFraction() const override { return mFraction; }
    Tarn::ErrorStatus accepts(KoDbObjectId, bool& accepted) const override
    {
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
    constexpr double kCap = 0.25;
    double fraction = 1.0;
    const KoGePoint3d a0 = indexed.minPoint(), a1 = indexed.maxPoint();
    const KoGePoint3d b0 = query.minPoint(), b1 = query.maxPoint();
    const double lows[3][2] = {{a0.x, b0.x}, {a0.y, b0.y}, {a0.z, b0.z}};
    const double highs[3][2] = {{a1.x, b1.x}, {a1.y, b1.y}, {a1.z, b1.z}};
    for (int axis = 0; axis < 3; ++axis) {
        const double span = highs[axis][0] - lows[axis][0];
        if (span <= 1e-10)
            continue;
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
    if (!db || mUpdatedAt == KoDbDate() || !(mUpdatedAt == db->tduupdate()))
        return false;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, objectBeingIndexedId(), KoDb::kForRead, KoDbBlockTableRecord::desc()) != Tarn::eOk)
        return false;
    bool current = true;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (static_cast<KoDbBlockTableRecord*>(object)->newIterator(walk, true, false) == Tarn::eOk) {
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
    const Tarn::ErrorStatus got = stamp.zsfIn(filer);
    if (got != Tarn::eOk)
        return got;
    if (keepsLocalStamp(filer))
        stamp.localToUniversal();
    mUpdatedAt = stamp;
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
    if (filer->zsfVersion(version, release) != Tarn::eOk)
        return true;
    if (maintenance)
        *maintenance = release;
    return version < KoDb::kZsf2000;
}

std::uint32_t handleBytes(KoDbObjectId id)
{
    std::uint32_t bytes = 0;
    for (std::uint64_t value = id.handle().value(); value != 0; value >>= 8)
        ++bytes;
    return bytes;
}

} // namespace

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
    root = std::make_shared<kodb::indexes::TreeNode>();
    root->box = survey.rootBox;
    root->reach = survey.items > 0 ? survey.reach : kodb::indexes::QuantizedBox();
    root->stored = 0;
    count = survey.items;
    span = KoDbExtents(KoGePoint3d(frame.lowestOf(0, 0), frame.lowestOf(1, 0), frame.lowestOf(2, 0)),
                       KoGePoint3d(frame.highestOf(0, 0xFFFF), frame.highestOf(1, 0xFFFF), frame.highestOf(2, 0xFFFF)));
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

void KoDbImpSpatialIndex::load(kodb::indexes::TreeNode& node) const
{
    if (node.stored >= 0 && store)
        kodb::indexes::loadNode(*store, node);
}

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

std::unique_ptr<kodb::indexes::TreeNode> copyTree(const kodb::indexes::TreeNode& node)
{
    auto copy = std::make_unique<kodb::indexes::TreeNode>();
    copy->box = node.box;
    copy->reach = node.reach;
    copy->items = node.items;
    for (std::size_t i = 0; i < node.children.size(); ++i)
        if (node.children[i])
            copy->children[i] = copyTree(*node.children[i]);
    return copy;
}

} // namespace

// Walks that live hold the tree as it was when they began: a change in place goes to a copy.
bool KoDbImpSpatialIndex::prepareToChange()
{
    const bool stands = loadAll();
    if (root && iteratorCount > 0)
        root = copyTree(*root);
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
        if (imp.store)
            (void)const_cast<KoDbImpSpatialIndex&>(imp).loadAll();
        store = kodb::indexes::encodeTree(imp.root.get(), oldEncoding);
    }
    for (int axis = 0; axis < 3; ++axis) {
        (void)filer->writeDouble(imp.frame.scale[axis]);
        (void)filer->writeDouble(imp.frame.origin[axis]);
    }
    (void)filer->writeUInt32(static_cast<std::uint32_t>(store.size()));
    (void)filer->writeBytes(store.data(), static_cast<std::uint32_t>(store.size()));
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp.overflow.size()));
    const std::int64_t position = filer->tell();
    std::uint64_t handles = 0;
    for (const KoDbObjectId id : imp.overflow) {
        (void)filer->writeSoftPointerId(id);
        if (!id.isNull())
            handles += 1 + handleBytes(id);
    }
    // Padding that other writers expect: the position after it and the handle bytes add up to whole pages.
    const auto pad =
        static_cast<std::uint8_t>((256 - (static_cast<std::uint64_t>(position) + handles) % 256) % 256 - 1);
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
    const bool dropDuplicates =
        old || (filer->zsfVersion(version, release) == Tarn::eOk && version == KoDb::kZsf2000 && maintenance < 42);
    std::uint32_t length = 0;
    if (got == Tarn::eOk)
        got = filer->readUInt32(&length);
    std::vector<std::uint8_t> store;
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
        if (got == Tarn::eOk && !id.isNull() &&
            (!dropDuplicates || std::find(overflow.begin(), overflow.end(), id) == overflow.end()))
            overflow.push_back(id);
    }
    std::uint8_t pad = 0;
    if (got == Tarn::eOk)
        got = filer->readUInt8(&pad);
    for (std::uint8_t i = 0; got == Tarn::eOk && i < pad; ++i) {
        std::uint8_t filler = 0;
        got = filer->readUInt8(&filler);
    }
    if (got == Tarn::eOk)
        got = filer->filerStatus();
    reset();
    if (got != Tarn::eOk) {
        setNeedsFullRebuild(true);
        return got;
    }
    mImp->frame = frame;
    if (mImp->adopt(std::move(store), old, database()) != Tarn::eOk) {
        // The tree does not read: the next update builds it from the entities.
        mImp->clear();
        setNeedsFullRebuild(true);
        return Tarn::eOk;
    }
    mImp->overflow = std::move(overflow);
    return Tarn::eOk;
}

namespace {

// The box by which the index places an entity. A reference to an external drawing has none the index can trust:
// what it shows depends on the other drawing.
Tarn::ErrorStatus indexExtents(const KoDbEntity* entity, KoDbExtents& box)
{
    if (const auto* reference = KoDbBlockReference::cast(entity)) {
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
            const bool external = block->isFromExternalReference();
            (void)block->close();
            if (external)
                return Tarn::eInvalidExtents;
        }
    }
    const Tarn::ErrorStatus measured = entity->getGeomExtents(box);
    if (measured != Tarn::eOk)
        return measured;
    return box.isValid() ? Tarn::eOk : Tarn::eInvalidExtents;
}

} // namespace

Tarn::ErrorStatus KoDbSpatialIndex::rebuildFrom(const KoDbBlockTableRecord& record)
{
    std::vector<std::pair<KoDbExtents, KoDbObjectId>> entries;
    std::vector<KoDbObjectId> overflow;
    KoDbBlockTableRecordIterator* walk = nullptr;
    const Tarn::ErrorStatus made = record.newIterator(walk, true, true);
    if (made != Tarn::eOk)
        return made;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (; !walk->done() && status == Tarn::eOk; walk->step(true, true)) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbExtents box;
        const Tarn::ErrorStatus measured = indexExtents(entity, box);
        if (measured == Tarn::eOk)
            entries.emplace_back(box, entity->objectId());
        else if (measured != Tarn::eNullExtents) {
            overflow.push_back(entity->objectId());
            if (overflow.size() > kOverflowLimit)
                status = Tarn::eBufferTooSmall;
        }
        (void)entity->close();
    }
    delete walk;
    if (status != Tarn::eOk) {
        mImp->clear();
        return status;
    }
    mImp->build(std::move(entries));
    mImp->overflow = std::move(overflow);
    return Tarn::eOk;
}

void KoDbSpatialIndex::reset()
{
    mImp->clear();
}

// Entities that changed are taken out and put back with their new boxes; erased ones only go. A change that
// reaches past what the frame covers builds the whole tree again over the wider extents.
Tarn::ErrorStatus KoDbSpatialIndex::rebuildModified(KoDbBlockChangeIterator& changes)
{
    assertWriteEnabled();
    if (!mImp->root || needsFullRebuild() || !mImp->prepareToChange())
        return rebuildFull();
    KoDbIndexUpdateData* data = changes.updateData();
    std::vector<std::pair<KoDbExtents, KoDbObjectId>> placed;
    std::vector<KoDbObjectId> unplaced;
    bool beyond = false;
    for (changes.start(); !changes.done(); changes.next()) {
        KoDbObjectId id;
        std::uint8_t flags = 0;
        std::uint64_t word = 0;
        if (changes.curIdInfo(id, flags, word) != Tarn::eOk)
            break;
        flags &= static_cast<std::uint8_t>(~(KoDbIndexUpdateData::kNoExtents | KoDbIndexUpdateData::kHasExtents));
        if ((flags & KoDbIndexUpdateData::kErased) == 0) {
            KoDbEntity* entity = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(entity, id, KoDb::kForRead, true);
            if (opened != Tarn::eOk)
                return opened;
            KoDbExtents box;
            if (indexExtents(entity, box) == Tarn::eOk) {
                flags |= KoDbIndexUpdateData::kHasExtents;
                placed.emplace_back(box, id);
                beyond = beyond || !contains(mImp->span, box);
            } else {
                flags |= KoDbIndexUpdateData::kNoExtents;
                unplaced.push_back(id);
            }
            (void)entity->close();
        }
        (void)changes.setCurIdInfo(static_cast<std::uint8_t>(flags | KoDbIndexUpdateData::kProcessed), 0);
    }
    if (beyond)
        return rebuildFull();
    mImp->remove([data](KoDbObjectId id) {
        std::uint8_t flags = 0;
        return data->getIdFlags(id, flags) == Tarn::eOk &&
               (flags & (KoDbIndexUpdateData::kModified | KoDbIndexUpdateData::kErased)) != 0;
    });
    for (const auto& [box, id] : placed)
        mImp->insert(box, id);
    mImp->overflow.insert(mImp->overflow.end(), unplaced.begin(), unplaced.end());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpatialIndex::rebuildFull()
{
    assertWriteEnabled();
    return kodb::rebuildFromIndexedRecord(*this,
                                          [this](const KoDbBlockTableRecord& record) { return rebuildFrom(record); });
}

std::unique_ptr<KoDbFilteredBlockIterator> KoDbSpatialIndex::query(const KoDbExtents& volume) const
{
    return std::make_unique<SpatialIndexIterator>(mImp->find(volume), coveredFraction(mImp->extents, volume));
}

std::unique_ptr<KoDbFilteredBlockIterator> KoDbSpatialIndex::candidates(const KoDbExtents& volume) const
{
    std::vector<KoDbObjectId> found;
    if (volume.isValid() && mImp->extents.isValid())
        mImp->collect(kodb::indexes::QuantizedBox::of(mImp->frame, volume), found);
    return std::make_unique<SpatialIndexIterator>(std::move(found), coveredFraction(mImp->extents, volume));
}

KoDbFilteredBlockIterator* KoDbSpatialIndex::newIterator(const KoDbFilter* filter) const
{
    const auto* spatial = KoDbSpatialFilter::cast(filter);
    return spatial ? new KoDbSpatialIndexIterator(this, spatial) : nullptr;
}

std::int32_t KoDbSpatialIndex::entityCount() const
{
    return mImp->count;
}

KoDbExtents KoDbSpatialIndex::extents() const
{
    return mImp->extents;
}

// The audit

namespace {

// How far an entity may lie outside the box it was placed by, in cells of the grid along x, y and z.
constexpr std::array<std::uint32_t, 3> kAuditSlack{150, 84, 63};

bool holdsWithSlack(const kodb::indexes::QuantizedBox& placed, const kodb::indexes::QuantizedBox& now)
{
    for (int axis = 0; axis < 3; ++axis) {
        const std::uint32_t slack = kAuditSlack[static_cast<std::size_t>(axis)];
        if (std::uint32_t{now.min[axis]} + slack < placed.min[axis] || now.max[axis] > placed.max[axis] + slack)
            return false;
    }
    return true;
}

bool treeStands(const KoDbImpSpatialIndex& index, const kodb::indexes::TreeNode& node)
{
    for (const auto& [placed, id] : node.items) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead, true) != Tarn::eOk)
            return false;
        KoDbExtents now;
        const bool stands = !KoDbZombieEntity::cast(entity) && indexExtents(entity, now) == Tarn::eOk &&
                            holdsWithSlack(placed, kodb::indexes::QuantizedBox::of(index.frame, now));
        (void)entity->close();
        if (!stands)
            return false;
    }
    for (const auto& child : node.children)
        if (child && !treeStands(index, *child))
            return false;
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbSpatialIndex::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbIndex::audit(auditInfo);
    if (!auditInfo || base != Tarn::eOk)
        return base;
    const bool loaded = mImp->loadAll();
    if (!mImp->root || (loaded && treeStands(*mImp, *mImp->root)))
        return Tarn::eOk;
    auditInfo->printError(this, u"Spatial index", u"entities outside their boxes", u"rebuilt at the next update");
    auditInfo->errorsFound(1);
    const bool fix = auditInfo->fixErrors();
    if (fix) {
        assertWriteEnabled();
        auditInfo->errorsFixed(1);
        reset();
    }
    setNeedsFullRebuild(true);
    return fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}
