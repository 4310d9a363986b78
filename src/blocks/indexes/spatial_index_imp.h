#pragma once

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/spatial_index.h>

#include "blocks/indexes/clip_volume.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kodb::indexes {

/// The frame in which boxes are quantized: per axis an origin and a scale that spreads the indexed extents over
/// the 32-bit range, of which the top 16 bits are kept.
struct QuantizedFrame
{
    std::array<double, 3> origin{};
    std::array<double, 3> scale{1.0, 1.0, 1.0};

    static QuantizedFrame spanning(const KoDbExtents& extents);
    /// The 16-bit value of a coordinate, clamped to the frame.
    std::uint16_t quantize(int axis, double value) const;
    /// The lowest and the highest coordinate that a 16-bit value stands for.
    double lowestOf(int axis, std::uint16_t q) const { return q * 65536.0 / scale[axis] + origin[axis]; }
    double highestOf(int axis, std::uint16_t q) const { return (q * 65536.0 + 65535.0) / scale[axis] + origin[axis]; }
};

/// The process-wide settings of spatial indexes, set at start-up; no operation changes them.
struct SpatialIndexSettings
{
    /// Above the root, nodes shallower than this always pass their boxes down into children.
    std::int32_t minimumDepth = 4;
    /// From this depth on a full leaf no longer splits.
    std::int32_t noSplitDepth = 6;
    /// A leaf holds up to this many ids plus twice its depth before it splits.
    std::int32_t leafCapacity = 100;
    /// The ids a full rebuild may leave without a place before it gives up.
    std::int32_t largestOverflow = 5000;
    /// The margin a full rebuild adds on each side of the extents, as a share of their size per axis.
    double margin = 0.15;
    /// A switch for looking into the tree: with it on, iterators never walk the whole block because the clip covers
    /// most of it (an inverted clip still does).
    bool neverScan = false;
};
SpatialIndexSettings& spatialIndexSettings();

/// A quantized box: minima and maxima per axis.
struct QuantizedBox
{
    std::array<std::uint16_t, 3> min{0xFFFF, 0xFFFF, 0xFFFF};
    std::array<std::uint16_t, 3> max{0, 0, 0};

    static QuantizedBox of(const QuantizedFrame& frame, const KoDbExtents& extents);
    bool isValid() const { return min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2]; }
    bool meets(const QuantizedBox& other) const;
    void unite(const QuantizedBox& other);
};

/// Where a box goes below a node: an octant 0 to 7 (8 added when the tolerance of a sixteenth of the node
/// decided), a band 16 to 63 of boxes that straddle one midplane, or 255 for a box that stays in the node.
std::uint32_t childCode(const QuantizedBox& node, const QuantizedBox& box);

/// A node of the tree: a cell of its parent named by its code (255 for the root), the ids placed in it, and its
/// children in ascending order of their codes. Every box placed at or below a node lies within the node's box; the
/// node also keeps the union of those boxes, by which a query passes nodes over.
///
/// A node of a tree read from a file may still lie only in the file's stream: its items and children are loaded
/// when a walk first reaches it. Until then its reach is its box, and the boxes of the items it loaded are its own
/// box, not theirs.
struct TreeNode
{
    TreeNode* parent = nullptr;
    std::uint8_t code = 255;
    QuantizedBox box;
    QuantizedBox reach;
    std::vector<std::pair<QuantizedBox, KoDbObjectId>> items;
    std::vector<std::unique_ptr<TreeNode>> children;
    /// Where the node's record begins in the stream while its items and children lie there only; -1 after.
    std::int64_t stored = -1;
    /// Set when some items came from the stream, whose boxes are not known.
    bool boxesFromStore = false;
};

/// The number of nodes from the root down to the node, the root's being 1.
std::int32_t depthOf(const TreeNode& node);
/// The child that a box of the code goes into: one of that code, or of the code without the loose bit, or one
/// that keeps whole an axis that the code halves while agreeing on the rest. Null when there is none.
TreeNode* findChild(TreeNode& node, std::uint32_t code);
/// Makes the child of the code (or returns the one there is), in its place among the children.
TreeNode& addChild(TreeNode& node, std::uint8_t code);
/// The tree that every full rebuild starts from: the root over the whole grid, the four loose quarters of its lower
/// half along z, and the same four under each of them.
std::shared_ptr<TreeNode> initialTree();

