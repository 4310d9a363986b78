#pragma once

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/spatial_index.h>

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
    std::array<double, 3> scale{1e10, 1e10, 1e10};

    static QuantizedFrame spanning(const KoDbExtents& extents);
    /// The 16-bit value of a coordinate, clamped to the frame.
    std::uint16_t quantize(int axis, double value) const;
    /// The lowest and the highest coordinate that a 16-bit value stands for.
    double lowestOf(int axis, std::uint16_t q) const { return q * 65536.0 / scale[axis] + origin[axis]; }
    double highestOf(int axis, std::uint16_t q) const { return (q * 65536.0 + 65535.0) / scale[axis] + origin[axis]; }
};

/// The process-wide settings of spatial indexes, set at start-up.
struct SpatialIndexSettings
{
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
/// The box of an octant of a node.
QuantizedBox octantOf(const QuantizedBox& node, std::uint32_t octant);

/// A node of the tree. The tolerance of the placement lets a box reach a little past its octant, so every node
/// also keeps the union of the boxes below it, by which a query passes nodes over.
struct TreeNode
{
    QuantizedBox box;
    QuantizedBox reach;
    std::vector<std::pair<QuantizedBox, KoDbObjectId>> items;
    std::array<std::unique_ptr<TreeNode>, 8> children;
};

/// The candidates of a query: each id with its box.
using Candidates = std::vector<std::pair<QuantizedBox, KoDbObjectId>>;

/// The box of a child cell: bits 0 to 2 of the code choose the upper half along x, y and z, bit 3 lets the
/// halves overlap by a sixteenth, and bits 4 and 5 name an axis (1 to 3) that is not split.
QuantizedBox childBox(const QuantizedBox& parent, std::uint8_t code);

/// An entity of a stored tree: its handle and the box of the node that holds it.
struct StoredItem
{
    QuantizedBox box;
    std::uint64_t handle = 0;
};
/// The tree as the byte stream of files: node records (start mark, cell code, the box where the code does not
/// give it, the item chunks, the children, end mark), the root's first and a 0 after it. The old encoding of
/// files before the 2000 format writes every node's box. Without a tree, an empty root.
std::vector<std::uint8_t> encodeTree(const TreeNode* root, bool oldEncoding);
/// The items of every node of a stream; eInvalidInput for a stream that breaks off or contradicts itself.
Tarn::ErrorStatus decodeTree(std::span<const std::uint8_t> bytes, bool oldEncoding, std::vector<StoredItem>& items);

} // namespace kodb::indexes

class KoDbImpSpatialIndex
{
public:
    kodb::indexes::QuantizedFrame frame;
    /// What the indexed entities span, and the box the frame covers: that with a margin on every side, so that
    /// entities may move a little before the tree must be built again.
    KoDbExtents extents;
    KoDbExtents span;
    std::unique_ptr<kodb::indexes::TreeNode> root;
    std::int32_t count = 0;
    /// Entities that have no box to place (references to external drawings, entities whose extents fail):
    /// every walk hands them out.
    std::vector<KoDbObjectId> overflow;

    void build(std::vector<std::pair<KoDbExtents, KoDbObjectId>> entries);
    void insert(const KoDbExtents& box, KoDbObjectId id);
    /// Takes the ids that `drop` names out of the tree and the overflow list, and the nodes left empty.
    void remove(const std::function<bool(KoDbObjectId)>& drop);
    void clear();
    /// Builds the tree again from the items of a stored one, in the frame set before: each id in the box of
    /// the node that held it.
    void restore(const std::vector<kodb::indexes::StoredItem>& items, const std::vector<KoDbObjectId>& ids);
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
KoDbObjectId filteredReference(const KoDbFilter& filter);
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
};
