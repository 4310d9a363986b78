#pragma once

// The layer-manager tree that an architecture add-on keeps in a drawing: filter nodes with their settings, kept
// as one block of bytes in an object archive of our own. The archive is read as untrusted input: every count and
// length is checked against the bytes that are left, and nesting is bounded.

#include <kodb/foundation/colors/color.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kodb::tree {

/// Writes and reads the values of the archive: 32-bit little-endian numbers, strings as a count of 16-bit units
/// and the units, and objects as a class name and a schema number, or a null tag.
class Archive
{
public:
    Archive() = default;
    explicit Archive(std::span<const std::uint8_t> bytes) : mIn(bytes) {}

    void putInt(std::int32_t value);
    void putString(const std::u16string& text);
    void putByte(std::uint8_t value);
    bool getInt(std::int32_t& value);
    bool getString(std::u16string& text);
    bool getByte(std::uint8_t& value);
    /// A count that cannot exceed the bytes left when each item takes at least `itemBytes`.
    bool getCount(std::int32_t& count, std::size_t itemBytes);

    const std::vector<std::uint8_t>& bytes() const { return mOut; }
    bool failed() const { return mFailed; }
    void fail() { mFailed = true; }
    int depth = 0;

private:
    std::vector<std::uint8_t> mOut;
    std::span<const std::uint8_t> mIn;
    std::size_t mAt = 0;
    bool mFailed = false;
};

/// A set of names with a value each; a name counts as selected when its value is not 0. Names compare without
/// case.
struct YbqStringIntMap
{
    std::map<std::u16string, std::int32_t> values;
    std::int32_t remembered = 0;
    void add(const std::u16string& name);
    bool selected(const std::u16string& name) const;
    bool hasIgnoringCase(const std::u16string& name) const;
    void write(Archive& archive) const;
    bool read(Archive& archive);
};

/// What a filter node selects: attribute tests, colours, linetypes, a name pattern, and a sort order.
struct SortFilterSettings
{
    // (accepts false, accepts true) for OFF, FROZEN, LOCKED, NEWVPFROZEN and USED; then the no-test flag.
    std::int32_t attributes[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<KoCmColor> colors;
    std::int32_t allColors = 1;
    YbqStringIntMap linetypes;
    std::int32_t allLinetypes = 1;
    std::int32_t allNames = 1;
    std::int32_t excludeNames = 0;
    std::u16string namePattern = u"*";
    std::int32_t sortOrder[32] = {-1};
    std::u16string sortName;
    std::int32_t noSortOrder = 1;
    std::u16string name;
    std::int32_t propertyFilter = 1;

    SortFilterSettings();
    void write(Archive& archive) const;
    bool read(Archive& archive);
};

enum class NodeKind { base, all, user, filter, subOrder, xref, subXref };

/// One node of the tree; it owns its children.
struct Node
{
    explicit Node(NodeKind kind);
    NodeKind kind;
    std::int32_t flags[2] = {0, 0};
    std::u16string name;
    std::int32_t closedImage = 0;
    std::int32_t openImage = 0;
    std::vector<std::unique_ptr<Node>> children;
    // User and filter nodes: layer names.
    std::vector<std::u16string> layerNames;
    // Filter nodes.
    std::unique_ptr<SortFilterSettings> settings;
    std::int32_t schema = 0;
    // Sub-order nodes.
    std::int32_t orderValue = 0;
    std::u16string orderText;

    /// A copy without children.
    std::unique_ptr<Node> copyAlone() const;
};

/// The root node and a null object, as the record keeps them.
std::vector<std::uint8_t> writeTree(const Node& root);
/// Null for bytes that do not hold a root node followed by a null object.
std::unique_ptr<Node> readTree(std::span<const std::uint8_t> bytes);

} // namespace kodb::tree