/// The key box of an id, as the index measures entities.
using KeyBoxOf = std::function<Tarn::ErrorStatus(KoDbObjectId, QuantizedBox&)>;
/// Places an id with its key box in the subtree of the node, making the nodes it needs; `keyBoxOf` measures the ids
/// of a leaf that splits whose boxes are not known.
Tarn::ErrorStatus insert(TreeNode& node, KoDbObjectId id, const QuantizedBox& box, const KeyBoxOf& keyBoxOf);

/// The room a cell keeps for ids from the start, by its depth: 10 above the first depth of the settings, 40 above
/// the second, 64 below.
std::int32_t cellCapacity(std::int32_t depth);
/// The mark by which one walk of an index keeps another from starting: eInvalidInput when it is set already.
Tarn::ErrorStatus markBusy(std::uint32_t& mark);
/// Takes the mark back: eInvalidInput when it was not set.
Tarn::ErrorStatus markIdle(std::uint32_t& mark);

/// The stream of a tree read from a file, from which its nodes are loaded as walks reach them.
struct TreeStore
{
    std::vector<std::uint8_t> bytes;
    bool oldEncoding = false;
    /// Turns the stored handles into ids.
    KoDbDatabase* database = nullptr;
    /// The start and the end of every node record, by start, so that a record can be stepped over.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> records;
    /// Set once any node was loaded.
    bool touched = false;
    /// Set when a loaded node named an entity that is not there or did not read: the tree no longer stands for
    /// the block, and the next update builds it anew.
    bool damaged = false;
};

/// What a look through a whole stream finds without decoding its items: how many there are and the box of the
/// nodes that hold some. The structure (marks, codes, boxes, chunk frames) is checked throughout.
struct TreeSurvey
{
    std::int32_t items = 0;
    QuantizedBox reach;
    QuantizedBox rootBox;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> records;
};
Tarn::ErrorStatus surveyTree(std::span<const std::uint8_t> bytes, bool oldEncoding, TreeSurvey& survey);

/// A child of a node record: where its record begins, its code and its box.
struct StoredChild
{
    std::uint32_t position = 0;
    std::uint8_t code = 0;
    QuantizedBox box;
};
/// The handles of a node record's items and its children, the record beginning at the position; the node's box is
/// given. eInvalidInput for a record that does not read.
Tarn::ErrorStatus readNodeRecord(const TreeStore& store, std::uint32_t position, const QuantizedBox& box,
                                 std::vector<std::uint64_t>& handles, std::vector<StoredChild>& children);

/// Loads a node that still lies in the stream: its items, and its children as nodes still in the stream.
void loadNode(TreeStore& store, TreeNode& node);
/// Loads the node and everything below it.
void loadSubtree(TreeStore& store, TreeNode& node);

/// The candidates of a query: each id with its box.
using Candidates = std::vector<std::pair<QuantizedBox, KoDbObjectId>>;

/// The box of a child cell: bits 0 to 2 of the code choose the upper half along x, y and z, bit 3 lets the
/// halves overlap by a sixteenth, and bits 4 and 5 name an axis (1 to 3) that is not split.
QuantizedBox childBox(const QuantizedBox& parent, std::uint8_t code);

/// The tree as the byte stream of files: node records (start mark, cell code, the box where the code does not
/// give it, the item chunks, the children, end mark), the root's first and a 0 after it. The old encoding of
/// files before the 2000 format writes every node's box. Without a tree, an empty root.
std::vector<std::uint8_t> encodeTree(const TreeNode* root, bool oldEncoding);

} // namespace kodb::indexes

class KoDbImpSpatialIndex
{
public:
    kodb::indexes::QuantizedFrame frame;
    /// What the indexed entities span, and the box the frame covers: that with a margin on every side, so that
    /// entities may move a little before the tree must be built again.
    KoDbExtents extents;
    KoDbExtents span;
    /// Shared with the walks that use it, which keep it while the index builds a new one.
    std::shared_ptr<kodb::indexes::TreeNode> root;
    /// The stream of a tree read from a file, while not every node is loaded from it.
    std::shared_ptr<kodb::indexes::TreeStore> store;
    /// The walks over the tree that live; while there are any, the tree is copied before it changes in place.
    std::int32_t iteratorCount = 0;
    std::int32_t count = 0;
    /// Entities that have no box to place (references to external drawings, entities whose extents fail):
    /// every walk hands them out.
    std::vector<KoDbObjectId> overflow;

    /// Set while a rebuild or a check of the tree runs.
    std::uint32_t busy = 0;

    /// Sets the grid over the box and starts the tree that every full rebuild starts from.
    void startTree(const KoDbExtents& grid);
    /// Places an entity by its extents.
    Tarn::ErrorStatus insert(const KoDbExtents& box, KoDbObjectId id);
    /// The key box of an entity, measured by the index's rule.
    Tarn::ErrorStatus keyBoxOf(KoDbObjectId id, kodb::indexes::QuantizedBox& box) const;
    /// Whether every id of the tree opens as an entity whose extents lie within its node, give or take a few cells.
    bool treeStands() const;
    void clear();
    /// Takes a stream read from a file as the tree, in the frame set before, leaving its nodes in the stream until
    /// they are reached. eInvalidInput, taking nothing, for a stream that does not read.
    Tarn::ErrorStatus adopt(std::vector<std::uint8_t> bytes, bool oldEncoding, KoDbDatabase* database);
    /// Loads a node of the tree when it still lies in the stream.
    void load(kodb::indexes::TreeNode& node) const;
    /// Loads every node, and lets the stream go. False when a node named an entity that is not there.
    bool loadAll();
    /// Makes the tree ready to change in place: loaded whole, and a copy of its own while walks use it. False,
    /// as loadAll.
    bool prepareToChange();
    /// Whether a node that was loaded turned out not to stand for the block.
    bool damaged() const { return store && store->damaged; }
    void collect(const kodb::indexes::QuantizedBox& query, std::vector<KoDbObjectId>& found) const;
    /// The entities whose extents meet the volume: those whose boxes lie inside it for sure, and of the others
    /// those whose own extents meet it.
    std::vector<KoDbObjectId> find(const KoDbExtents& volume) const;
};

class KoDbHostGraphicsServices;

namespace kodb::indexes {

/// The sections in which a file keeps an inverted clip: its boundary, and the boundary as it was saved.
inline constexpr const char16_t* kInvertedRoundTrip = u"TARN_INVERTEDCLIP_ROUNDTRIP";
inline constexpr const char16_t* kInvertedRoundTripCompare = u"TARN_INVERTEDCLIP_ROUNDTRIP_COMPARE";

/// The host's graphics services while its clip boundaries are in use: the host has them and its working globals
/// are not the library's default ones; else null.
KoDbHostGraphicsServices* hostClipBoundaries();
/// A new definition for a boundary of the number of points: the host's rectangular (two points) or polygonal
/// one while its clip boundaries are in use, else the library's. Null when none can be made.
std::unique_ptr<KoDbAbstractClipBoundaryDefinition> newDefinition(std::int32_t pointCount);
/// The block reference whose clip a filter in a database is: two owners up; null when there is none.
KoDbObjectId findFilteringOwner(const KoDbFilter& filter);
/// Whether the round-trip xrecord of an object holds a section of the name.
bool holdsRoundTripSection(const KoDbObject& object, const char16_t* name);

} // namespace kodb::indexes

class KoDbImpSpatialFilter
{
public:
    /// Null when the filter has no boundary.
    std::unique_ptr<KoDbAbstractClipBoundaryDefinition> definition;
    bool perspectiveCamera = false;
    KoGePoint3d camera{0, 0, 1};
    bool inverted = false;
    /// The query volume of the boundary, built on first use. Whatever replaces the boundary or moves the camera
    /// drops it.
    mutable std::unique_ptr<KoDbClipVolume> volume;
    mutable bool volumeBuilt = false;

    void dropVolume() const
    {
        volume.reset();
        volumeBuilt = false;
    }
    /// The volume, built now when it was not yet; null when the boundary gives none.
    const KoDbClipVolume* clipVolume(const KoDbSpatialFilter& filter) const;
};
